// The message loop with hot-key translation, and the one-message pump of long jobs.
#include "app/message_loop.h"

#include "app/player_state.h"
#include "platform/win32_window.h"

namespace {

void handleMessage(MSG& msg)
{
    if (!TranslateAcceleratorA(player.mainWindow, player.acceleratorTable, &msg)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

} // namespace

int runMessageLoop()
{
    MSG msg {};
    while (GetMessageA(&msg, nullptr, 0, 0))
        handleMessage(msg);
    return int(msg.wParam);
}

void pumpOneMessage()
{
    MSG msg {};
    // Keyboard input goes first. Each step of a long job leaves more than one message queued (a
    // picture of a series: a notification per device command), so at one message per step a key
    // behind them would wait until the job is over, and Escape would then mean the exit.
    if (!PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)
        && !PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        return;
    if (msg.message == WM_QUIT) {
        // The pump must not swallow the end of the program: leave it for the message loop.
        PostQuitMessage(int(msg.wParam));
        return;
    }
    handleMessage(msg);
}
