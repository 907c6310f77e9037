// The options sheet: four pages on one PropertySheetA header.
#include "settings/options_sheet.h"

#include "app/player_state.h"
#include "platform/property_sheet.h"
#include "settings/options_help.h"
#include "settings/options_pages.h"
#include "skin/window_sizing.h"

namespace {

// Puts four dialog pages into one property sheet over the main window. pageOf fills a page record
// from a template, an icon, a title and a dialog procedure; showOptionsSheet stops playback,
// gathers the records and hands them to PropertySheetA.
constexpr int optionsTemplate = 1812;
constexpr int decoderTemplate = 1811;
constexpr int textTemplate = 1814;
constexpr int programIcon = 1801;

PROPSHEETPAGEA pageOf(int templateId, LPCSTR icon, LPCSTR title, DLGPROC procedure)
{
    PROPSHEETPAGEA page {};
    page.dwSize = sizeof page;
    page.dwFlags = PSP_USETITLE | PSP_USEICONID;
    page.hInstance = player.appInstance;
    page.pszTemplate = MAKEINTRESOURCEA(templateId);
    page.pszIcon = icon;
    page.pszTitle = title;
    page.pfnDlgProc = procedure;
    page.lParam = 0;
    return page;
}

} // namespace

void showOptionsSheet()
{
    stopPlayback(0);
    const PROPSHEETPAGEA pages[] = {
        pageOf(optionsTemplate, MAKEINTRESOURCEA(programIcon), "Options", optionsPageProc),
        pageOf(decoderTemplate, nullptr, "MPEG Decoder", decoderPageProc),
        pageOf(textTemplate, nullptr, "Operation", operationPageProc),
        pageOf(textTemplate, nullptr, "Tips And Bugs", tipsPageProc),
    };
    PROPSHEETHEADERA header {};
    header.dwSize = sizeof header;
    // PSH_PROPSHEETPAGE says that ppsp points to page records; without it the field would be taken
    // as an array of page handles.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USEICONID;
    header.hwndParent = player.mainWindow;
    header.hInstance = player.appInstance;
    header.pszIcon = nullptr;
    header.pszCaption = "About Tovalinder";
    header.nPages = sizeof pages / sizeof pages[0];
    header.nStartPage = 0;
    header.ppsp = pages;
    // The sheet is modal, so the call returns after it is closed and the local records and header
    // live long enough.
    PropertySheetA(&header);
}
