// The orderly exit, performed by the playback tick once an exit was requested.
#include "app/shutdown.h"

#include <cstdlib>

#include "platform/win32_window.h"
#include "playback/opening.h"
#include "skin/window_sizing.h"

void shutdownPlayer()
{
    if (player.longJobDepth > 0)
        return; // the job still uses workBuffer, the medium and the window
    if (player.displayTimerId != 0) {
        KillTimer(player.mainWindow, player.displayTimerId);
        player.displayTimerId = 0;
    }
    if (player.deviceOpen)
        closeMedium();
    std::free(player.workBuffer);
    player.workBuffer = nullptr;
    player.workBufferSize = 0;
    DestroyWindow(player.mainWindow);
}

void endLongJob()
{
    MSG msg;
    while (
        PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE) && msg.wParam == VK_ESCAPE)
        PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE);
    if (player.longJobDepth > 0)
        --player.longJobDepth;
    player.breakRequested = 1;
}

void requestExit()
{
    player.exitRequested = 1;
    stopPlayback(0);
}
