// The program's side of the MCI channel: every command is formatted into mciCommand and sent from
// it under the alias xyzmpeg; replies are read with atoi rules or as capability texts.
#pragma once

#include "platform/win32_types.h"

// Formats the command into mciCommand (printf rules, cut to 255 characters) and sends it with the
// given reply buffer (256 characters, or none) and callback window; returns the device's result.
MCIERROR sendMci(char* reply, HWND callback, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A reply as a number: leading blanks, optional sign, decimal digits; no digit gives 0.
int replyNumber(const char* reply);
// A capability is present when the reply holds the character "1" or the text "true" anywhere.
bool replyHasCapability(const char* reply);
// The simple beep of every refused or failed transport command.
void beep();
