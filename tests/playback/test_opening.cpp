// Opening media over the MCI channel with the scripted driver: the Open dialog's short path, the
// open chains and their fallbacks and messages, the device type by path, the media list walk,
// the title line, and the device scan with its submenu. (The scripted driver logs a close as
// "close".)
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/common_dialog.h"
#include "playback/opening.h"
#include "playback/poll.h"
#include "tests/playback/player_session.h"

namespace {

using Lines = std::vector<std::string>;

// The opens the program sent, in order.
Lines opensIn(const Lines& log)
{
    Lines opens;
    for (const std::string& line : log) {
        // rfind from position 0 can match only at the very start, so this is a prefix test. The
        // blank after the word keeps out any command that merely begins with the same letters.
        if (line.rfind("open ", 0) == 0)
            opens.push_back(line);
    }
    return opens;
}

// Compares whole lines: a logged command with one more or one fewer word does not count as found.
bool contains(const Lines& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The open command carries the main window as a decimal number that differs from run to run, so
// the expected commands are put together with it at run time.
std::string parent() { return std::to_string(reinterpret_cast<uintptr_t>(player.mainWindow)); }

// chooseFile hands out a pointer into this string, so it lives outside the tests and has to be
// filled before the dialog is opened.
std::string chosenFile;
const char* chooseFile(const OPENFILENAMEA*) { return chosenFile.c_str(); }
// A null pointer in place of a path stands for a dialog left without a choice.
const char* cancel(const OPENFILENAMEA*) { return nullptr; }

// Each line gives a command, the error number the driver returns for it (0 is success) and the
// reply text. A test that needs other answers puts its own lines in front. Opens are not listed
// here and succeed.
const char* mediumScript = "status xyzmpeg length wait => 0 60000\n"
                           "status xyzmpeg window handle wait => 0 ${window}\n"
                           "capability xyzmpeg windows wait => 0 1\n"
                           "where xyzmpeg source wait => 0 0 0 352 288\n"
                           "status xyzmpeg mode wait => 0 stopped\n";

class Opening : public PlayerSession {
protected:
    void SetUp() override
    {
        PlayerSession::SetUp();
        player.AT = 0; // no auto play: the log then ends with the after-open set-up
        installScriptedDriver("qxtesk.dll");
        installScriptedDriver("mpegv.dll");
        installScriptedDriver("aviv.dll");
        // Each type has a driver file of its own, so a test can take away or fail one type while
        // the others still open.
        setMciDevices({ { "TeskVideo", "qxtesk.dll" }, { "MpegVideo", "mpegv.dll" },
            { "avivideo", "aviv.dll" } });
        setScript(mediumScript);
    }
    void TearDown() override
    {
        // The hook is set outside the fixture object. Without this reset, the file choice of one
        // test would answer the dialog of the next.
        setOpenFileDialogHookForTesting(nullptr);
        PlayerSession::TearDown();
    }
    // Fills the player directly, without the dialog, and opens the first entry. The list must be
    // copied before countListEntries, which takes fileCount from it. TeskVideo is only the
    // starting type: a path with .AVI in it is still opened as avivideo.
    void openList(const char* list)
    {
        std::strcpy(player.deviceType, "TeskVideo");
        player.deviceIsCompound = 1;
        std::strcpy(player.fileList, list);
        countListEntries();
        openNextEntry();
    }
};

TEST_F(Opening, OpenVideoOpensTheChosenFileByItsShortPath)
{
    chosenFile = makeFile("Movies/Long Movie Name.mpg");
    setOpenFileDialogHookForTesting(chooseFile);
    openVideoFile();

    const Lines opens = opensIn(loggedCommands());
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0],
        "open C:\\MOVIES\\LONGMO~1.MPG type TeskVideo alias xyzmpeg parent " + parent()
            + " style child wait");
    EXPECT_STREQ(player.currentPath, "C:\\MOVIES\\LONGMO~1.MPG");
    // The title line is a blank, the last 13 characters of the path, two blanks, then entry and
    // count. C:\MOVIES\LONGMO~1.MPG is therefore cut to \LONGMO~1.MPG.
    EXPECT_STREQ(player.displayText, " \\LONGMO~1.MPG  01/01");
    EXPECT_EQ(player.deviceOpen, 1);
    EXPECT_EQ(player.isMpegMedium, 1);
    EXPECT_EQ(player.lengthMs, 60000);
    EXPECT_NE(player.videoWindow, nullptr);
    EXPECT_EQ(player.videoWidth, 352);
    EXPECT_TRUE(boxes.empty());
    char text[64] = {};
    GetMenuStringA(player.mainMenu, 561, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "&Speed Test");
    EXPECT_FALSE(GetMenuState(player.mainMenu, 564, MF_BYCOMMAND) & MF_GRAYED);
}

// A file named on the command line is opened as the dialog's choice would be; one that does not
// exist is refused in words, as the dialog refuses it, and leaves the open medium alone.
TEST_F(Opening, NamedFilesOpenLikeTheChosenOneAndMissingOnesAreRefused)
{
    makeFile("Movies/Long Movie Name.mpg");
    openVideoFileNamed("C:\\Movies\\Long Movie Name.mpg");
    Lines opens = opensIn(loggedCommands());
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0],
        "open C:\\MOVIES\\LONGMO~1.MPG type TeskVideo alias xyzmpeg parent " + parent()
            + " style child wait");
    EXPECT_EQ(player.deviceOpen, 1);
    EXPECT_TRUE(boxes.empty());

    clearLog();
    // The whole argument counts as one file name: the words after the blank are neither split off
    // nor sent to a device, and the message shows them unchanged.
    openVideoFileNamed("C:\\Movies\\gone.mpg alias other");
    EXPECT_TRUE(opensIn(loggedCommands()).empty());
    EXPECT_FALSE(contains(loggedCommands(), "close"));
    EXPECT_EQ(player.deviceOpen, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "File not found:\r\nC:\\Movies\\gone.mpg alias other");
    EXPECT_EQ(boxes[0].caption, "Open File for playing");
}

TEST_F(Opening, CancelledDialogLeavesTheOpenMediumAlone)
{
    openList("C:\\A.MPG");
    ASSERT_EQ(player.deviceOpen, 1);
    // Removes the open made above, so that the checks below speak only of what the cancelled
    // dialog caused.
    clearLog();
    setOpenFileDialogHookForTesting(cancel);
    openVideoFile();
    EXPECT_EQ(player.deviceOpen, 1);
    EXPECT_TRUE(opensIn(loggedCommands()).empty());
    EXPECT_FALSE(contains(loggedCommands(), "close"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Opening, DeviceTypeComesFromTheWholeUpperCasedPath)
{
    // The search covers the directories as well as the last extension: .AVI in the directory name
    // makes CLIP.MPG an avivideo medium, and isMpegMedium follows the type found, not the .MPG at
    // the end.
    const struct {
        const char* path;
        const char* type;
        int isMpeg;
    } cases[] = {
        { "C:\\A.AVI\\CLIP.MPG", "avivideo", 0 },
        { "C:\\CLIP.MOV.AVI", "avivideo", 0 },
        { "C:\\ANIM.FLC", "Animation1", 0 },
        { "C:\\TRACK.DAT", "TeskVideo", 1 },
    };
    // The .FLC case needs Animation1 registered, because an open shows up in the log only when it
    // reaches a driver. It can share aviv.dll, since the check reads the command text.
    setMciDevices({ { "TeskVideo", "qxtesk.dll" }, { "MpegVideo", "mpegv.dll" },
        { "avivideo", "aviv.dll" }, { "Animation1", "aviv.dll" } });
    for (const auto& c : cases) {
        clearLog();
        openList(c.path);
        const Lines opens = opensIn(loggedCommands());
        ASSERT_FALSE(opens.empty()) << c.path;
        EXPECT_EQ(opens[0],
            std::string("open ") + c.path + " type " + c.type + " alias xyzmpeg parent " + parent()
                + " style child wait");
        EXPECT_EQ(player.isMpegMedium, c.isMpeg) << c.path;
        // Each case has to start without an open medium, or the next list would be opened over the
        // last one.
        closeMedium();
    }
}

TEST_F(Opening, FailedOpensFallBackToMpegVideoThenReportTheChosenType)
{
    // The pattern fails each open of type avivideo and leaves MpegVideo alone. The chain thus runs
    // through its three avivideo forms, first without the parent, then without the style as well,
    // before the fourth open succeeds with the other type and the full set of words.
    setScript(std::string("open * type avivideo * => 275\n") + mediumScript);
    openList("C:\\A.AVI\\CLIP.MPG");
    const std::string p = parent();
    EXPECT_EQ(opensIn(loggedCommands()),
        (Lines { "open C:\\A.AVI\\CLIP.MPG type avivideo alias xyzmpeg parent " + p
                + " style child wait",
            "open C:\\A.AVI\\CLIP.MPG type avivideo alias xyzmpeg style child wait",
            "open C:\\A.AVI\\CLIP.MPG type avivideo alias xyzmpeg wait",
            "open C:\\A.AVI\\CLIP.MPG type MpegVideo alias xyzmpeg parent " + p
                + " style child wait" }));
    EXPECT_EQ(player.deviceOpen, 1);
    EXPECT_TRUE(boxes.empty());

    closeMedium();
    // Now the MpegVideo fallback fails too. The message still names avivideo, the type chosen from
    // the path, although it was not the last one tried.
    setScript(std::string("open * => 275\n") + mediumScript);
    const int beeps = beepCount();
    openList("C:\\A.AVI\\CLIP.MPG");
    EXPECT_EQ(player.deviceOpen, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error: open avivideo device with C:\\A.AVI\\CLIP.MPG");
    EXPECT_EQ(boxes[0].caption, "error");
    EXPECT_EQ(boxes[0].type, MB_ICONHAND);
    EXPECT_EQ(beepCount(), beeps + 1);
    // The walk has moved on to entry 1 even though its open failed.
    EXPECT_EQ(player.fileIndex, 1);
}

TEST_F(Opening, MissingDecoderDriverFallsBackWithoutAMessage)
{
    // Only the file goes. The name TeskVideo stays registered, so it is still the type chosen for
    // the .MPG path and is tried first.
    std::filesystem::remove(prefix / "drive_c/windows/system/qxtesk.dll");
    clearLog();
    openList("C:\\MOVIE.MPG");
    EXPECT_EQ(player.deviceOpen, 1);
    EXPECT_TRUE(boxes.empty());
    const Lines opens = opensIn(loggedCommands());
    ASSERT_EQ(opens.size(), 1u); // the three TeskVideo opens fail before reaching any driver
    EXPECT_EQ(opens[0],
        "open C:\\MOVIE.MPG type MpegVideo alias xyzmpeg parent " + parent() + " style child wait");
}

TEST_F(Opening, MediaListWalksForwardAndBackWithWrapAround)
{
    // The first word of the list is the directory and the others are names in it; each path is the
    // directory, a backslash and one name. Three names give a fileCount of 3.
    openList("D:\\MPEGAV AVSEQ01.DAT AVSEQ02.DAT AVSEQ03.DAT");
    EXPECT_EQ(player.fileCount, 3);
    EXPECT_STREQ(player.currentPath, "D:\\MPEGAV\\AVSEQ01.DAT");
    EXPECT_STREQ(player.displayText, " V\\AVSEQ01.DAT  01/03");
    const struct {
        bool next;
        const char* path;
    } steps[] = {
        { true, "D:\\MPEGAV\\AVSEQ02.DAT" },
        { true, "D:\\MPEGAV\\AVSEQ03.DAT" },
        { true, "D:\\MPEGAV\\AVSEQ01.DAT" },
        { false, "D:\\MPEGAV\\AVSEQ03.DAT" },
        { false, "D:\\MPEGAV\\AVSEQ02.DAT" },
    };
    // From entry 1 the walk goes forward to 2, 3 and round to 1, then back round to 3 and on to 2.
    // Each step closes the old medium and opens the new one.
    for (const auto& s : steps) {
        clearLog();
        s.next ? openNextEntry() : openPreviousEntry();
        EXPECT_STREQ(player.currentPath, s.path);
        const Lines log = loggedCommands();
        EXPECT_TRUE(contains(log, "close")) << s.path;
        const Lines opens = opensIn(log);
        ASSERT_FALSE(opens.empty());
        EXPECT_EQ(opens[0].rfind(std::string("open ") + s.path + " type TeskVideo", 0), 0u);
    }
}

TEST_F(Opening, ASingleEntryIsStoppedRewoundAndPlayedNotReopened)
{
    // The five characters of C:\AB are padded with blanks to 13, so the line keeps its length: 1 +
    // 13 + 2 + 5 = 21.
    openList("C:\\AB");
    EXPECT_STREQ(player.displayText, " C:\\AB          01/01");
    EXPECT_EQ(std::strlen(player.displayText), 21u);
    player.AD = 1;
    player.AT = 1;
    clearLog();
    // With a fileCount of 1 the next entry is the one already open, so the device is kept and the
    // medium restarts from position 0.
    openNextEntry();
    const Lines log = loggedCommands();
    EXPECT_TRUE(opensIn(log).empty());
    EXPECT_FALSE(contains(log, "close"));
    EXPECT_TRUE(contains(log, "stop xyzmpeg wait"));
    EXPECT_TRUE(contains(log, "seek xyzmpeg to 0 wait"));
    EXPECT_TRUE(contains(log, "play xyzmpeg"));
    EXPECT_EQ(player.isPlaying, 1);
}

TEST_F(Opening, DeviceScanLooksAtSixteenNamesAndSkipsByName)
{
    // Of these five only mpegmovie is kept. The case of the letters matters for that name, as
    // MpegMovie is skipped, but not for TeskVideo, which is skipped in both spellings.
    std::vector<std::pair<std::string, std::string>> devices = { { "TeskVideo", "qxtesk.dll" },
        { "teskVIDEO", "aviv.dll" }, { "MpegMovie", "aviv.dll" }, { "mpegmovie", "aviv.dll" },
        { "VCDVideo", "aviv.dll" } };
    for (int i = 6; i <= 20; ++i)
        devices.push_back({ "Dev" + std::to_string(i), "aviv.dll" });
    setMciDevices(devices);
    setScript("info xyzmpeg product wait => 0 Scripted Player\n"
              "capability xyzmpeg compound device wait => 0 true\n"
              "capability xyzmpeg has video wait => 0 true\n"
              "capability xyzmpeg windows wait => 0 1\n");
    scanMciDevices();

    // Names 1 to 16: five skipped or kept by name, Dev6 .. Dev16 kept; Dev17 .. Dev20 unseen.
    ASSERT_EQ(player.deviceCount, 12);
    // The skipped names leave no gaps: the fourth registered name comes first in the list, and
    // Dev6 to Dev16 fill places 1 to 11.
    EXPECT_STREQ(player.otherDevices[0].deviceName, "mpegmovie");
    EXPECT_STREQ(player.otherDevices[1].deviceName, "Dev6");
    EXPECT_STREQ(player.otherDevices[11].deviceName, "Dev16");
    EXPECT_STREQ(player.otherDevices[0].productText, "Scripted Player ...");
    EXPECT_EQ(player.otherDevices[0].isCompound, 1);
    EXPECT_FALSE(GetMenuState(player.mainMenu, 2, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_EQ(GetSubMenu(player.mainMenu, 2), player.deviceMenu);
    ASSERT_EQ(GetMenuItemCount(player.deviceMenu), 12);
    EXPECT_EQ(GetMenuItemID(player.deviceMenu, 11), 711u);
    const Lines opens = opensIn(loggedCommands());
    // Skipped names are not even opened: the first open is already that of the first kept device,
    // and the last is that of the sixteenth name. These opens have no parent or style words.
    EXPECT_EQ(opens.front(), "open mpegmovie alias xyzmpeg wait");
    EXPECT_EQ(opens.back(), "open Dev16 alias xyzmpeg wait");
}

TEST_F(Opening, DeviceScanDropsDevicesWithoutVideo)
{
    setMciDevices({ { "Dev1", "aviv.dll" }, { "Dev2", "aviv.dll" } });
    setScript("capability xyzmpeg has video wait => 0 false\n");
    scanMciDevices();
    EXPECT_EQ(player.deviceCount, 0);
    EXPECT_TRUE(GetMenuState(player.mainMenu, 2, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_EQ(GetMenuItemCount(player.deviceMenu), 0);
    const Lines log = loggedCommands();
    // A device must be opened before it can be asked about video, so both are closed again
    // although neither is kept.
    EXPECT_EQ(std::count(log.begin(), log.end(), "close"), 2);
}

TEST_F(Opening, ChosenSimpleDeviceOpensWithoutAFile)
{
    setMciDevices({ { "Dev1", "aviv.dll" } });
    setScript(std::string("info xyzmpeg product wait => 0 Disc Player\n"
                          "capability xyzmpeg compound device wait => 0 false\n"
                          "capability xyzmpeg has video wait => 0 true\n")
        + mediumScript);
    scanMciDevices();
    ASSERT_EQ(player.deviceCount, 1);
    // The scan has opened Dev1 as well. Clearing the log leaves just the open that chooseDevice
    // sends.
    clearLog();
    chooseDevice(0);
    const Lines opens = opensIn(loggedCommands());
    ASSERT_EQ(opens.size(), 1u);
    // The index 0 picks the first scanned device. Because it answered false to the compound query,
    // the open has ==CDI where a file name would be, and the title line shows a fixed text, padded
    // to 13 characters like a path.
    EXPECT_EQ(opens[0], "open ==CDI type Dev1 alias xyzmpeg parent " + parent() + " style child wait");
    EXPECT_STREQ(player.displayText, " PLAYING VCD    01/01");
    EXPECT_EQ(player.deviceOpen, 1);
}

} // namespace
