// PropertySheetA over a QDialog with a QTabWidget and the OK, Cancel and Apply buttons. Pages are
// built from their dialog templates the first time their tab is shown, and told about page changes
// and the buttons through WM_NOTIFY as the common controls sheet tells them.
#include "platform/property_sheet.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/dialog_internal.h"
#include "platform/resource_table.h"
#include "platform/win32_window.h"
#include "platform/window_internal.h"

namespace {

// Runs a modal property sheet: PropertySheetA checks the header, parses the page templates into a
// SheetRecord on its stack, registers the record under a new handle, builds the dialog and blocks
// in exec until OK or Cancel ends it. Tab changes and buttons pass through notifyPage, whose
// result lets a page refuse to be left, applied or cancelled. The PropSheet calls find the same
// record through the sheets map, so they work only while PropertySheetA is running. The page
// vector must be complete before the first page is created, because pointers into it are handed
// out.
constexpr UINT maxSheetPages = 64;

// Reject (Escape, the close button, Cancel) goes through the sheet's cancel protocol first.
class SheetDialog : public QDialog {
public:
    // Must be set for Escape or the close button to have an effect: QDialog routes both to reject,
    // which does nothing here while this is empty.
    std::function<void()> onReject;
    void reject() override
    {
        if (onReject)
            onReject();
    }
    // Calls the base reject directly; going through the override would start pressCancel again
    // instead of ending exec.
    void close() { QDialog::reject(); }
};

// One tab. The PROPSHEETPAGEA is a shallow copy, so its strings and resource pointers stay the
// caller's and must live as long as the sheet.
struct SheetPage {
    PROPSHEETPAGEA page;
    DialogTemplate dialogTemplate;
    // Parent for the page's dialog, made with the tab so that the dialog itself can wait until the
    // tab is first shown.
    QWidget* host = nullptr;
    HWND dialog = nullptr; // once created
    bool changed = false;
};

// State of one open sheet. The button handlers and the sheets map hold its address, so it must not
// move or go away before the dialog is deleted and the map entry erased.
struct SheetRecord {
    HWND handle = nullptr;
    SheetDialog* dialog = nullptr;
    QTabWidget* tabs = nullptr;
    QPushButton* apply = nullptr;
    std::vector<SheetPage> pages;
    // Page last activated, -1 before the first. It can differ from the tab bar's index while
    // tabChanged is deciding whether the old page may be left.
    int current = -1;
    bool switching = false;
    // Stays set once a changed page has been applied, so Apply followed by Cancel still makes
    // PropertySheetA return 1.
    bool appliedChange = false;
};

PropertySheetHook sheetHook;
// Sheet handles lie in a range of their own; they are never reused.
uintptr_t nextSheetHandle = 0xE00000;
std::map<uintptr_t, SheetRecord*> sheets;

SheetRecord* findSheet(HWND sheet)
{
    auto it = sheets.find(valueOfHwnd(sheet));
    return it == sheets.end() ? nullptr : it->second;
}

// Accepts either handle: when the sheet handle is not that of an open sheet, the sheet that holds
// the page is used.
SheetRecord* sheetOf(HWND sheet, HWND page)
{
    if (SheetRecord* record = findSheet(sheet))
        return record;
    return findSheet(propertySheetOfPage(page));
}

bool loadTemplate(const PROPSHEETPAGEA& page, DialogTemplate& result)
{
    if (page.dwFlags & PSP_DLGINDIRECT) {
        if (!page.pResource)
            return false;
        size_t length = strnlen(page.pResource, maxDialogTemplateBytes + 1);
        return parseDialogTemplate(
            reinterpret_cast<const unsigned char*>(page.pResource), length, result);
    }
    // Templates are looked up by integer id only; a page that names its template by string fails
    // here, and with it the whole sheet.
    if (!IS_INTRESOURCE(page.pszTemplate))
        return false;
    const ResourceEntry* entry
        = findResource(ResourceType::dialog, int(uintptr_t(page.pszTemplate)));
    return entry && parseDialogTemplate(entry->data, entry->size, result);
}

QIcon iconOfResource(LPCSTR name)
{
    if (!name || !IS_INTRESOURCE(name))
        return QIcon();
    const ResourceEntry* entry = findResource(ResourceType::icon, int(uintptr_t(name)));
    QImage image;
    // The size is checked before the cast to int, which could otherwise turn negative. Any failure
    // gives a null icon, and the sheet opens without it.
    if (!entry || !entry->data || entry->size > 0x7FFFFFFF
        || !image.loadFromData(entry->data, int(entry->size), "ICO"))
        return QIcon();
    return QIcon(QPixmap::fromImage(image));
}

// Sends a sheet notification; the page answers through DWL_MSGRESULT when it handles it.
LONG_PTR notifyPage(SheetRecord& sheet, SheetPage& page, UINT code, LPARAM lParam)
{
    // A page whose tab was never shown has no dialog to ask. Returning 0 counts as consent, so
    // callers can loop over all pages.
    if (!page.dialog)
        return 0;
    PSHNOTIFY notify {};
    notify.hdr.hwndFrom = sheet.handle;
    notify.hdr.idFrom = 0;
    notify.hdr.code = code;
    notify.lParam = lParam;
    // Cleared first, so that a page which handles the message without setting a result answers 0
    // rather than repeating its answer to an earlier notification.
    SetWindowLongA(page.dialog, DWL_MSGRESULT, 0);
    INT_PTR handled = sendDialogMessage(page.dialog, WM_NOTIFY, 0, LPARAM(&notify));
    return handled ? dialogMessageResult(page.dialog) : 0;
}

void createPage(SheetRecord& sheet, int index)
{
    SheetPage& page = sheet.pages[size_t(index)];
    if (page.dialog)
        return;
    // The dialog gets the address of the stored page as its creation parameter, so sheet.pages
    // must not grow or be reordered from here on.
    page.dialog
        = createDialog(page.host, page.dialogTemplate, page.page.pfnDlgProc, LPARAM(&page.page));
}

void showPage(SheetRecord& sheet, int index)
{
    createPage(sheet, index);
    sheet.current = index;
    notifyPage(sheet, sheet.pages[size_t(index)], PSN_SETACTIVE, 0);
}

// The tab bar has already switched; a page that refuses to be left is shown again.
void tabChanged(SheetRecord& sheet, int index)
{
    if (sheet.switching || index < 0 || index == sheet.current)
        return;
    if (sheet.current >= 0
        && notifyPage(sheet, sheet.pages[size_t(sheet.current)], PSN_KILLACTIVE, 0) != 0) {
        // Switching back emits currentChanged again; the flag makes that nested call return at
        // once, so no page is notified for a move that did not happen.
        sheet.switching = true;
        sheet.tabs->setCurrentIndex(sheet.current);
        sheet.switching = false;
        return;
    }
    showPage(sheet, index);
}

// PSN_APPLY to every created page; false when one of them keeps the sheet open.
bool applyPages(SheetRecord& sheet, bool closing)
{
    // The current page is asked first, and its refusal stops everything before any page has
    // received PSN_APPLY.
    if (sheet.current >= 0
        && notifyPage(sheet, sheet.pages[size_t(sheet.current)], PSN_KILLACTIVE, 0) != 0)
        return false;
    for (size_t i = 0; i < sheet.pages.size(); ++i) {
        LONG_PTR result = notifyPage(sheet, sheet.pages[i], PSN_APPLY, closing ? TRUE : FALSE);
        if (result == PSNRET_INVALID_NOCHANGEPAGE) {
            sheet.tabs->setCurrentIndex(int(i));
            return false;
        }
        if (result == PSNRET_INVALID)
            return false;
    }
    // Reached only when no page refused. After a refusal the changed marks and the Apply button
    // stay as they were, even for pages that had already accepted, so the next attempt covers them
    // again.
    for (SheetPage& page : sheet.pages) {
        if (page.changed)
            sheet.appliedChange = true;
        page.changed = false;
    }
    sheet.apply->setEnabled(false);
    return true;
}

void pressOk(SheetRecord& sheet)
{
    if (applyPages(sheet, true))
        sheet.dialog->accept();
}

void pressCancel(SheetRecord& sheet)
{
    // Only the current page can veto the cancel; after that every created page gets PSN_RESET,
    // whose result is ignored.
    if (sheet.current >= 0
        && notifyPage(sheet, sheet.pages[size_t(sheet.current)], PSN_QUERYCANCEL, 0) != 0)
        return;
    for (SheetPage& page : sheet.pages)
        notifyPage(sheet, page, PSN_RESET, 0);
    sheet.dialog->close();
}

QPushButton* addSheetButton(QHBoxLayout* row, const char* text, const char* name, QSize size)
{
    auto* button = new QPushButton(QString::fromLatin1(text));
    button->setObjectName(QString::fromLatin1(name));
    // The given size is a minimum: a label that needs more room in the current font or style
    // widens the button.
    button->setFixedSize(size.expandedTo(button->sizeHint()));
    row->addWidget(button);
    return button;
}

// Builds the dialog, its tabs and buttons; the pages' dialogs come later.
void buildSheet(SheetRecord& sheet, LPCPROPSHEETHEADERA header)
{
    auto* dialog = new SheetDialog;
    sheet.dialog = dialog;
    dialog->setObjectName(QStringLiteral("propertySheet"));
    QString caption = QString::fromLocal8Bit(header->pszCaption ? header->pszCaption : "");
    if (header->dwFlags & PSH_PROPTITLE)
        caption = QStringLiteral("Properties for ") + caption;
    dialog->setWindowTitle(caption);
    if (header->dwFlags & PSH_USEICONID) {
        QIcon icon = iconOfResource(header->pszIcon);
        if (!icon.isNull())
            dialog->setWindowIcon(icon);
    }
    // The first page's font serves the whole sheet and is also the measure for converting every
    // page's dialog units to pixels.
    QFont font = dialogFont(sheet.pages[0].dialogTemplate);
    dialog->setFont(font);

    sheet.tabs = new QTabWidget;
    sheet.tabs->setObjectName(QStringLiteral("propertySheetTabs"));
    QSize area;
    for (SheetPage& page : sheet.pages) {
        // Width and height grow separately: pages of 300 by 200 and 250 by 240 pixels give 300 by
        // 240. Sizing all tabs from the templates up front keeps the sheet from changing size when
        // a page is created later.
        area = area.expandedTo(
            dialogUnitsToPixels(font, page.dialogTemplate.width, page.dialogTemplate.height));
    }
    for (size_t i = 0; i < sheet.pages.size(); ++i) {
        SheetPage& page = sheet.pages[i];
        auto* container = new QWidget;
        container->setMinimumSize(area);
        page.host = new QWidget(container);
        QString title = (page.page.dwFlags & PSP_USETITLE) && page.page.pszTitle
            ? QString::fromLocal8Bit(page.page.pszTitle)
            : QStringLiteral("Page %1").arg(i + 1);
        QIcon icon;
        if (page.page.dwFlags & PSP_USEICONID)
            icon = iconOfResource(page.page.pszIcon);
        sheet.tabs->addTab(container, icon, title);
    }

    QSize buttonSize = dialogUnitsToPixels(font, 50, 14);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* ok = addSheetButton(row, "OK", "propertySheetOk", buttonSize);
    QPushButton* cancel = addSheetButton(row, "Cancel", "propertySheetCancel", buttonSize);
    sheet.apply = addSheetButton(row, "&Apply", "propertySheetApply", buttonSize);
    sheet.apply->setEnabled(false);
    sheet.apply->setVisible(!(header->dwFlags & PSH_NOAPPLYNOW));
    ok->setDefault(true);
    // With auto-default on, a focused Cancel or Apply would take over the Enter key; turning it
    // off leaves Enter to OK.
    for (QPushButton* button : { ok, cancel, sheet.apply })
        button->setAutoDefault(false);
    ok->setDefault(true);

    auto* layout = new QVBoxLayout(dialog);
    QSize margin = dialogUnitsToPixels(font, 4, 4);
    layout->setContentsMargins(margin.width(), margin.height(), margin.width(), margin.height());
    layout->setSpacing(margin.height());
    layout->addWidget(sheet.tabs);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SheetRecord* record = &sheet;
    QObject::connect(ok, &QPushButton::clicked, [record] { pressOk(*record); });
    QObject::connect(cancel, &QPushButton::clicked, [record] { pressCancel(*record); });
    QObject::connect(sheet.apply, &QPushButton::clicked, [record] { applyPages(*record, false); });
    dialog->onReject = [record] { pressCancel(*record); };
}

// Centred over the owner window, or on the screen, and kept on the screen.
void placeSheet(SheetRecord& sheet, HWND owner)
{
    // The layout has to settle the size before it can be used for centring.
    sheet.dialog->adjustSize();
    QSize size = sheet.dialog->size();
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect bounds = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    QPoint centre = bounds.center();
    RECT ownerRect;
    if (owner && IsWindow(owner) && GetWindowRect(owner, &ownerRect))
        centre = QPoint(
            (ownerRect.left + ownerRect.right) / 2, (ownerRect.top + ownerRect.bottom) / 2);
    // The right edge is limited first and the left edge last, so a sheet wider than the screen
    // starts at its left. On a 640 pixel screen right() is 639: a sheet 300 wide centred on x 600
    // would start at 450 and is moved to 339.
    int x = std::max(
        bounds.left(), std::min(centre.x() - size.width() / 2, bounds.right() - size.width()));
    int y = std::max(
        bounds.top(), std::min(centre.y() - size.height() / 2, bounds.bottom() - size.height()));
    sheet.dialog->move(x, y);
}

int startPageOf(LPCPROPSHEETHEADERA header, const SheetRecord& sheet)
{
    // The title must match exactly, including case, and only pages that set their own title are
    // compared. No match opens the first page, as does an index out of range below.
    if (header->dwFlags & PSH_USEPSTARTPAGE) {
        for (size_t i = 0; i < sheet.pages.size(); ++i) {
            const PROPSHEETPAGEA& page = sheet.pages[i].page;
            if (header->pStartPage && (page.dwFlags & PSP_USETITLE) && page.pszTitle
                && std::strcmp(page.pszTitle, header->pStartPage) == 0)
                return int(i);
        }
        return 0;
    }
    return header->nStartPage < sheet.pages.size() ? int(header->nStartPage) : 0;
}

} // namespace

INT_PTR PropertySheetA(LPCPROPSHEETHEADERA header)
{
    // Everything that can fail is checked before the handle is registered or a widget made, so
    // returning -1 leaves nothing to undo.
    if (!header || header->dwSize < sizeof(PROPSHEETHEADERA)
        || !(header->dwFlags & PSH_PROPSHEETPAGE) || !header->ppsp || header->nPages == 0
        || header->nPages > maxSheetPages)
        return -1;
    SheetRecord sheet;
    for (UINT i = 0; i < header->nPages; ++i) {
        SheetPage page;
        page.page = header->ppsp[i];
        if (page.page.dwSize < sizeof(PROPSHEETPAGEA) || !page.page.pfnDlgProc
            || !loadTemplate(page.page, page.dialogTemplate))
            return -1;
        sheet.pages.push_back(std::move(page));
    }

    ensurePlatformApplication();
    sheet.handle = hwndFromValue(nextSheetHandle++);
    // Registered before the first page is created, so that its dialog procedure can already use
    // the sheet handle.
    sheets[valueOfHwnd(sheet.handle)] = &sheet;
    // No Qt parent: a message dispatched while the sheet is open may destroy the owner window.
    buildSheet(sheet, header);
    int start = startPageOf(header, sheet);
    sheet.tabs->setCurrentIndex(start);
    // Called directly because currentChanged is connected only afterwards, and it would not fire
    // anyway when the start page is tab 0, which is already current.
    showPage(sheet, start);
    SheetRecord* record = &sheet;
    QObject::connect(sheet.tabs, &QTabWidget::currentChanged,
        [record](int index) { tabChanged(*record, index); });
    placeSheet(sheet, header->hwndParent);
    if (sheetHook) {
        PropertySheetHook hook = sheetHook;
        HWND handle = sheet.handle;
        // The zero timer fires once exec runs the event loop, so the hook finds the sheet open.
        // The hook is copied, so replacing sheetHook meanwhile does not affect this call.
        QTimer::singleShot(0, sheet.dialog, [hook, handle] { hook(handle); });
    }
    {
        ModalScope modal;
        sheet.dialog->exec();
    }

    // Pages go while the sheet is still registered and their host widgets exist, so a page
    // procedure can still reach the sheet during its destruction. Only then are the map entry and
    // the dialog removed.
    for (SheetPage& page : sheet.pages) {
        if (page.dialog)
            destroyDialog(page.dialog);
        page.dialog = nullptr;
    }
    sheets.erase(valueOfHwnd(sheet.handle));
    delete sheet.dialog;
    return sheet.appliedChange ? 1 : 0;
}

void PropSheet_Changed(HWND sheet, HWND page)
{
    SheetRecord* record = sheetOf(sheet, page);
    if (!record)
        return;
    for (SheetPage& entry : record->pages) {
        if (entry.dialog == page) {
            entry.changed = true;
            record->apply->setEnabled(true);
        }
    }
}

void PropSheet_UnChanged(HWND sheet, HWND page)
{
    SheetRecord* record = sheetOf(sheet, page);
    if (!record)
        return;
    bool anyChanged = false;
    for (SheetPage& entry : record->pages) {
        if (entry.dialog == page)
            entry.changed = false;
        anyChanged = anyChanged || entry.changed;
    }
    // Apply stays enabled while any other page still has unapplied changes.
    record->apply->setEnabled(anyChanged);
}

BOOL PropSheet_SetCurSel(HWND sheet, HWND page, int index)
{
    SheetRecord* record = findSheet(sheet);
    if (!record)
        return FALSE;
    // A page handle found in the sheet takes precedence over index. A page not created yet has no
    // handle and can be chosen only by index.
    if (page) {
        for (size_t i = 0; i < record->pages.size(); ++i) {
            if (record->pages[i].dialog == page)
                index = int(i);
        }
    }
    if (index < 0 || size_t(index) >= record->pages.size())
        return FALSE;
    record->tabs->setCurrentIndex(index);
    // setCurrentIndex runs tabChanged before it returns, so current already shows whether the old
    // page agreed; a refusal gives FALSE.
    return record->current == index;
}

HWND PropSheet_GetCurrentPageHwnd(HWND sheet)
{
    SheetRecord* record = findSheet(sheet);
    if (!record || record->current < 0)
        return nullptr;
    return record->pages[size_t(record->current)].dialog;
}

void PropSheet_PressButton(HWND sheet, int button)
{
    SheetRecord* record = findSheet(sheet);
    if (!record)
        return;
    switch (button) {
    case PSBTN_OK:
        pressOk(*record);
        break;
    case PSBTN_CANCEL:
        pressCancel(*record);
        break;
    case PSBTN_APPLYNOW:
        // Ignored while Apply is disabled, as a click would be, so pages get no PSN_APPLY when
        // nothing is marked changed.
        if (record->apply->isEnabled())
            applyPages(*record, false);
        break;
    default:
        break;
    }
}

HWND propertySheetOfPage(HWND page)
{
    // Pages not created yet hold a null dialog, so without this check a null handle would match
    // one of them.
    if (!page)
        return nullptr;
    for (const auto& [handle, record] : sheets) {
        for (const SheetPage& entry : record->pages) {
            if (entry.dialog == page)
                return record->handle;
        }
    }
    return nullptr;
}

// The hook stays in place for every later sheet until it is replaced; an empty one turns it off.
void setPropertySheetHookForTesting(PropertySheetHook hook)
{
    sheetHook = std::move(hook);
}
