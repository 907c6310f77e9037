// For the property sheet and tests inside platform/: building a dialog's widgets from a template,
// calling its procedure, and finding the widget behind a dialog or control handle.
//
// Widgets carry object names that tests may look up: a dialog page is "dialogPage", a control
// with an id is "dlgItem<id>" (for example "dlgItem159"); the sheet's names are in
// platform/property_sheet.cpp.
#pragma once

#include <QFont>
#include <QSize>

#include "platform/dialog_template.h"
#include "platform/dialog_window.h"

class QWidget;

// Builds the dialog's widgets inside host (which it fills), registers the dialog and its controls,
// and sends WM_INITDIALOG with initParam. Returns the dialog's handle.
HWND createDialog(
    QWidget* host, const DialogTemplate& dialogTemplate, DLGPROC procedure, LPARAM initParam);
// Sends WM_DESTROY to the procedure and forgets the dialog's and its controls' handles (the widgets
// themselves belong to the host).
void destroyDialog(HWND dialog);
// Calls the dialog's procedure; 0 for an unknown handle.
INT_PTR sendDialogMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// The dialog's DWL_MSGRESULT.
LONG_PTR dialogMessageResult(HWND dialog);
bool isDialog(HWND window);

// The font a template asks for, and its size in pixels.
QFont dialogFont(const DialogTemplate& dialogTemplate);
QSize dialogUnitsToPixels(const QFont& font, int width, int height);

// The widget of a dialog or of a control, or nullptr.
QWidget* widgetOfDialogWindow(HWND window);
