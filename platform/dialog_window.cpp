// Dialogs over Qt widgets: one record per dialog and per control behind a small integer handle,
// the widgets built from a template at their dialog-unit positions, and the Win32 dialog calls.
// Button clicks and edit changes reach the dialog procedure as WM_COMMAND, synchronously.
#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "platform/dialog_internal.h"
#include "platform/window_internal.h"

namespace {

// A group box as Win32 draws it: an etched frame whose top line runs through the middle of the
// title, so that the template's positions put the controls inside it as intended.
class EtchedGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QFontMetrics metrics(font());
        // drawRect covers one pixel more than the rectangle's width and height, hence the -1 at
        // the right and bottom. With a font 16 pixels high the frame's top is at 8, the middle of
        // the title's 0..16 band.
        QRect frame = rect().adjusted(0, metrics.height() / 2, -1, -1);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(frame.adjusted(1, 1, 0, 0));
        painter.setPen(palette().color(QPalette::Mid));
        // Drawn after the light outline, which lies one pixel further right and down, so that the
        // darker colour wins where the two cross; the pair gives the etched look.
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        if (title().isEmpty())
            return;
        int indent = metrics.averageCharWidth();
        QRect titleRect(indent, 0, metrics.horizontalAdvance(title()) + 4, metrics.height());
        // Wipes out the frame's top line behind the title, so it has to come after the frame and
        // before the text. The 4 extra pixels leave two free on each side of the centred title.
        painter.fillRect(titleRect, palette().color(QPalette::Window));
        style()->drawItemText(&painter, titleRect, Qt::AlignCenter | Qt::TextShowMnemonic,
            palette(), isEnabled(), title(), QPalette::WindowText);
    }
};

// One type serves dialogs and controls, so that a single map resolves both sorts of handle. A
// record owns neither its widget nor its button groups; those belong to the Qt parent.
struct DialogRecord {
    HWND handle = nullptr;
    HWND dialog = nullptr; // the dialog itself for a dialog, the owning dialog for a control
    bool isControl = false;
    int id = -1;
    DialogItemKind kind = DialogItemKind::label;
    DWORD style = 0;
    // Turns null by itself when Qt deletes the widget. A record can outlive its widget, so it has
    // to be tested before use.
    QPointer<QWidget> widget;
    // Dialogs only.
    DLGPROC procedure = nullptr;
    // Written through SetWindowLongA with DWL_MSGRESULT and read back by dialogMessageResult;
    // sending a message does not reset it.
    LONG_PTR messageResult = 0;
    LONG user = 0;
    QFont font;
    // In template order, which findControl and attachLabelBuddies rely on.
    std::vector<HWND> controls;
    std::vector<QButtonGroup*> radioGroups;
    // Radio buttons only: the exclusive group they belong to.
    QButtonGroup* radioGroup = nullptr;
};

// Handles of dialogs and controls lie above those of windows and GDI objects and are never reused
// while the program runs, so a stale handle stays invalid.
constexpr uintptr_t firstDialogHandle = 0x70000;
uintptr_t nextDialogHandle = firstDialogHandle;
// The records are held by pointer, so a DialogRecord* or reference stays good while others are
// added. It ends when destroyDialog erases the record.
std::map<uintptr_t, std::unique_ptr<DialogRecord>> records;

// Gives nullptr for an unknown or stale handle. Code that runs a dialog procedure must look the
// record up again afterwards, because the procedure may have destroyed the dialog.
DialogRecord* findRecord(HWND window)
{
    auto it = records.find(valueOfHandle(window));
    return it == records.end() ? nullptr : it->second.get();
}

// A control's handle is refused here, so the calls that take a dialog fail when they are given a
// control.
DialogRecord* findDialog(HWND window)
{
    DialogRecord* record = findRecord(window);
    return record && !record->isControl ? record : nullptr;
}

// Searches in template order, so the first of several controls with the same id wins. Asking for
// -1 finds the first control that has no id.
DialogRecord* findControl(HWND dialog, int id)
{
    DialogRecord* owner = findDialog(dialog);
    if (!owner)
        return nullptr;
    for (HWND handle : owner->controls) {
        DialogRecord* control = findRecord(handle);
        if (control && control->id == id)
            return control;
    }
    return nullptr;
}

// Assigns the handle and takes ownership. A control must arrive with its dialog field already set;
// a dialog becomes its own owner here.
HWND addRecord(std::unique_ptr<DialogRecord> record)
{
    HWND handle = hwndFromValue(nextDialogHandle++);
    record->handle = handle;
    if (!record->isControl)
        record->dialog = handle;
    records[valueOfHwnd(handle)] = std::move(record);
    return handle;
}

// Win32 texts use CR LF; Qt's text widgets use LF.
QString qtTextOf(const char* text, bool multiLine)
{
    QString value = QString::fromLocal8Bit(text ? text : "");
    if (multiLine)
        value.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return value;
}

// The widget's class decides where the text comes from; a deleted widget gives an empty text. Each
// line end of a multi-line edit grows to two bytes, so "a", line end, "b" comes back as 4 bytes.
QByteArray win32TextOf(const DialogRecord& control)
{
    QWidget* widget = control.widget;
    QString text;
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        text = line->text();
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
        text = box->toPlainText();
        text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        text = button->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        text = group->title();
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        text = label->text();
    }
    return text.toLocal8Bit();
}

// Changing an edit's text fires textChanged, so the dialog procedure gets EN_CHANGE before this
// returns. A procedure that sets the same edit while handling EN_CHANGE is therefore entered
// again.
void setWin32Text(DialogRecord& control, const char* text)
{
    QWidget* widget = control.widget;
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setText(qtTextOf(text, false));
        line->setCursorPosition(0); // a Win32 edit shows the start of a text it is given
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
        box->setPlainText(qtTextOf(text, true));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(qtTextOf(text, false));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(qtTextOf(text, false));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(qtTextOf(text, false));
    }
}

// Copies at most maxCount - 1 bytes and a zero, as the Win32 text calls do.
UINT copyText(const QByteArray& text, LPSTR buffer, int maxCount)
{
    // Also keeps maxCount - 1 from going negative and turning into a huge size_t below.
    if (!buffer || maxCount <= 0)
        return 0;
    // With maxCount 5, "abcdef" gives the 4 bytes "abcd", then the zero, and 4 is returned.
    size_t length = std::min(size_t(text.size()), size_t(maxCount - 1));
    std::memcpy(buffer, text.constData(), length);
    buffer[length] = 0;
    return UINT(length);
}

// True only for the kinds that hold a check state; push buttons are not among them, so the check
// calls leave them alone.
bool isButtonKind(DialogItemKind kind)
{
    return kind == DialogItemKind::checkBox || kind == DialogItemKind::radioButton;
}

// An exclusive group refuses to uncheck its checked button; Win32 lets a dialog do it.
void setButtonCheck(DialogRecord& control, bool checked)
{
    auto* button = qobject_cast<QAbstractButton*>(control.widget.data());
    if (!button || !isButtonKind(control.kind))
        return;
    if (control.radioGroup && !checked) {
        // Exclusivity is lifted just for this one change, which can leave the group with no button
        // checked. In the other direction the group itself unchecks the previous button. Neither
        // way emits clicked, so no WM_COMMAND results.
        control.radioGroup->setExclusive(false);
        button->setChecked(false);
        control.radioGroup->setExclusive(true);
    } else {
        button->setChecked(checked);
    }
}

// Packs the id into the low word and the code into the high word of wParam. destroyDialog leaves
// the widgets alone, so a signal may still come from one whose dialog is gone; it is dropped here.
void sendCommand(HWND dialog, int id, WORD code, HWND control)
{
    if (findDialog(dialog))
        sendDialogMessage(dialog, WM_COMMAND, MAKEWPARAM(id, code), LPARAM(valueOfHwnd(control)));
}

// Position and size are rounded separately. With base units of 6 by 13, the item 141 8 32 13 lands
// at 212, 13 and measures 48 by 21 pixels.
QRect pixelRect(const QFont& font, const DialogItem& item)
{
    QSize origin = dialogUnitsToPixels(font, item.x, item.y);
    QSize size = dialogUnitsToPixels(font, item.width, item.height);
    return QRect(QPoint(origin.width(), origin.height()), size);
}

// Buttons and texts keep their place but are never cut: a text wider than its rectangle in our font
// grows to the right, a control taller than its rectangle grows around its middle.
QRect fittedRect(QWidget* widget, QRect rect, DialogItemKind kind)
{
    // Push buttons, edits and group boxes keep exactly the template's rectangle.
    if (kind != DialogItemKind::checkBox && kind != DialogItemKind::radioButton
        && kind != DialogItemKind::label)
        return rect;
    QSize hint = widget->sizeHint();
    if (hint.width() > rect.width())
        rect.setWidth(hint.width());
    if (hint.height() > rect.height()) {
        // The odd pixel goes to the bottom: a rectangle 10 high at 20 with a hint of 17 grows by
        // 7, 3 up and 4 down, and ends 17 high at 17.
        int grow = hint.height() - rect.height();
        rect.adjust(0, -grow / 2, 0, grow - grow / 2);
    }
    return rect;
}

// ES_MULTILINE chooses between two widget classes, and later code tells them apart by class. The
// font matters only for the tab stops: at a base width of 6, 32 units make 48 pixels.
QWidget* makeEdit(const DialogItem& item, QWidget* host, const QFont& font)
{
    if (item.style & ES_MULTILINE) {
        auto* box = new QPlainTextEdit(host);
        box->setReadOnly(item.style & ES_READONLY);
        // A horizontal scroll bar and wrapping exclude each other: with WS_HSCROLL long lines run
        // on, without it they wrap at the widget's width.
        box->setLineWrapMode(
            (item.style & WS_HSCROLL) ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        box->setHorizontalScrollBarPolicy(
            (item.style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(
            (item.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        if (!(item.style & WS_BORDER))
            box->setFrameShape(QFrame::NoFrame);
        // Tab stops every 32 dialog units, as in a Win32 edit control.
        box->setTabStopDistance(dialogUnitsToPixels(font, 32, 0).width());
        return box;
    }
    auto* line = new QLineEdit(host);
    line->setReadOnly(item.style & ES_READONLY);
    line->setFrame(item.style & WS_BORDER);
    line->setMaxLength(30000); // the Win32 default limit
    return line;
}

// The host becomes the Qt parent and so owns the widget. Each enumerator returns from the switch;
// an edit ignores the item's text and starts empty.
QWidget* makeWidget(const DialogItem& item, QWidget* host, const QFont& font)
{
    QString text = QString::fromLocal8Bit(item.text.c_str());
    switch (item.kind) {
    case DialogItemKind::button: {
        auto* button = new QPushButton(text, host);
        // The button type is a number in the low four bits, not a set of flags: BS_AUTORADIOBUTTON
        // (9) also has the bit of BS_DEFPUSHBUTTON (1) set, so the whole field is compared.
        button->setDefault((item.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        return button;
    }
    case DialogItemKind::checkBox:
        return new QCheckBox(text, host);
    case DialogItemKind::radioButton: {
        auto* radio = new QRadioButton(text, host);
        // With Qt's automatic exclusivity, the radio buttons under the host would act as one
        // group.
        radio->setAutoExclusive(false); // groups follow WS_GROUP, see createDialog
        return radio;
    }
    case DialogItemKind::groupBox:
        return new EtchedGroupBox(text, host);
    case DialogItemKind::label: {
        auto* label = new QLabel(text, host);
        // Keeps Qt from detecting markup in a text and rendering it as rich text.
        label->setTextFormat(Qt::PlainText);
        return label;
    }
    case DialogItemKind::edit:
        return makeEdit(item, host, font);
    }
    return nullptr;
}

// Needs the handle, so it runs after addRecord. The lambdas copy handles and the id instead of
// keeping the record, which may be erased before the widget goes. clicked comes from the user or
// click(), not from setChecked, whereas textChanged also fires when the program sets the text.
void connectNotifications(DialogRecord& control)
{
    HWND dialog = control.dialog;
    HWND handle = control.handle;
    int id = control.id;
    if (auto* button = qobject_cast<QAbstractButton*>(control.widget.data())) {
        QObject::connect(button, &QAbstractButton::clicked,
            [dialog, id, handle] { sendCommand(dialog, id, BN_CLICKED, handle); });
    } else if (auto* line = qobject_cast<QLineEdit*>(control.widget.data())) {
        QObject::connect(line, &QLineEdit::textChanged,
            [dialog, id, handle] { sendCommand(dialog, id, EN_CHANGE, handle); });
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(control.widget.data())) {
        QObject::connect(box, &QPlainTextEdit::textChanged,
            [dialog, id, handle] { sendCommand(dialog, id, EN_CHANGE, handle); });
    }
}

// A static text's "&" marks the key that moves the focus to the next control that takes it, as in
// a Win32 dialog; Qt needs that control as the label's buddy to show and honour the mark.
void attachLabelBuddies(const DialogRecord& dialog)
{
    // Runs once all controls exist, since a buddy stands later in the list than its label.
    // Controls without WS_TABSTOP in between are passed over; a label with no tab stop after it
    // gets no buddy.
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        DialogRecord* label = findRecord(dialog.controls[i]);
        if (!label || label->kind != DialogItemKind::label)
            continue;
        for (size_t j = i + 1; j < dialog.controls.size(); ++j) {
            DialogRecord* next = findRecord(dialog.controls[j]);
            if (next && (next->style & WS_TABSTOP)) {
                qobject_cast<QLabel*>(label->widget.data())->setBuddy(next->widget);
                break;
            }
        }
    }
}

} // namespace

QFont dialogFont(const DialogTemplate& dialogTemplate)
{
    QFont font(QString::fromLocal8Bit(dialogTemplate.fontName.c_str()));
    font.setPointSize(dialogTemplate.pointSize);
    return font;
}

QSize dialogUnitsToPixels(const QFont& font, int width, int height)
{
    // The base units of the font as Win32 measures them: the mean width of the letters, rounded,
    // and the height; a dialog unit is a quarter of the first and an eighth of the second.
    QFontMetrics metrics(font);
    // If the 52 letters are 312 pixels wide, 312 / 26 is 12 and (12 + 1) / 2 gives 6; at 338
    // pixels it is 13, which rounds up to 7.
    int baseX = (metrics.horizontalAdvance(
                     QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
                        / 26
                    + 1)
        / 2;
    int baseY = metrics.height();
    // Adding half the divisor rounds to the nearest pixel: 50 units at a base width of 7 are 87.5
    // and give 88.
    return QSize((width * baseX + 2) / 4, (height * baseY + 4) / 8);
}

// The dialog is registered first, because each control needs its handle as owner. The widgets,
// groups and buddies follow, and the dialog procedure hears of the dialog last.
HWND createDialog(
    QWidget* host, const DialogTemplate& dialogTemplate, DLGPROC procedure, LPARAM initParam)
{
    auto record = std::make_unique<DialogRecord>();
    record->procedure = procedure;
    record->widget = host;
    record->font = dialogFont(dialogTemplate);
    host->setObjectName(QStringLiteral("dialogPage"));
    // Set before any control is made: the children inherit this font, and fittedRect measures
    // their size hints in it.
    host->setFont(record->font);
    host->setFixedSize(
        dialogUnitsToPixels(record->font, dialogTemplate.width, dialogTemplate.height));
    // Moving the unique_ptr into the map does not move the record itself, so this reference stays
    // valid through the loop.
    DialogRecord& dialog = *record;
    HWND handle = addRecord(std::move(record));

    // Radio buttons form exclusive groups from one WS_GROUP item to the next, as Win32 groups them.
    QButtonGroup* group = nullptr;
    for (const DialogItem& item : dialogTemplate.items) {
        auto control = std::make_unique<DialogRecord>();
        control->isControl = true;
        control->dialog = handle;
        control->id = item.id;
        control->kind = item.kind;
        control->style = item.style;
        QWidget* widget = makeWidget(item, host, dialog.font);
        control->widget = widget;
        if (item.id >= 0)
            widget->setObjectName(QStringLiteral("dlgItem%1").arg(item.id));
        widget->setGeometry(fittedRect(widget, pixelRect(dialog.font, item), item.kind));
        widget->setEnabled(!(item.style & WS_DISABLED));
        widget->setVisible(item.style & WS_VISIBLE);
        // Without WS_TABSTOP a control is left out of the Tab order; a radio button can still take
        // the focus by a click.
        if (!(item.style & WS_TABSTOP))
            widget->setFocusPolicy(
                item.kind == DialogItemKind::radioButton ? Qt::ClickFocus : Qt::NoFocus);
        // Puts the frame below its siblings, so that it neither covers the controls inside it nor
        // takes their clicks.
        if (item.kind == DialogItemKind::groupBox)
            widget->lower();
        // An item of any kind with WS_GROUP ends the running group. This comes before the radio
        // button test, so a button that carries the style opens the new group itself: A
        // (WS_GROUP), B, C (WS_GROUP), D form A B and C D.
        if (item.style & WS_GROUP)
            group = nullptr;
        if (item.kind == DialogItemKind::radioButton) {
            if (!group) {
                group = new QButtonGroup(host);
                group->setExclusive(true);
                dialog.radioGroups.push_back(group);
            }
            group->addButton(qobject_cast<QAbstractButton*>(widget));
            control->radioGroup = group;
        }
        DialogRecord& added = *control;
        dialog.controls.push_back(addRecord(std::move(control)));
        connectNotifications(added);
    }
    attachLabelBuddies(dialog);
    // Sent last so that the procedure can already reach every control. Its return value is not
    // used.
    sendDialogMessage(handle, WM_INITDIALOG, 0, initParam);
    return handle;
}

void destroyDialog(HWND dialog)
{
    DialogRecord* record = findDialog(dialog);
    if (!record)
        return;
    // Sent while the records still exist, so the procedure can read its controls one last time.
    sendDialogMessage(dialog, WM_DESTROY, 0, 0);
    // The procedure may itself have destroyed the dialog, which would leave the earlier pointer
    // dangling.
    record = findDialog(dialog);
    if (!record)
        return;
    // The controls go first, because the list being walked lives in the dialog's own record.
    for (HWND control : record->controls)
        records.erase(valueOfHwnd(control));
    records.erase(valueOfHwnd(dialog));
}

// Calls the procedure directly, with no queue. The record is not touched after the call, so the
// procedure may destroy its dialog. A result of 0 can also mean that there is no such dialog or no
// procedure.
INT_PTR sendDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogRecord* record = findDialog(dialog);
    if (!record || !record->procedure)
        return 0;
    return record->procedure(dialog, message, wParam, lParam);
}

LONG_PTR dialogMessageResult(HWND dialog)
{
    DialogRecord* record = findDialog(dialog);
    return record ? record->messageResult : 0;
}

bool isDialog(HWND window)
{
    return findDialog(window) != nullptr;
}

QWidget* widgetOfDialogWindow(HWND window)
{
    DialogRecord* record = findRecord(window);
    return record ? record->widget.data() : nullptr;
}

HWND GetDlgItem(HWND dialog, int id)
{
    DialogRecord* control = findControl(dialog, id);
    return control ? control->handle : nullptr;
}

int GetDlgCtrlID(HWND control)
{
    DialogRecord* record = findRecord(control);
    return record && record->isControl ? record->id : 0;
}

BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text)
{
    DialogRecord* control = findControl(dialog, id);
    if (!control || !control->widget)
        return FALSE;
    setWin32Text(*control, text);
    return TRUE;
}

UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int maxCount)
{
    DialogRecord* control = findControl(dialog, id);
    if (!control || !control->widget) {
        // Leaves an empty, terminated text in the buffer even on failure; GetDlgItemInt relies on
        // this when it reads its uninitialised array.
        copyText(QByteArray(), text, maxCount);
        return 0;
    }
    return copyText(win32TextOf(*control), text, maxCount);
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned)
{
    // Enough for the longest result, "-2147483648", which takes 11 characters and the zero.
    char text[16];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", int(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    return SetDlgItemTextA(dialog, id, text);
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned)
{
    if (translated)
        *translated = FALSE;
    char text[64];
    GetDlgItemTextA(dialog, id, text, sizeof text);
    const char* p = text;
    while (*p == ' ')
        ++p;
    // For an unsigned read the minus is not skipped, so "-5" fails the digit test below.
    bool negative = isSigned && *p == '-';
    if (negative)
        ++p;
    if (*p < '0' || *p > '9')
        return 0;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Checked after each digit, so value never goes far beyond the range of UINT and cannot
        // overflow long long, however many digits follow.
        if (value > (long long)UINT_MAX)
            return 0;
    }
    if (negative)
        value = -value;
    // 3000000000 passes the loop but is too large for a signed read, while -2147483648 still fits.
    if (isSigned && (value < INT_MIN || value > INT_MAX))
        return 0;
    if (translated)
        *translated = TRUE;
    // A negative number travels as its unsigned pattern: -5 returns 4294967291, which the caller
    // converts back to int.
    return UINT(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check)
{
    DialogRecord* control = findControl(dialog, id);
    if (!control || !isButtonKind(control->kind))
        return FALSE;
    setButtonCheck(*control, check == BST_CHECKED);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id)
{
    DialogRecord* control = findControl(dialog, id);
    if (!control || !isButtonKind(control->kind))
        return BST_UNCHECKED;
    auto* button = qobject_cast<QAbstractButton*>(control->widget.data());
    return button && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check)
{
    DialogRecord* owner = findDialog(dialog);
    if (!owner)
        return FALSE;
    // Goes by id range, not by group, and clears check boxes in the range too. For 175, 177 and
    // check 176 it clears 175 and 177, then checks 176. No dialog procedure runs meanwhile, so the
    // list cannot change under the loop.
    for (HWND handle : owner->controls) {
        DialogRecord* control = findRecord(handle);
        if (control && control->id >= first && control->id <= last && control->id != check)
            setButtonCheck(*control, false);
    }
    if (DialogRecord* chosen = findControl(dialog, check))
        setButtonCheck(*chosen, true);
    return TRUE;
}

LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogRecord* control = findControl(dialog, id);
    if (!control || !control->widget)
        return 0;
    QWidget* widget = control->widget;
    switch (message) {
    case BM_GETCHECK:
        return IsDlgButtonChecked(dialog, id);
    case BM_SETCHECK:
        setButtonCheck(*control, wParam == BST_CHECKED);
        return 0;
    // The click sends WM_COMMAND before this call returns, and the procedure may destroy the
    // dialog, so control is not used afterwards. A disabled button ignores it.
    case BM_CLICK:
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            button->click();
        return 0;
    case WM_SETTEXT:
        setWin32Text(*control, reinterpret_cast<const char*>(lParam));
        return TRUE;
    case WM_GETTEXT:
        return copyText(win32TextOf(*control), reinterpret_cast<char*>(lParam), int(wParam));
    // Counts the bytes WM_GETTEXT would deliver, CR LF pairs included, without the zero.
    case WM_GETTEXTLENGTH:
        return win32TextOf(*control).size();
    case EM_SETSEL:
        if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            int start = int(wParam), end = int(lParam);
            if (start < 0) {
                line->deselect();
            } else {
                int length = int(line->text().size());
                // A negative end means the end of the text, so 0, -1 selects everything. In a text
                // of 10 characters, 3, 50 is cut to 3, 10 and selects 7.
                end = end < 0 ? length : std::min(end, length);
                start = std::min(start, length);
                line->setSelection(start, end - start);
            }
        }
        return 0;
    case EM_LIMITTEXT:
        // Both 0 and anything above 30000 mean the default limit that makeEdit sets.
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            line->setMaxLength(wParam == 0 || wParam > 30000 ? 30000 : int(wParam));
        return 0;
    case EM_SETREADONLY:
        if (auto* line = qobject_cast<QLineEdit*>(widget))
            line->setReadOnly(wParam != 0);
        else if (auto* box = qobject_cast<QPlainTextEdit*>(widget))
            box->setReadOnly(wParam != 0);
        return TRUE;
    default:
        return 0;
    }
}

// The result tells whether the window was disabled before, not whether the call worked. Qt also
// reports a control as disabled while its parent is.
BOOL EnableWindow(HWND window, BOOL enable)
{
    DialogRecord* record = findRecord(window);
    if (!record || !record->widget)
        return FALSE;
    bool wasDisabled = !record->widget->isEnabled();
    record->widget->setEnabled(enable);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window)
{
    DialogRecord* record = findRecord(window);
    return record && record->widget && record->widget->isEnabled();
}

// Only the two offsets backed by a field store anything; for others, DWL_DLGPROC included, the
// result is 0.
LONG SetWindowLongA(HWND dialog, int index, LONG value)
{
    DialogRecord* record = findDialog(dialog);
    if (!record)
        return 0;
    LONG previous = 0;
    if (index == DWL_MSGRESULT) {
        previous = LONG(record->messageResult);
        record->messageResult = value;
    } else if (index == DWL_USER) {
        previous = record->user;
        record->user = value;
    }
    return previous;
}

LONG GetWindowLongA(HWND dialog, int index)
{
    DialogRecord* record = findDialog(dialog);
    if (!record)
        return 0;
    if (index == DWL_MSGRESULT)
        return LONG(record->messageResult);
    if (index == DWL_USER)
        return record->user;
    return 0;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect)
{
    DialogRecord* record = findDialog(dialog);
    if (!record || !rect)
        return FALSE;
    // Converts the corners, not the size, so a width may differ by a pixel from a control's: at a
    // base width of 6, left 1 and right 4 give 2 and 6, 4 pixels apart, while a width of 3 units
    // gives 5.
    QSize topLeft = dialogUnitsToPixels(record->font, rect->left, rect->top);
    QSize bottomRight = dialogUnitsToPixels(record->font, rect->right, rect->bottom);
    *rect = { topLeft.width(), topLeft.height(), bottomRight.width(), bottomRight.height() };
    return TRUE;
}
