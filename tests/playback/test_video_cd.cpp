// Video CD discovery over drives of the test prefix: the first CD-ROM drive's MPEGAV track files
// become the media list and its first track opens on the scripted decoder; the not-found box and
// beep; the stop and close of a playing medium first. Also the progress line of long jobs.
#include <cstring>
#include <string>
#include <vector>

#include "app/commands.h"
#include "playback/video_cd.h"
#include "tests/playback/player_session.h"

namespace {

using Lines = std::vector<std::string>;

// The replies are tied to the alias, so each track that is opened answers alike, whatever its
// drive or name.
const char* mediumScript = "status xyzmpeg length wait => 0 60000\n"
                           "status xyzmpeg window handle wait => 0 ${window}\n"
                           "capability xyzmpeg windows wait => 0 1\n"
                           "where xyzmpeg source wait => 0 0 0 352 288\n";

// Keeps the log lines that begin with the word open and its blank. Searching backwards from
// position 0 can match only at the start, so the word later in a line does not count.
Lines opensIn(const Lines& log)
{
    Lines opens;
    for (const std::string& line : log)
        if (line.rfind("open ", 0) == 0)
            opens.push_back(line);
    return opens;
}

class VideoCd : public PlayerSession {
protected:
    void SetUp() override
    {
        PlayerSession::SetUp();
        player.AT = 0;
        useScriptedDecoder(mediumScript);
        // The box is shown before the beep.
        setMessageBoxHook([this](HWND, const char* text, const char* caption, UINT type) {
            // Records the box instead of showing it and returns IDOK at once, so no test waits for
            // a user. The beep count taken here is what later proves the order of box and beep.
            boxes.push_back({ text, caption, type });
            beepsAtBox = beepCount();
            return IDOK;
        });
    }
    // A drive directory under the prefix holding the given files (relative paths).
    std::string makeDrive(const char* name, const std::vector<std::string>& files)
    {
        const std::filesystem::path dir = prefix / name;
        std::filesystem::create_directories(dir);
        for (const std::string& file : files) {
            // A file stream does not create directories, so the parent folder has to exist before
            // the write below.
            std::filesystem::create_directories((dir / file).parent_path());
            // The content is a single word, not video, so discovery has to go by folder and file
            // name.
            std::ofstream(dir / file) << "track";
        }
        return dir.string();
    }
    // Needs boxes to be empty and beepsBefore to be read before the search. An unchanged count
    // inside the box and one more at the end mean that the beep followed the box.
    void expectNotFound(int beepsBefore)
    {
        // Guards the indexed reads below, and also fails when the box appears twice.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "NO VCD DISC FOUND !!!");
        EXPECT_EQ(boxes[0].caption, "ERROR");
        EXPECT_EQ(boxes[0].type, UINT(MB_OK));
        EXPECT_EQ(beepsAtBox, beepsBefore);
        EXPECT_EQ(beepCount(), beepsBefore + 1);
        EXPECT_EQ(player.deviceOpen, 0);
        EXPECT_TRUE(opensIn(loggedCommands()).empty());
    }
    int beepsAtBox = 0;
};

// The names are lower case and out of order, so the expected list proves both upper-casing and
// sorting. The file outside mpegav must not appear in it.
const std::vector<std::string> threeTracks
    = { "mpegav/avseq02.dat", "mpegav/avseq01.dat", "mpegav/avseq03.dat", "cdi/cdi_imag.rtf" };

TEST_F(VideoCd, TracksOfTheFirstCdromDriveBecomeTheUpperCasedList)
{
    // Several tracks are listed as the directory followed by blank-separated names, while a single
    // track is listed as one full path. Both forms must lead to the same current path.
    const struct {
        const char* label;
        std::vector<std::string> tracks;
        const char* list;
        int count;
    } cases[] = {
        { "three", threeTracks, "D:\\MPEGAV AVSEQ01.DAT AVSEQ02.DAT AVSEQ03.DAT", 3 },
        { "one", { "MPEGAV/AVSEQ01.DAT" }, "D:\\MPEGAV\\AVSEQ01.DAT", 1 },
    };
    for (const auto& c : cases) {
        // Points D at a new directory for the second row while the first row's medium is still
        // open, so that row also covers starting a disc over an open one.
        ASSERT_TRUE(setDriveForTesting('D', makeDrive(c.label, c.tracks), true));
        clearLog();
        dispatchCommand(cmdPlayVideoCd);
        EXPECT_TRUE(boxes.empty()) << c.label;
        EXPECT_STREQ(player.fileList, c.list);
        EXPECT_EQ(player.fileCount, c.count);
        // The index counts from 1, so 1 is the first track in both rows.
        EXPECT_EQ(player.fileIndex, 1);
        EXPECT_STREQ(player.currentPath, "D:\\MPEGAV\\AVSEQ01.DAT");
        const Lines opens = opensIn(loggedCommands());
        ASSERT_EQ(opens.size(), 1u) << c.label;
        // Compares the beginning alone, because the text after the word parent depends on the
        // window created in this run.
        EXPECT_EQ(
            opens[0].rfind("open D:\\MPEGAV\\AVSEQ01.DAT type TeskVideo alias xyzmpeg parent ", 0),
            0u);
        EXPECT_EQ(player.deviceOpen, 1);
    }
}

TEST_F(VideoCd, DeleteRestartsASingleTrackWithoutReopening)
{
    ASSERT_TRUE(setDriveForTesting('D', makeDrive("one", { "mpegav/avseq01.dat" }), true));
    dispatchCommand(cmdPlayVideoCd);
    ASSERT_EQ(player.deviceOpen, 1);
    player.AT = 1;
    clearLog();
    // With one entry in the list, the next entry is the same track. The log must then start with a
    // stop and contain neither an open nor a close, while the medium ends up playing.
    dispatchCommand(cmdNextEntry);
    const Lines log = loggedCommands();
    EXPECT_TRUE(opensIn(log).empty());
    EXPECT_EQ(std::find(log.begin(), log.end(), "close"), log.end());
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0], "stop xyzmpeg wait");
    EXPECT_EQ(player.isPlaying, 1);
}

TEST_F(VideoCd, OnlyTheFirstCdromDriveIsSearched)
{
    // In the first row the empty CD-ROM drive D ends the search, so the disc in E is not found. In
    // the second, D is passed over because it is not a CD-ROM drive. In the last, D holds the
    // files but has the wrong drive type.
    const struct {
        const char* label;
        std::vector<std::pair<char, bool>> drives; // letter, CD-ROM; the disc is on the last
        bool found;
    } cases[] = {
        { "disc in the second CD-ROM drive", { { 'D', true }, { 'E', true } }, false },
        { "fixed drive before the CD-ROM drive", { { 'D', false }, { 'E', true } }, true },
        { "no CD-ROM drive", { { 'D', false } }, false },
    };
    for (const auto& c : cases) {
        // Clears both letters, since a row may set just one of them. Without this, E from the
        // second row would still offer its disc in the third.
        for (char letter : { 'D', 'E' })
            ASSERT_TRUE(setDriveForTesting(letter, "", false));
        for (size_t i = 0; i < c.drives.size(); ++i) {
            const bool disc = i + 1 == c.drives.size();
            // The row label plus the drive's position gives each drive its own directory, so the
            // files of one row cannot turn up in another.
            const std::string dir = makeDrive(
                (std::string(c.label) + char('0' + i)).c_str(), disc ? threeTracks : Lines {});
            ASSERT_TRUE(setDriveForTesting(c.drives[i].first, dir, c.drives[i].second));
        }
        // The list of boxes grows over the rows, and expectNotFound accepts exactly one.
        boxes.clear();
        clearLog();
        const int beeps = beepCount();
        playVideoCd();
        if (c.found) {
            EXPECT_TRUE(boxes.empty()) << c.label;
            EXPECT_STREQ(player.currentPath, "E:\\MPEGAV\\AVSEQ01.DAT") << c.label;
        } else {
            // Adds the row label to failures reported inside the helper, which does not know the
            // row.
            SCOPED_TRACE(c.label);
            // The third row follows one that opened a track, so its check for a closed device also
            // shows that the search closes the old medium.
            expectNotFound(beeps);
        }
    }
}

TEST_F(VideoCd, DriveWithoutTrackFilesIsNoDisc)
{
    // Neither file qualifies: one lies in the right folder without a track name, the other has a
    // track name but lies in the root.
    ASSERT_TRUE(
        setDriveForTesting('D', makeDrive("data", { "mpegav/readme.txt", "avseq01.dat" }), true));
    const int beeps = beepCount();
    playVideoCd();
    expectNotFound(beeps);
}

TEST_F(VideoCd, PlayingMediumIsStoppedAndClosedEvenWithoutADisc)
{
    openScriptedList("C:\\MOVIE.MPG");
    ASSERT_EQ(player.deviceOpen, 1);
    dispatchCommand(cmdPlay);
    ASSERT_EQ(player.isPlaying, 1);
    clearLog();
    const int beeps = beepCount();
    dispatchCommand(cmdPlayVideoCd);
    const Lines log = loggedCommands();
    ASSERT_GE(log.size(), 2u);
    // The stop must come first and the close last. The old medium is therefore gone even though
    // nothing replaces it.
    EXPECT_EQ(log[0], "stop xyzmpeg wait");
    EXPECT_EQ(log.back(), "close");
    EXPECT_EQ(player.isPlaying, 0);
    EXPECT_STREQ(player.deviceType, "TeskVideo");
    expectNotFound(beeps);
}

TEST_F(VideoCd, JobProgressUpperCasesTheNameInPlace)
{
    // A writable array is needed because the function changes the characters it is given; a string
    // literal may not be modified.
    char name[] = "c:\\cuts\\00000001.mpg";
    showJobProgress(name, 1, 2);
    EXPECT_STREQ(name, "C:\\CUTS\\00000001.MPG");
}

TEST(JobProgress, NameFieldAndTruncatedPercentage)
{
    // The line is a blank, a 15-character name field, the percentage right-aligned in 4 places and
    // the percent sign. A longer name keeps its last 15 characters, so the file name survives and
    // the start of the path is lost. 2 of 3 is 66.67 and prints as 66.
    const struct {
        const char* name;
        int done, total;
        const char* line;
    } cases[] = {
        { "00000001.", 2, 3, " 00000001.        66%" },
        { "C:\\TOVAL\\00000007.MPG", 100, 100, " AL\\00000007.MPG 100%" },
        { "0123456789ABCDE", 0, 7, " 0123456789ABCDE   0%" },
        { "A", 1, 3, " A                33%" },
    };
    for (const auto& c : cases) {
        char line[64];
        formatJobProgress(line, sizeof line, c.name, c.done, c.total);
        EXPECT_STREQ(line, c.line) << c.name;
        // 1 + 15 + 4 + 1 = 21 characters whatever the name or percentage, so a shorter line cannot
        // leave remains of a longer one.
        EXPECT_EQ(std::strlen(line), 21u) << c.name;
    }
}

} // namespace
