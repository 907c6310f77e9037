// Message boxes, beeps, the cursor and its display counter, icons, system metrics and Sleep.
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>
#include <optional>
#include <time.h>

#include "platform/desktop_session.h"
#include "platform/message_text.h"
#include "platform/resource_table.h"
#include "platform/testing.h"
#include "platform/win32_window.h"
#include "platform/window_records.h"

namespace {

// Maps small Win32 desktop calls onto Qt, with state kept between calls: a beep count, a cursor
// counter with the visibility it led to, and a table that owns loaded icons. A hook, when set,
// takes the place of the message box or the bell. A message box is a dialog run inside a modal
// scope, so queued messages are still handled while it waits. An icon is loaded into the table
// first, and its handle is later used to apply it to a widget.
MessageBoxHook messageBoxHook;
BeepHook beepHook;
int beeps = 0;
// The cursor is visible at 0 and above and hidden below 0.
int cursorCounter = 0;
// True while our blank cursor is on Qt's override stack; it keeps each push matched by one pop.
bool cursorHidden = false;

struct IconRecord {
    QIcon icon;
};

HandleTable<IconRecord>& iconTable()
{
    static HandleTable<IconRecord> table(0x50000, false);
    return table;
}

// The one cursor handle given out. Callers test it or pass it back, and nothing here looks it up.
constexpr uintptr_t arrowCursor = 0x60000 + 32512;

std::optional<QStyle::StandardPixmap> iconOfType(UINT type)
{
    // Bits 4 to 7 hold the icon and the low four bits the buttons: MB_YESNO | MB_ICONHAND is 0x14,
    // which gives 0x10 here and 4 in MessageBoxA.
    switch (type & 0xF0) {
    case MB_ICONHAND:
        return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION:
        return QStyle::SP_MessageBoxQuestion;
    case MB_ICONEXCLAMATION:
        return QStyle::SP_MessageBoxWarning;
    case MB_ICONASTERISK:
        return QStyle::SP_MessageBoxInformation;
    default:
        return std::nullopt;
    }
}

// The text of a box, drawn as a Win32 message box draws it (tab stops, breaks at spaces only where
// a line is wider than the box may be); its size is that of the laid-out text.
class MessageTextView : public QWidget {
public:
    // The text is laid out once, with the font the widget has at this moment; size and painting
    // both use that result.
    MessageTextView(const QString& text, int maxWidth)
        : layout(layOutMessageText(text, fontMetrics(), maxWidth))
    {
        setObjectName("messageBoxText");
        // The text is painted by hand, so assistive tools could not read it without this name.
        setAccessibleName(text);
    }
    QSize sizeHint() const override
    {
        return QSize(layout.width, layout.lineCount * fontMetrics().lineSpacing());
    }
    // Equal to the preferred size, so the dialog's layout does not squeeze the text.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics metrics = fontMetrics();
        for (const MessageTextRun& run : layout.runs)
            painter.drawText(run.x, run.line * metrics.lineSpacing() + metrics.ascent(), run.text);
    }

private:
    MessageTextLayout layout;
};

} // namespace

void setMessageBoxHook(MessageBoxHook hook)
{
    messageBoxHook = std::move(hook);
}
void setBeepHook(BeepHook hook)
{
    beepHook = std::move(hook);
}
int beepCount()
{
    return beeps;
}
bool cursorHiddenForTesting()
{
    return cursorHidden;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    // Asked before any Qt object is created. The hook gets empty strings for null pointers, while
    // the real box titles itself "Error" when the caption is null.
    if (messageBoxHook)
        return messageBoxHook(owner, text ? text : "", caption ? caption : "", type);
    ensurePlatformApplication();
    // No Qt parent: the owner may be destroyed by a message dispatched while the box is open; the
    // box is application modal all the same.
    QDialog box;
    box.setObjectName("messageBox");
    box.setWindowTitle(QString::fromLatin1(caption ? caption : "Error"));
    box.setModal(true);
    // The box takes over the widgets and layouts made with new once they are added, and deletes
    // them when it goes out of scope.
    auto* column = new QVBoxLayout(&box);
    column->setSizeConstraint(QLayout::SetFixedSize); // the box takes the size of its text
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    column->addLayout(row);
    const int iconSize = box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    // Three quarters of the usable screen width less 48: 1920 gives 1392. With an icon of 32 and a
    // spacing of 16, 1344 remain for the text.
    int textRoom = 3 * QGuiApplication::primaryScreen()->availableGeometry().width() / 4 - 48;
    if (std::optional<QStyle::StandardPixmap> icon = iconOfType(type)) {
        auto* iconLabel = new QLabel;
        iconLabel->setPixmap(box.style()->standardIcon(*icon, nullptr, &box).pixmap(iconSize));
        row->addWidget(iconLabel, 0, Qt::AlignTop);
        textRoom -= iconSize + row->spacing();
    }
    row->addWidget(new MessageTextView(QString::fromLatin1(text ? text : ""), textRoom), 0,
        Qt::AlignVCenter | Qt::AlignLeft);
    struct Choice {
        QDialogButtonBox::StandardButton button;
        int result;
    };
    std::vector<Choice> choices;
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        choices = { { QDialogButtonBox::Ok, IDOK }, { QDialogButtonBox::Cancel, IDCANCEL } };
        break;
    case MB_YESNO:
        choices = { { QDialogButtonBox::Yes, IDYES }, { QDialogButtonBox::No, IDNO } };
        break;
    default:
        choices = { { QDialogButtonBox::Ok, IDOK } };
        break;
    }
    auto* buttons = new QDialogButtonBox;
    buttons->setCenterButtons(true);
    column->addWidget(buttons);
    for (const Choice& choice : choices) {
        QPushButton* button = buttons->addButton(choice.button);
        // Copied because the handler runs long after the loop's reference has gone; the box itself
        // outlives its handlers.
        const int result = choice.result;
        QObject::connect(button, &QPushButton::clicked, &box, [&box, result] { box.done(result); });
    }
    // Enter therefore picks the first choice, OK or Yes.
    QPushButton* first = buttons->button(choices.front().button);
    first->setDefault(true);
    first->setFocus();
    // The button results are nonzero (IDOK is 1, IDNO is 7), so QDialog::Rejected, which is 0, can
    // only mean that no button was used. A Yes/No box closed that way returns IDNO.
    int result;
    {
        // The inner block ends the scope as soon as exec returns, which gives the focus back to
        // the window that was active before.
        ModalScope modal;
        result = box.exec();
    }
    // Escape or the window's close button: the last choice, as the box's Escape button.
    return result == QDialog::Rejected ? choices.back().result : result;
}

BOOL MessageBeep(UINT type)
{
    // Counted whether the hook or the real bell answers.
    ++beeps;
    if (beepHook) {
        beepHook(type);
        return TRUE;
    }
    ringBell();
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name)
{
    // Only the standard arrow is used; every window shows it.
    return name == IDC_ARROW ? HCURSOR(arrowCursor) : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    return cursor ? HCURSOR(arrowCursor) : nullptr;
}

int ShowCursor(BOOL show)
{
    cursorCounter += show ? 1 : -1;
    bool hide = cursorCounter < 0;
    // Qt is called only when visibility changes, since its override cursors form a stack. Two
    // hides reach -2 with one push; the first show gives -1 and changes nothing, the second gives
    // 0 and pops it.
    if (hide != cursorHidden) {
        ensurePlatformApplication();
        if (hide)
            QGuiApplication::setOverrideCursor(Qt::BlankCursor);
        else
            QGuiApplication::restoreOverrideCursor();
        cursorHidden = hide;
    }
    return cursorCounter;
}

HICON LoadIconA(HINSTANCE, LPCSTR name)
{
    // Icons are found by number only, so a name that is a real string is refused before it is cast
    // to an integer.
    if (!IS_INTRESOURCE(name))
        return nullptr;
    const ResourceEntry* entry = findResource(ResourceType::icon, int(uintptr_t(name)));
    // loadFromData takes the size as an int, so a larger entry would not survive the cast.
    if (!entry || !entry->data || entry->size > 0x7FFFFFFF)
        return nullptr;
    auto record = std::make_unique<IconRecord>();
    // If decoding fails, the caller still gets a handle, but its icon is empty and applyWindowIcon
    // leaves the widget as it was.
    QImage image;
    if (image.loadFromData(entry->data, int(entry->size), "ICO"))
        record->icon = QIcon(QPixmap::fromImage(image));
    return HICON(iconTable().add(std::move(record)));
}

void applyWindowIcon(QWidget* widget, HICON icon)
{
    if (IconRecord* record = iconTable().find(uintptr_t(icon)); record && !record->icon.isNull())
        widget->setWindowIcon(record->icon);
}

HMODULE GetModuleHandleA(LPCSTR name)
{
    // The program's own module; its handle is the one runWinMain passes as the instance.
    return name ? nullptr : HMODULE(uintptr_t(0x400000));
}

int GetSystemMetrics(int index)
{
    // The primary screen is known only once the application object exists.
    ensurePlatformApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    switch (index) {
    case SM_CXSCREEN:
        return screen->geometry().width();
    case SM_CYSCREEN:
        return screen->geometry().height();
    default:
        return 0;
    }
}

void Sleep(DWORD ms)
{
    // Nanoseconds must stay below one second, so 2500 ms is split into 2 s and 500000000 ns.
    timespec duration { time_t(ms / 1000), long(ms % 1000) * 1000000 };
    // A signal can end nanosleep early; it then stores the time left in duration, and the loop
    // sleeps for the rest. No messages are handled meanwhile.
    while (nanosleep(&duration, &duration) != 0) { }
}
