// Dialog templates: the program's dialogs are described in a small resource-script text (one
// DIALOG line, one FONT line, one line per control, positions in dialog units) that is compiled in
// and parsed here with every length and number bounded. Pure: no window system is needed.
//
//   ; a comment line
//   DIALOG 231 128
//   FONT 8 "System"
//   PUSHBUTTON "&Set" 1 141 8 32 13
//   AUTORADIOBUTTON "BMP" 175 76 21 27 8 WS_GROUP
//   EDITTEXT 159 141 37 67 12 ES_AUTOHSCROLL
//
// Controls: PUSHBUTTON, DEFPUSHBUTTON, AUTOCHECKBOX, AUTORADIOBUTTON, GROUPBOX, LTEXT and
// EDITTEXT (which has no text), each followed by id x y width height and optional style names.
// Commas and "|" count as blanks; a quote inside a text is written twice; id -1 is "no id".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/win32_types.h"

// Window styles of dialogs and controls (Win32 values).
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD DS_SETFONT = 0x00000040;
constexpr DWORD BS_PUSHBUTTON = 0x00000000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x00000001;
constexpr DWORD BS_AUTOCHECKBOX = 0x00000003;
constexpr DWORD BS_GROUPBOX = 0x00000007;
constexpr DWORD BS_AUTORADIOBUTTON = 0x00000009;
constexpr DWORD BS_TYPEMASK = 0x0000000F;
constexpr DWORD ES_LEFT = 0x00000000;
constexpr DWORD ES_MULTILINE = 0x00000004;
constexpr DWORD ES_AUTOVSCROLL = 0x00000040;
constexpr DWORD ES_AUTOHSCROLL = 0x00000080;
constexpr DWORD ES_READONLY = 0x00000800;
constexpr DWORD ES_WANTRETURN = 0x00001000;
constexpr DWORD SS_LEFT = 0x00000000;

enum class DialogItemKind { button, checkBox, radioButton, groupBox, label, edit };

struct DialogItem {
    DialogItemKind kind;
    int id; // -1: no id
    std::string text;
    int x, y, width, height; // dialog units
    DWORD style; // WS_CHILD | WS_VISIBLE, the kind's own styles, then the listed ones
};

struct DialogTemplate {
    int width = 0, height = 0; // dialog units
    int pointSize = 8;
    std::string fontName = "System";
    std::vector<DialogItem> items;
};

// Limits of a template; anything beyond them makes the parse fail.
constexpr size_t maxDialogTemplateBytes = 65536;
constexpr size_t maxDialogItems = 255;
constexpr size_t maxDialogTextChars = 255;
constexpr int maxDialogUnits = 4000;

// Parses size bytes of template text (no terminating zero needed). Returns false, leaving result
// unspecified, on any unknown word, missing or out-of-range number, unterminated or too long text,
// a missing DIALOG line, or more items than the limits allow.
bool parseDialogTemplate(const unsigned char* data, size_t size, DialogTemplate& result);
