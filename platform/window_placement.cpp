// Window placement under X11 and under a Wayland compositor.
#include "platform/window_placement.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/window_records.h"

namespace {

// Where the program last placed a top-level window, in its own screen coordinates. Under a
// compositor Qt's idea of the position is reset when the window is mapped or shown full screen
// (the record then follows it), while the program keeps computing positions from its layouts.
const char placedAtProperty[] = "tovalinderPlacedAt";

QRect screenRect()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect();
}

bool shownFullScreen(const WindowRecord& record)
{
    return !record.parent && record.widget && record.widget->isWindow()
        && (record.widget->windowState() & Qt::WindowFullScreen);
}

// Tool-tips and other owned popups stay popups whatever their size.
bool mayGoFullScreen(const WindowRecord& record)
{
    Qt::WindowType type = record.widget->windowType();
    return !record.parent && type != Qt::ToolTip && type != Qt::Popup;
}

QPoint placedAt(const QWidget* widget)
{
    QVariant value = widget->property(placedAtProperty);
    return value.isValid() ? value.toPoint() : widget->geometry().topLeft();
}

// A compositor places a popup relative to its owner from the difference of their Qt positions:
// the popup's position is rebased from where the program put the owner to where Qt has it.
QRect popupRectInQt(const WindowRecord& record)
{
    const WindowRecord* owner = findWindow(record.owner);
    if (!owner || !owner->widget)
        return record.rect;
    QWidget* ownerWindow = owner->widget->window();
    return record.rect.translated(ownerWindow->geometry().topLeft() - placedAt(ownerWindow));
}

// An X client of a Wayland compositor (XWayland): the compositor's X window manager places a window
// where it asks when it is mapped, but need not move it later (Weston does not), so a window that
// covers the screen is shown full screen there too.
bool xClientOfCompositor()
{
    return QGuiApplication::platformName() == QLatin1String("xcb")
        && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool fullScreenByState()
{
    return compositorPlacesWindows() || xClientOfCompositor();
}

} // namespace

bool compositorPlacesWindows()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QPoint childShiftInParent(const WindowRecord& parent)
{
    if (!fullScreenByState() || !shownFullScreen(parent))
        return QPoint(0, 0);
    return placedAt(parent.widget) - screenRect().topLeft();
}

bool placeWindowWidget(WindowRecord& record)
{
    QWidget* widget = record.widget;
    if (record.parent) {
        const WindowRecord* parent = findWindow(record.parent);
        QPoint shift = parent ? childShiftInParent(*parent) : QPoint(0, 0);
        widget->setGeometry(record.rect.translated(shift));
        return false;
    }
    if (!fullScreenByState()) {
        widget->setGeometry(record.rect);
        return false;
    }
    QPoint shiftBefore = childShiftInParent(record);
    widget->setProperty(placedAtProperty, record.rect.topLeft());
    QRect screen = screenRect();
    if (mayGoFullScreen(record) && !screen.isEmpty() && record.rect.contains(screen)) {
        widget->setWindowState(widget->windowState() | Qt::WindowFullScreen);
    } else {
        if (shownFullScreen(record))
            widget->setWindowState(widget->windowState() & ~Qt::WindowFullScreen);
        // Under a compositor only the size reaches it; the position tells Qt where the popups
        // owned by the window stand relative to it. An X client's positions are the screen's.
        bool rebase = record.owner && compositorPlacesWindows();
        widget->setGeometry(rebase ? popupRectInQt(record) : record.rect);
    }
    return childShiftInParent(record) != shiftBefore;
}
