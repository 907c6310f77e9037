// Message boxes as Win32 draws them: tab stops every 8 average character widths of the box font,
// lines broken only where the box would be too wide, the box as wide as its longest line, and
// the buttons' results.
#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/message_text.h"
#include "platform/win32_window.h"
#include "platform/window_internal.h"

namespace {

// Checks the layout of message texts first by itself, then in a real box. layOutMessageText cuts a
// text into runs with a line number and an x position, and the first two tests compare these with
// widths measured in the application font. The last test lays out each text for reference, opens
// MessageBoxA and lets a timer measure the box and press the key that closes it.
const char videoInfo[] = "source width\t= 352\r\nsource height\t= 288\r\naudio  rate = 0224000 "
                         "(bits/sec)\r\nvideo  rate = 1150000 (bits/sec)\r\nsystem rate = 1411200 "
                         "(bits/sec)\r\nframe  rate = 25.000 (frames/sec)";
const char usage[] = "Usage: TOVAL [option]\r\noption:\r\n\t/d\tAlso using other "
                     "device\r\n\t/?\tThis help message";

// Returns the first run that begins with the given text, or nullptr. The pointer leads into
// layout.runs, so the layout must outlive it.
const MessageTextRun* runOf(const MessageTextLayout& layout, const QString& start)
{
    for (const MessageTextRun& run : layout.runs) {
        if (run.text.startsWith(start))
            return &run;
    }
    return nullptr;
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { ensurePlatformApplication(); }
    QFontMetrics metrics() const { return QFontMetrics(QApplication::font()); }
    int tabWidth() const { return 8 * metrics().averageCharWidth(); }
};

TEST_F(MessageBoxTest, TabsStopEveryEightAverageCharacterWidths)
{
    const QFontMetrics m = metrics();
    const int tab = tabWidth();
    // A room of 10000 is far wider than these lines, so the line count comes from the line breaks
    // in the text alone.
    MessageTextLayout info = layOutMessageText(videoInfo, m, 10000);
    EXPECT_EQ(info.lineCount, 6);
    const MessageTextRun* width = runOf(info, "= 352");
    const MessageTextRun* height = runOf(info, "= 288");
    ASSERT_TRUE(width && height);
    EXPECT_EQ(width->line, 0);
    EXPECT_EQ(height->line, 1);
    // Both '=' stand at the first stop past the longer name.
    EXPECT_EQ(width->x, height->x);
    // The three checks leave one stop: with tabs of 56 and a name 80 wide, x must be a multiple of
    // 56 above 80 and at most 136, which is 112.
    EXPECT_EQ(height->x % tab, 0);
    EXPECT_GT(height->x, m.horizontalAdvance("source height"));
    EXPECT_LE(height->x, m.horizontalAdvance("source height") + tab);

    MessageTextLayout help = layOutMessageText(usage, m, 10000);
    EXPECT_EQ(help.lineCount, 4);
    // A leading tab puts "/d" at the first stop. It is narrower than a tab, so the tab after it
    // leads to the second stop.
    const struct {
        const char* text;
        int line, x;
    } runs[] = { { "Usage: TOVAL [option]", 0, 0 }, { "option:", 1, 0 }, { "/d", 2, tab },
        { "Also using other device", 2, 2 * tab }, { "/?", 3, tab },
        { "This help message", 3, 2 * tab } };
    for (const auto& r : runs) {
        const MessageTextRun* run = runOf(help, r.text);
        ASSERT_NE(run, nullptr) << r.text;
        // runOf compares just the beginning; this shows that the run also ends at the tab or line
        // break.
        EXPECT_EQ(run->text, r.text);
        EXPECT_EQ(run->line, r.line) << r.text;
        EXPECT_EQ(run->x, r.x) << r.text;
    }
    EXPECT_EQ(help.width,
        std::max(2 * tab + m.horizontalAdvance("Also using other device"),
            m.horizontalAdvance("Usage: TOVAL [option]")));
}

TEST_F(MessageBoxTest, LinesBreakAtSpacesOnlyWhereTheBoxIsTooNarrow)
{
    const QFontMetrics m = metrics();
    // The room is exactly the width of the first part, so the break has to fall at the two spaces
    // before "Clips".
    const int room = m.horizontalAdvance("Saving File: c:\\00000003.mpg");
    MessageTextLayout layout
        = layOutMessageText("Saving File: c:\\00000003.mpg  Clips: 3\r\nc:\\a_very_long_name_"
                            "without_spaces_wider_than_the_room.mpg",
            m, room);
    ASSERT_EQ(layout.lineCount, 3);
    ASSERT_EQ(layout.runs.size(), 3u);
    EXPECT_EQ(layout.runs[0].text, "Saving File: c:\\00000003.mpg");
    EXPECT_EQ(layout.runs[1].text, "Clips: 3"); // the spaces at the break are dropped
    EXPECT_EQ(layout.runs[1].x, 0);
    EXPECT_EQ(layout.runs[1].line, 1);
    // A word wider than the room stays whole and widens the text.
    EXPECT_EQ(layout.runs[2].line, 2);
    EXPECT_GT(layout.width, room);
}

// The real box: as wide as its longest line, one line per text line; Return gives the first
// button's result, Escape the last one's.
TEST_F(MessageBoxTest, TheBoxFitsItsTextAndReturnsTheChosenButton)
{
    const QFontMetrics m = metrics();
    // A box with OK alone gives IDOK for Escape too; with Yes and No the two keys give different
    // results.
    const struct {
        const char* text;
        UINT type;
        Qt::Key key;
        int result, lines;
    } cases[] = {
        { usage, MB_ICONQUESTION, Qt::Key_Return, IDOK, 4 },
        { videoInfo, MB_OK, Qt::Key_Escape, IDOK, 6 },
        { "Out of memory", MB_YESNO, Qt::Key_Return, IDYES, 1 },
        { "Out of memory", MB_YESNO, Qt::Key_Escape, IDNO, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const MessageTextLayout layout = layOutMessageText(c.text, m, 10000);
        QSize textSize, boxSize;
        // MessageBoxA blocks until the box closes, so the timer is started first and fires while
        // the box is open. The sizes must be taken then, as the box is closed when the call
        // returns.
        QTimer::singleShot(100, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            QWidget* text = box->findChild<QWidget*>("messageBoxText");
            ASSERT_NE(text, nullptr);
            textSize = text->size();
            boxSize = box->size();
            QTest::keyClick(box->focusWidget() ? box->focusWidget() : box, c.key);
        });
        EXPECT_EQ(MessageBoxA(nullptr, c.text, "Help Msg", c.type), c.result);
        EXPECT_GE(textSize.width(), layout.width);
        // One line wrapped by mistake would add a whole lineSpacing here.
        EXPECT_EQ(textSize.height(), c.lines * m.lineSpacing());
        EXPECT_GT(boxSize.width(), layout.width);
        EXPECT_LE(boxSize.width(), QGuiApplication::primaryScreen()->availableGeometry().width());
    }
}

} // namespace
