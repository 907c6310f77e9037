// The main window procedure: the switchboard from window messages to the program's operations.
#include "app/main_window.h"

#include <string>

#include "app/command_line.h"
#include "app/commands.h"
#include "app/player_state.h"
#include "app/shutdown.h"
#include "installer/installer.h"
#include "platform/win32_entry.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "playback/opening.h"
#include "playback/poll.h"
#include "skin/skin.h"
#include "skin/display.h"
#include "skin/tooltip.h"

namespace {

void handleCreate(HWND window)
{
    // The window handle is known here already, before CreateWindowExA returns it.
    player.mainWindow = window;
    player.mainMenu = CreatePopupMenu();
    player.deviceMenu = CreatePopupMenu();
    installDecoderDriver();
    if (player.packageMissing)
        buildPackage();
    registerMciDevice();
    LOGPEN pen { PS_SOLID, { 1, 0 }, RGB(255, 0, 0) };
    player.markPen = CreatePenIndirect(&pen);
    createMainMenus();
    if (player.useOtherDevices || player.MO == 0)
        scanMciDevices();
}

void handleDestroy()
{
    DeleteObject(player.panelBitmap);
    DeleteObject(player.spriteBitmap);
    DeleteObject(player.backdropBitmap);
    DeleteObject(player.markPen);
    DestroyMenu(player.mainMenu);
    DestroyMenu(player.deviceMenu);
    while (player.cursorHideCount < 0) {
        ShowCursor(TRUE);
        ++player.cursorHideCount;
    }
    removeDriverFiles();
    PostQuitMessage(0);
}

} // namespace

LRESULT mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam);
    const int y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_PAINT:
        paintSkin(window);
        return 0;
    case WM_CREATE:
        handleCreate(window);
        return 0;
    case WM_DESTROY:
        handleDestroy();
        return 0;
    case WM_COMMAND:
        dispatchCommand(LOWORD(wParam));
        return 0;
    case WM_SYSCOMMAND:
        // No screen saver while the active player plays a movie; an idle player lets it start.
        if (wParam == SC_SCREENSAVE)
            return player.deviceOpen && player.isPlaying ? 1 : 0;
        break;
    case WM_COPYDATA: {
        // A file handed over by a later launch of the program ("Open with", a command line).
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data && data->dwData == copyDataOpenFile && data->lpData && data->cbData > 0) {
            std::string path(static_cast<const char*>(data->lpData), data->cbData - 1);
            openFileFromCommandLine(path.c_str());
        }
        return 1;
    }
    case WM_TIMER:
        pollPlayback();
        return 0;
    case WM_MOUSEMOVE:
        if (player.deviceOpen && wParam == MK_LBUTTON)
            dragSliderTo(x, y);
        else
            hoverAt(x, y);
        return 0;
    case WM_LBUTTONDOWN:
        pressButtonAt(x, y);
        player.draggingPosition = 0;
        player.draggingVolume = 0;
        if (player.deviceOpen)
            pressSliderAt(x, y);
        return 0;
    case WM_LBUTTONUP:
        releaseButtonAt(x, y);
        if (player.deviceOpen)
            releaseSliderAt(x, y);
        player.draggingPosition = 0;
        player.draggingVolume = 0;
        return 0;
    case WM_RBUTTONDOWN:
        return 0;
    case MM_MCINOTIFY:
    case MM_MCISIGNAL:
        pollPlayback();
        return 0;
    case WM_CLOSE:
        // A window manager's close takes the same orderly exit as "&Exit", so a running job, the
        // medium and workBuffer are never released under it.
        requestExit();
        return 0;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
