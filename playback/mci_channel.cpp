// Formatting and sending MCI command strings, and reading their replies.
#include "playback/mci_channel.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/player_state.h"
#include "platform/mci.h"
#include "platform/win32_window.h"

MCIERROR sendMci(char* reply, HWND callback, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(player.mciCommand, sizeof player.mciCommand, format, args);
    va_end(args);
    if (reply)
        reply[0] = 0;
    return mciSendStringA(player.mciCommand, reply, reply ? mciBufferSize : 0, callback);
}

int replyNumber(const char* reply)
{
    if (!reply)
        return 0;
    // atoi rules, but an out-of-range number saturates instead of being undefined.
    long long value = std::strtoll(reply, nullptr, 10);
    if (value > 2147483647LL)
        return 2147483647;
    if (value < -2147483647LL - 1)
        return int(-2147483647LL - 1);
    return int(value);
}

bool replyHasCapability(const char* reply)
{
    return reply && (std::strchr(reply, '1') || std::strstr(reply, "true"));
}

void beep() { MessageBeep(0xFFFFFFFF); }
