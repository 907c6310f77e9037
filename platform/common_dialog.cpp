// GetOpenFileNameA over QFileDialog: the Win32 filter pairs become Qt name filters, the chosen
// file comes back as a DOS path.
#include "platform/common_dialog.h"

#include <QFileDialog>
#include <QStringList>

#include <cstring>
#include <string>

#include "platform/dos_path.h"
#include "platform/window_internal.h"

namespace {

// Shows a modal Open dialog through Qt and reports the choice in the caller's OPENFILENAMEA.
// GetOpenFileNameA gets a Linux path either from the installed hook or from a QFileDialog, and
// both routes end in storeResult, which writes the DOS path and the offsets into it. The error
// code is shared state: GetOpenFileNameA clears it on entry and CommDlgExtendedError reads it
// afterwards, so a cancel leaves 0 and a failure leaves a code.
DWORD lastError = 0;
OpenFileDialogHook dialogHook = nullptr;

// "*.mpg;*.avi" → "*.mpg *.MPG *.avi *.AVI": Linux names are case-sensitive, DOS patterns are not.
QString patternsOf(const char* patterns)
{
    QStringList list;
    for (const QString& p : QString::fromLocal8Bit(patterns).split(';', Qt::SkipEmptyParts)) {
        QString pattern = p.trimmed();
        if (pattern.isEmpty())
            continue;
        list << pattern;
        if (pattern != "*.*" && pattern.toUpper() != pattern)
            list << pattern.toUpper();
    }
    return list.join(' ');
}

// Win32 filters are pairs of zero-terminated texts ending with an empty text.
QStringList filtersOf(const char* filter, int& count)
{
    QStringList filters;
    count = 0;
    const char* p = filter;
    // A null filter gives an empty list, and no more than 64 pairs are read.
    while (p && *p && count < 64) {
        const char* label = p;
        p += std::strlen(p) + 1;
        // A label with no patterns after it ends the list and is dropped.
        if (!*p)
            break;
        const char* patterns = p;
        p += std::strlen(p) + 1;
        // The pair "Movies", "*.mpg" becomes "Movies (*.mpg *.MPG)", the form in which Qt finds
        // the patterns between the parentheses.
        filters << QString::fromLocal8Bit(label).trimmed() + " (" + patternsOf(patterns) + ")";
        ++count;
    }
    return filters;
}

bool storeResult(OPENFILENAMEA* dialog, const std::string& linuxPath)
{
    std::string dosPath = dosPathFromLinux(linuxPath);
    // The extra 1 is the terminating zero: a path of 10 characters needs nMaxFile of at least 11.
    // On failure the caller's buffers and offsets stay as they were.
    if (!dialog->lpstrFile || dosPath.size() + 1 > dialog->nMaxFile) {
        lastError = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::memcpy(dialog->lpstrFile, dosPath.c_str(), dosPath.size() + 1);
    size_t slash = dosPath.find_last_of('\\');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = dosPath.find_last_of('.');
    dialog->nFileOffset = WORD(nameStart);
    // For "Z:\a\b.mpg" the last backslash is at 4 and the dot at 6, so the offsets are 5 and 7. A
    // dot inside a directory name does not count; without an extension the offset points at the
    // terminating zero.
    dialog->nFileExtension = WORD(dot == std::string::npos || dot < nameStart ? dosPath.size() : dot + 1);
    if (dialog->lpstrFileTitle && dialog->nMaxFileTitle > 0) {
        std::string title = dosPath.substr(nameStart);
        // A long title is cut rather than refused. strncpy writes no zero when it cuts, so the
        // next line adds one.
        std::strncpy(dialog->lpstrFileTitle, title.c_str(), dialog->nMaxFileTitle - 1);
        dialog->lpstrFileTitle[dialog->nMaxFileTitle - 1] = 0;
    }
    return true;
}

} // namespace

void setOpenFileDialogHookForTesting(OpenFileDialogHook hook) { dialogHook = hook; }

DWORD CommDlgExtendedError() { return lastError; }

BOOL GetOpenFileNameA(OPENFILENAMEA* dialog)
{
    lastError = 0;
    // The allowance admits a structure without its last two pointers, lpfnHook and lpTemplateName,
    // which this function does not read.
    if (!dialog || dialog->lStructSize < sizeof(OPENFILENAMEA) - sizeof(LPCSTR) - sizeof(void*)) {
        lastError = CDERR_INITIALIZATION;
        return FALSE;
    }
    // The hook is asked before any Qt object is made. Its nullptr leaves lastError at 0, like a
    // cancel.
    if (dialogHook) {
        const char* chosen = dialogHook(dialog);
        return chosen && storeResult(dialog, chosen) ? TRUE : FALSE;
    }

    // A widget cannot be constructed without a QApplication, so this comes before the QFileDialog.
    ensurePlatformApplication();
    int filterCount = 0;
    QStringList filters = filtersOf(dialog->lpstrFilter, filterCount);
    QFileDialog box(widgetOfWindow(dialog->hwndOwner));
    box.setOption(QFileDialog::DontUseNativeDialog);
    box.setOption(QFileDialog::HideNameFilterDetails); // the Win32 label already lists them
    box.setWindowTitle(QString::fromLocal8Bit(dialog->lpstrTitle ? dialog->lpstrTitle : "Open"));
    box.setAcceptMode(QFileDialog::AcceptOpen);
    box.setFileMode((dialog->Flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                         : QFileDialog::AnyFile);
    if (!filters.isEmpty()) {
        box.setNameFilters(filters);
        // nFilterIndex 1 selects filters[0]; 0 becomes -1 and leaves Qt's own choice.
        int index = int(dialog->nFilterIndex) - 1;
        if (index >= 0 && index < filters.size())
            box.selectNameFilter(filters[index]);
    }
    std::string initial;
    if (dialog->lpstrInitialDir && resolveDosPath(dialog->lpstrInitialDir, initial))
        box.setDirectory(QString::fromStdString(initial));

    int result;
    {
        // The inner block ends the modal scope as soon as exec returns, before the result is
        // looked at.
        ModalScope modal;
        result = box.exec();
    }
    if (result != QDialog::Accepted || box.selectedFiles().isEmpty())
        return FALSE;
    return storeResult(dialog, box.selectedFiles().first().toStdString()) ? TRUE : FALSE;
}
