// Message boxes, beeps, the cursor and its display counter, icons, system metrics and Sleep.
#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <memory>
#include <time.h>

#include "platform/desktop_session.h"
#include "platform/resource_table.h"
#include "platform/testing.h"
#include "platform/win32_window.h"
#include "platform/window_records.h"

namespace {

MessageBoxHook messageBoxHook;
BeepHook beepHook;
int beeps = 0;
int cursorCounter = 0;
bool cursorHidden = false;

struct IconRecord {
    QIcon icon;
};

HandleTable<IconRecord>& iconTable()
{
    static HandleTable<IconRecord> table(0x50000, false);
    return table;
}

constexpr uintptr_t arrowCursor = 0x60000 + 32512;

QMessageBox::Icon iconOfType(UINT type)
{
    switch (type & 0xF0) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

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
    if (messageBoxHook)
        return messageBoxHook(owner, text ? text : "", caption ? caption : "", type);
    ensurePlatformApplication();
    QString body = QString::fromLatin1(text ? text : "");
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // No Qt parent: the owner may be destroyed by a message dispatched while the box is open; the
    // box is application modal all the same.
    QMessageBox box(iconOfType(type), QString::fromLatin1(caption ? caption : "Error"), body,
        QMessageBox::NoButton);
    box.setTextFormat(Qt::PlainText);
    struct Choice {
        QMessageBox::StandardButton button;
        int result;
    };
    std::vector<Choice> choices;
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        choices = { { QMessageBox::Ok, IDOK }, { QMessageBox::Cancel, IDCANCEL } };
        break;
    case MB_YESNO:
        choices = { { QMessageBox::Yes, IDYES }, { QMessageBox::No, IDNO } };
        break;
    default:
        choices = { { QMessageBox::Ok, IDOK } };
        break;
    }
    for (const Choice& choice : choices)
        box.addButton(choice.button);
    box.setEscapeButton(choices.back().button);
    ModalScope modal;
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const Choice& choice : choices) {
        if (clicked && box.standardButton(clicked) == choice.button)
            return choice.result;
    }
    return choices.back().result;
}

BOOL MessageBeep(UINT type)
{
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
    if (!IS_INTRESOURCE(name))
        return nullptr;
    const ResourceEntry* entry = findResource(ResourceType::icon, int(uintptr_t(name)));
    if (!entry || !entry->data || entry->size > 0x7FFFFFFF)
        return nullptr;
    auto record = std::make_unique<IconRecord>();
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
    timespec duration { time_t(ms / 1000), long(ms % 1000) * 1000000 };
    while (nanosleep(&duration, &duration) != 0) { }
}
