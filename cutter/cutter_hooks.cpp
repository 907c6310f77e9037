// The program's calls for the clip cutter's messages.
#include "cutter/cutter_context.h"
#include "platform/win32_window.h"

static void showMessageBox(const char* text, const char* caption)
{
    MessageBoxA(nullptr, text, caption, MB_OK);
}

CutterHooks messageBoxCutterHooks()
{
    return { nullptr, nullptr, showMessageBox };
}
