// The help pages: the hot key list with the usage line, and the tips, built once from tables.
#include "settings/options_help.h"

#include <string>

namespace {

// Turns two tables of fixed strings into the texts of two dialog pages. A page procedure fetches
// its text through operationText or tipsText, which build the string on first use and keep it, and
// passes it to the shared textPageProc. That puts the text into the edit control when the page is
// initialised and leaves other messages alone. No setting is read or changed on the way.
constexpr int idHelpText = 147;

// One row of the hot key page. buildOperationText adds the leading blank, the tab between the two
// parts and the line end, so the table holds none of them.
struct HotKeyLine {
    const char* key;
    const char* description;
};

// In the order of the page; descriptions keep their trailing blanks.
constexpr HotKeyLine hotKeyLines[] = {
    { "F1", "About Tovalinder" },
    { "F2", "Capture picture" },
    { "F3", "Fast view toggle" },
    { "F4", "Normal or full size toggle" },
    { "F5", "Mark in for capture PIC" },
    { "Ctrl+F5", "Seek to Mark in point" },
    { "F6", "Set mark in to start " },
    { "F7", "Set mark out to end " },
    { "F8", "Mark out for capture PIC " },
    { "Ctrl+F8", "Seek to Mark out point" },
    { "F9", "Start /or stop recording MPG file(clips)" },
    { "F12", "Save recording clips to file" },
    { "PgDn", "Forward seek i sec(i=1,2,...9,0)" },
    { "PgUp", "Backward seek i sec(i=1,2,...9,0)" },
    { "SPACE", "Play, or stop playing toggle" },
    { "HOME", "Go to the start" },
    { "END", "Go to the end" },
    { "INSERT", "Go to last file(or track)" },
    { "DELETE", "Go to next file(or track)" },
    { "UP", "Forward Step Play" },
    { "DOWN", "Reverse Step Play" },
    { "RIGHT", "Fast Play" },
    { "LEFT", "Slow Play" },
    { "PAUSE", "Pause or resume toggle" },
    { "+", "Volume up " },
    { "-", "Volume down" },
    { "ESCAPE", "Exit this Player" },
    { "TAB", "Audio control (audio on,off,L,R)" },
    { "Ctrl+N", "Skip all recordings" },
    { "Ctrl+O", "Open file for playing or extracting" },
    { "Ctrl+V", "Play VCD" },
    { "Ctrl+D", "Open main device menu" },
    { "Ctrl+B", "Capture pictures(i sec one file)" },
    { "Ctrl+I", "Seek to i/10 of total time" },
    { "Alt+I", "Time step in sec(i=1,2,...,9,0)" },
};

// Each line with its leading tab or blank; empty strings are empty lines.
constexpr const char* tipsLines[] = {
    "\tTips and bugs for Tovalin",
    "",
    " *tips1    Record MPG 7 steps",
    "\t1  Open MPG for cut",
    "\t2  Page Up or Page Down seek to first place",
    "\t3  F9 start to record clip",
    "\t4  Page Up or Page Down seek to second place",
    "\t5  F9 again end this clip recording",
    "\t6  go to step 2 to record second clip",
    "\t7  F12 save the recording clips to file",
    "",
    " *tips2    How to set display size ?",
    "\tIf you got rubbish on edge of your screen,",
    "\tNow you can resize the display window size",
    "\tto solve this problem: just resize the window",
    "\tsize (x,y,w,h) to suitable value in options. ",
    "\tx,y: display window's top left coner point",
    "\tw,h: display window's width and height",
    "\tNotice: you must check FullSize radio button",
    "",
    " *tips3    If you like to use other MPEG device...",
    "\tIf you like to use other MPEG device, please ",
    "\tcheck system decoder in MPEG decoder option,",
    "\tthen click use other device in main menu.",
    "\tIf you want to run Tovalinder under Windows ",
    "\tNT, or Tovalinder crash your system, you",
    "\tneed do that.",
};

// Multi-line edit controls start a new line at CR LF; a lone LF would run the lines together.
constexpr const char* lineEnd = "\r\n";

// The heading and the rows are set off by empty lines, and the usage line closes the text without
// a line end. The F1 row, for example, comes out as a blank, "F1", a tab, "About Tovalinder" and
// CR LF.
std::string buildOperationText()
{
    std::string text = lineEnd;
    text += "\tHotKey Available for Tovalin";
    text += lineEnd;
    text += lineEnd;
    for (const HotKeyLine& line : hotKeyLines) {
        text += ' ';
        text += line.key;
        text += '\t';
        text += line.description;
        text += lineEnd;
    }
    text += lineEnd;
    text += " Usage:\tTOVAL32  /? /D ";
    return text;
}

std::string buildTipsText()
{
    std::string text = lineEnd;
    // Unlike the hot key rows, these strings bring their own indentation and are copied unchanged.
    // An empty string adds just CR LF, which shows as an empty line.
    for (const char* line : tipsLines) {
        text += line;
        text += lineEnd;
    }
    text += lineEnd;
    return text;
}

INT_PTR textPageProc(HWND page, UINT message, const char* text)
{
    if (message != WM_INITDIALOG)
        return 0;
    // SetDlgItemTextA copies the text into the control. The 1 returned afterwards lets the dialog
    // manager set the initial keyboard focus.
    SetDlgItemTextA(page, idHelpText, text);
    return 1;
}

} // namespace

const char* operationText()
{
    // The static is built by the first call and shared by later ones. The returned pointer
    // therefore stays valid while the program runs, and callers must not free it.
    static const std::string text = buildOperationText();
    return text.c_str();
}

const char* tipsText()
{
    static const std::string text = buildTipsText();
    return text.c_str();
}

INT_PTR operationPageProc(HWND page, UINT message, WPARAM, LPARAM)
{
    // The argument is evaluated for every message, so the first message to reach the page builds
    // the text, even if it is not WM_INITDIALOG.
    return textPageProc(page, message, operationText());
}

INT_PTR tipsPageProc(HWND page, UINT message, WPARAM, LPARAM)
{
    return textPageProc(page, message, tipsText());
}
