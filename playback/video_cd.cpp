// Video CD discovery: the first CD-ROM drive's "mpegav\*.dat" track files become the media list.
#include "playback/video_cd.h"

#include <cstring>
#include <string>

#include "app/player_state.h"
#include "platform/dos_path.h"
#include "platform/win32_window.h"
#include "playback/mci_channel.h"
#include "playback/opening.h"
#include "skin/window_sizing.h"

namespace {

bool notFound()
{
    MessageBoxA(nullptr, "NO VCD DISC FOUND !!!", "ERROR", MB_OK);
    return false;
}

// A track's name as the list holds it: the list separates names by spaces, so a name with a space
// is given by its short alias.
const char* listName(const WIN32_FIND_DATAA& data)
{
    if (std::strchr(data.cFileName, ' ') && data.cAlternateFileName[0])
        return data.cAlternateFileName;
    return data.cFileName;
}

bool findVideoCd()
{
    char root[4] = "C:\\";
    bool found = false;
    for (char letter = 'A'; letter <= 'Z' && !found; ++letter) {
        root[0] = letter;
        found = GetDriveTypeA(root) == DRIVE_CDROM;
    }
    if (!found)
        return notFound();
    const std::string pattern = std::string(root) + "mpegav\\*.dat";

    WIN32_FIND_DATAA data {};
    HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return notFound();
    int matches = 1;
    while (FindNextFileA(search, &data))
        ++matches;
    FindClose(search);

    search = FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return notFound();
    std::string list;
    if (matches == 1) {
        list = std::string(root) + "mpegav\\" + listName(data);
    } else {
        list = std::string(root) + "mpegav";
        do {
            std::string entry = std::string(" ") + listName(data);
            if (list.size() + entry.size() >= sizeof player.fileList)
                break; // the list holds 2047 characters: later tracks are left out whole
            list += entry;
        } while (FindNextFileA(search, &data));
    }
    FindClose(search);
    if (list.size() >= sizeof player.fileList)
        return notFound();
    std::memcpy(player.fileList, list.c_str(), list.size() + 1);
    return true;
}

} // namespace

void playVideoCd()
{
    std::strcpy(player.deviceType, "TeskVideo");
    player.deviceIsCompound = 1;
    player.isMpegMedium = 1;
    stopPlayback(0);
    if (player.deviceOpen)
        closeMedium();
    resetMediumState();
    setIdleRestingPosition();
    if (!findVideoCd()) {
        beep();
        return;
    }
    upperCaseText(player.fileList);
    enableSpeedTestItem();
    countListEntries();
    openNextEntry();
}
