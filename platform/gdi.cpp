// GDI over images: device contexts draw straight into a window's client image (and schedule its
// widget update) or into the bitmap selected into a memory context. Copies, lines and pixels are
// exact; text uses one fixed, non-antialiased default font so that colours stay exact.
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "platform/window_records.h"

namespace {

// Implements GDI drawing over QImage, with one handle table owning the bitmaps, pens, brushes and
// fonts and another owning the device contexts. A context refers to its selected objects by
// handle; a drawing call looks up the context, gets the image from targetOf, writes 32-bit pixels
// and reports the change through targetChanged, which matters for windows only. An object has to
// be out of every context before DeleteObject removes it, while stock objects are shared and stay
// for good.
enum class GdiKind { bitmap, pen, brush, font };

// One record type serves all kinds, and kind tells which fields count. Brushes borrow penStyle:
// PS_NULL there marks the brush that paints nothing.
struct GdiObject {
    GdiKind kind;
    QImage image; // bitmaps, Format_RGB32
    // The depth GetObjectA reports; the pixels in image take 32 bits whatever it says.
    int bitsPixel = 32;
    COLORREF color = 0;
    UINT penStyle = PS_SOLID;
    int penWidth = 1;
    bool stock = false;
};

// The handles are references, not ownership: removing a context leaves its selected objects in the
// object table. For a window context bitmap stays null, since SelectObject takes bitmaps for
// memory contexts only.
struct DcRecord {
    HWND window = nullptr; // window contexts
    bool memory = false;
    HGDIOBJ bitmap = nullptr;
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
    // Where the next LineTo starts; both MoveToEx and LineTo move it.
    QPoint position;
};

HandleTable<GdiObject>& objectTable()
{
    static HandleTable<GdiObject> table(0x10000, true);
    return table;
}

HandleTable<DcRecord>& dcTable()
{
    static HandleTable<DcRecord> table(0x20000, true);
    return table;
}

GdiObject* findObject(HGDIOBJ object)
{
    return objectTable().find(uintptr_t(object));
}
DcRecord* findDc(HDC dc)
{
    return dcTable().find(uintptr_t(dc));
}

HGDIOBJ addObject(std::unique_ptr<GdiObject> object)
{
    return HGDIOBJ(objectTable().add(std::move(object)));
}

// Stock objects are made on first use and never deleted.
HGDIOBJ stockObject(int index)
{
    // One slot for each index up to DEFAULT_GUI_FONT and a last one for the default bitmap.
    // Keeping the handle makes repeated requests return the same object.
    static HGDIOBJ stock[DEFAULT_GUI_FONT + 2] = {};
    if (index < 0 || index > DEFAULT_GUI_FONT + 1)
        return nullptr;
    if (stock[index])
        return stock[index];
    auto object = std::make_unique<GdiObject>();
    object->stock = true;
    switch (index) {
    case WHITE_BRUSH:
        object->kind = GdiKind::brush;
        object->color = RGB(255, 255, 255);
        break;
    // The black brush and pen set no color, because the field's default of 0 is black.
    case BLACK_BRUSH:
        object->kind = GdiKind::brush;
        break;
    case NULL_BRUSH:
        object->kind = GdiKind::brush;
        object->penStyle = PS_NULL;
        break;
    case WHITE_PEN:
        object->kind = GdiKind::pen;
        object->color = RGB(255, 255, 255);
        break;
    case BLACK_PEN:
        object->kind = GdiKind::pen;
        break;
    case NULL_PEN:
        object->kind = GdiKind::pen;
        object->penStyle = PS_NULL;
        break;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
        object->kind = GdiKind::font;
        break;
    case DEFAULT_GUI_FONT + 1: // the 1 x 1 bitmap every memory context starts with
        object->kind = GdiKind::bitmap;
        object->image = QImage(1, 1, QImage::Format_RGB32);
        object->image.fill(qRgb(0, 0, 0));
        object->bitsPixel = 1;
        break;
    // An index within range but without a case gives null and leaves its slot empty.
    default:
        return nullptr;
    }
    stock[index] = addObject(std::move(object));
    return stock[index];
}

HGDIOBJ defaultBitmap()
{
    return stockObject(DEFAULT_GUI_FONT + 1);
}

HDC addDc(HWND window, bool memory)
{
    auto record = std::make_unique<DcRecord>();
    record->window = window;
    record->memory = memory;
    record->bitmap = memory ? defaultBitmap() : nullptr;
    record->pen = stockObject(BLACK_PEN);
    record->brush = stockObject(WHITE_BRUSH);
    record->font = stockObject(SYSTEM_FONT);
    return HDC(dcTable().add(std::move(record)));
}

// The image a context draws into: the window's client image or the selected bitmap.
QImage* targetOf(const DcRecord* dc)
{
    if (!dc)
        return nullptr;
    if (dc->memory) {
        GdiObject* bitmap = findObject(dc->bitmap);
        return bitmap ? &bitmap->image : nullptr;
    }
    // A context from GetDC(nullptr) has neither window nor bitmap and so no target. Nothing can be
    // drawn on it, but text can still be measured and attributes set.
    return dc->window ? windowImage(dc->window) : nullptr;
}

// Expects a non-null context. Callers get here after targetOf returned an image, which it does
// only for an existing context, or after their own check. Memory contexts need no notice, as
// nothing on screen shows them.
void targetChanged(const DcRecord* dc)
{
    if (!dc->memory && dc->window)
        windowImageChanged(dc->window);
}

// Objects keep no use count, so this walks all open contexts and compares the four handles of
// each.
bool isSelected(HGDIOBJ object)
{
    bool selected = false;
    dcTable().forEach([&](uintptr_t, const DcRecord& dc) {
        selected = selected || dc.bitmap == object || dc.pen == object || dc.brush == object
            || dc.font == object;
    });
    return selected;
}

void plot(QImage& image, int x, int y, QRgb color)
{
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = color;
}

void fillArea(QImage& image, QRect area, QRgb color)
{
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // QRect's right and bottom edges are inclusive, hence the + 1 for the end of the fill and
        // the <= in the loop. An area wholly outside the image becomes an empty rectangle and the
        // loop does not run.
        std::fill(line + area.left(), line + area.right() + 1, color);
    }
}

} // namespace

// The default font of every window: DejaVu Sans at 12 pixels, without antialiasing or hinting.
const QFont& defaultWindowFont()
{
    // Fonts need the Qt application object, so it has to exist before the static font is first
    // built.
    ensurePlatformApplication();
    static const QFont font = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(12);
        f.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
        f.setHintingPreference(QFont::PreferNoHinting);
        return f;
    }();
    return font;
}

bool colorOfBrush(HBRUSH brush, COLORREF& color)
{
    // A null brush gives false like an invalid handle, and color is then left untouched; callers
    // must not read it.
    GdiObject* object = findObject(brush);
    if (!object || object->kind != GdiKind::brush || object->penStyle == PS_NULL)
        return false;
    color = object->color;
    return true;
}

HBITMAP createBitmapObject(const QImage& image, int bitsPixel)
{
    auto object = std::make_unique<GdiObject>();
    object->kind = GdiKind::bitmap;
    // The drawing code treats each pixel as one QRgb of 4 bytes, so every bitmap is brought to
    // that layout here, whatever depth bitsPixel states.
    object->image = image.convertToFormat(QImage::Format_RGB32);
    object->bitsPixel = bitsPixel;
    return addObject(std::move(object));
}

HDC GetDC(HWND window)
{
    if (window && !findWindow(window))
        return nullptr;
    return addDc(window, false);
}

int ReleaseDC(HWND, HDC dc)
{
    DcRecord* record = findDc(dc);
    // Memory contexts are refused here and end through DeleteDC instead.
    if (!record || record->memory)
        return 0;
    dcTable().remove(uintptr_t(dc));
    return 1;
}

HDC BeginPaint(HWND window, LPPAINTSTRUCT paint)
{
    PAINTSTRUCT filled {};
    HDC dc = beginWindowPaint(window, filled.rcPaint, filled.fErase);
    filled.hdc = dc;
    if (paint)
        *paint = filled;
    return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint)
{
    if (paint)
        ReleaseDC(window, paint->hdc);
    windowImageChanged(window);
    return TRUE;
}

HDC CreateCompatibleDC(HDC)
{
    return addDc(nullptr, true);
}

BOOL DeleteDC(HDC dc)
{
    return dcTable().remove(uintptr_t(dc)) != nullptr;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    DcRecord* record = findDc(dc);
    GdiObject* selected = findObject(object);
    if (!record || !selected)
        return nullptr;
    HGDIOBJ* slot = nullptr;
    switch (selected->kind) {
    // Selecting a bitmap again into the context that already holds it is allowed, and the stock
    // bitmap may sit in many contexts at once. In the refused cases the selection stays as it was.
    case GdiKind::bitmap:
        // A bitmap goes into one memory context at a time, as in Win32.
        if (!record->memory || (object != record->bitmap && !selected->stock && isSelected(object)))
            return nullptr;
        slot = &record->bitmap;
        break;
    case GdiKind::pen:
        slot = &record->pen;
        break;
    case GdiKind::brush:
        slot = &record->brush;
        break;
    case GdiKind::font:
        slot = &record->font;
        break;
    }
    HGDIOBJ previous = *slot;
    *slot = object;
    // The caller needs this handle to put the old object back, which frees the new one for
    // DeleteObject.
    return previous;
}

BOOL DeleteObject(HGDIOBJ object)
{
    GdiObject* record = findObject(object);
    if (!record)
        return FALSE;
    // Reports success but keeps the object, because stockObject goes on handing out its handle and
    // new contexts start with it.
    if (record->stock)
        return TRUE;
    // Removing a selected object would leave a context with a dead handle, so the caller must
    // select something else first or end the context.
    if (isSelected(object))
        return FALSE;
    objectTable().remove(uintptr_t(object));
    return TRUE;
}

int GetObjectA(HGDIOBJ object, int size, LPVOID buffer)
{
    GdiObject* record = findObject(object);
    if (!record)
        return 0;
    if (record->kind == GdiKind::bitmap) {
        // Without a buffer the call only tells the size needed, so a caller can ask first and
        // allocate afterwards.
        if (!buffer)
            return int(sizeof(BITMAP));
        if (size < int(sizeof(BITMAP)))
            return 0;
        BITMAP bitmap {};
        bitmap.bmWidth = record->image.width();
        bitmap.bmHeight = record->image.height();
        // Rows are rounded up to whole 16-bit words at the reported depth: 10 pixels of 24 bits
        // are 240 bits, (240 + 15) / 16 = 15 words, so 30 bytes. The rows of image itself are laid
        // out differently.
        bitmap.bmWidthBytes = ((bitmap.bmWidth * record->bitsPixel + 15) / 16) * 2;
        bitmap.bmPlanes = 1;
        bitmap.bmBitsPixel = WORD(record->bitsPixel);
        std::memcpy(buffer, &bitmap, sizeof bitmap);
        return int(sizeof(BITMAP));
    }
    if (record->kind == GdiKind::pen) {
        if (!buffer)
            return int(sizeof(LOGPEN));
        if (size < int(sizeof(LOGPEN)))
            return 0;
        LOGPEN pen { record->penStyle, POINT { record->penWidth, 0 }, record->color };
        std::memcpy(buffer, &pen, sizeof pen);
        return int(sizeof(LOGPEN));
    }
    return 0;
}

BOOL BitBlt(
    HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop)
{
    DcRecord* destDc = findDc(dest);
    QImage* to = targetOf(destDc);
    QImage* from = targetOf(findDc(source));
    if (!to || !from || rop != SRCCOPY)
        return FALSE;
    // Clip to the source, then to the destination, moving both rectangles together.
    if (sourceX < 0) {
        // sourceX is negative, so this moves x right and shrinks width. With sourceX = -3, x = 5
        // and width = 10 the copy becomes sourceX = 0, x = 8 and width = 7.
        x -= sourceX;
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0) {
        y -= sourceY;
        height += sourceY;
        sourceY = 0;
    }
    if (x < 0) {
        sourceX -= x;
        width += x;
        x = 0;
    }
    if (y < 0) {
        sourceY -= y;
        height += y;
        y = 0;
    }
    // Both left edges are now zero or more, so only the right ends are left to limit. A result of
    // zero or less means that nothing overlaps, which counts as success.
    width = std::min({ width, from->width() - sourceX, to->width() - x });
    height = std::min({ height, from->height() - sourceY, to->height() - y });
    if (width <= 0 || height <= 0)
        return TRUE;
    size_t rowBytes = size_t(width) * 4;
    if (from == to) {
        // Overlapping copies within one image: rows in the order that reads before it writes.
        bool downward = y > sourceY;
        for (int i = 0; i < height; ++i) {
            int row = downward ? height - 1 - i : i;
            std::memmove(to->scanLine(y + row) + size_t(x) * 4,
                to->constScanLine(sourceY + row) + size_t(sourceX) * 4, rowBytes);
        }
    } else {
        for (int row = 0; row < height; ++row)
            std::memcpy(to->scanLine(y + row) + size_t(x) * 4,
                from->constScanLine(sourceY + row) + size_t(sourceX) * 4, rowBytes);
    }
    targetChanged(destDc);
    return TRUE;
}

BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
    int sourceWidth, int sourceHeight, DWORD rop)
{
    // Equal sizes need no scaling and take the exact, clipped row copy.
    if (width == sourceWidth && height == sourceHeight)
        return BitBlt(dest, x, y, width, height, source, sourceX, sourceY, rop);
    DcRecord* destDc = findDc(dest);
    QImage* to = targetOf(destDc);
    QImage* from = targetOf(findDc(source));
    if (!to || !from || rop != SRCCOPY || width <= 0 || height <= 0 || sourceWidth <= 0
        || sourceHeight <= 0)
        return FALSE;
    // The separate copy lets source and destination be the same image, since the painter then
    // never reads pixels it has already written. Parts of the rectangle outside the source come
    // out black.
    QImage copy = from->copy(sourceX, sourceY, sourceWidth, sourceHeight);
    QPainter painter(to);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Without smoothing each target pixel takes the color of one source pixel, so no blended
    // colors appear.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRect(x, y, width, height), copy);
    painter.end();
    targetChanged(destDc);
    return TRUE;
}

HPEN CreatePen(int style, int width, COLORREF color)
{
    auto object = std::make_unique<GdiObject>();
    object->kind = GdiKind::pen;
    object->penStyle = UINT(style);
    // Width 0 stands for a one-pixel pen, and LineTo relies on a width of at least 1.
    object->penWidth = std::max(width, 1);
    object->color = color;
    return addObject(std::move(object));
}

HPEN CreatePenIndirect(const LOGPEN* pen)
{
    return pen ? CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto object = std::make_unique<GdiObject>();
    object->kind = GdiKind::brush;
    object->color = color;
    return addObject(std::move(object));
}

HGDIOBJ GetStockObject(int object)
{
    return stockObject(object);
}

BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous)
{
    DcRecord* record = findDc(dc);
    if (!record)
        return FALSE;
    if (previous)
        *previous = POINT { record->position.x(), record->position.y() };
    record->position = QPoint(x, y);
    return TRUE;
}

BOOL LineTo(HDC dc, int x, int y)
{
    DcRecord* record = findDc(dc);
    if (!record)
        return FALSE;
    QImage* image = targetOf(record);
    GdiObject* pen = findObject(record->pen);
    int x0 = record->position.x();
    int y0 = record->position.y();
    // The position moves before the checks below, so a line with a null pen or without a target
    // still sets the start of the next one.
    record->position = QPoint(x, y);
    if (!image || !pen || pen->penStyle == PS_NULL)
        return TRUE;
    QRgb color = qrgbOfColor(pen->color);
    // A wide pen stamps a square at each step. Width 3 gives half = 1 and covers x0 - 1 to x0 + 1;
    // width 4 also gives 1 and reaches one pixel further right and down.
    int half = (pen->penWidth - 1) / 2;
    // Bresenham from the start point up to, not including, the end point.
    int dx = std::abs(x - x0);
    int dy = -std::abs(y - y0);
    int stepX = x0 < x ? 1 : -1;
    int stepY = y0 < y ? 1 : -1;
    int error = dx + dy;
    // From (0,0) to (3,1) dx = 3, dy = -1 and error starts at 2. The loop draws (0,0), (1,0) and
    // (2,1), then stops on reaching (3,1). Joined lines thus draw a shared corner once, and a line
    // of no length draws nothing.
    while (x0 != x || y0 != y) {
        if (pen->penWidth == 1)
            plot(*image, x0, y0, color);
        else
            fillArea(*image, QRect(x0 - half, y0 - half, pen->penWidth, pen->penWidth), color);
        int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x0 += stepX;
        }
        if (twice <= dx) {
            error += dx;
            y0 += stepY;
        }
    }
    targetChanged(record);
    return TRUE;
}

int FillRect(HDC dc, LPCRECT rect, HBRUSH brush)
{
    DcRecord* record = findDc(dc);
    QImage* image = targetOf(record);
    COLORREF color;
    if (!image || !rect || !colorOfBrush(brush, color))
        return 0;
    // A RECT leaves out its right and bottom edges while QRect includes them, hence the - 1: left
    // 2 and right 5 fill columns 2, 3 and 4. An empty rectangle draws nothing but still returns 1.
    if (rect->right > rect->left && rect->bottom > rect->top)
        fillArea(*image,
            QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)),
            qrgbOfColor(color));
    targetChanged(record);
    return 1;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color)
{
    DcRecord* record = findDc(dc);
    QImage* image = targetOf(record);
    if (!image || !image->rect().contains(x, y))
        return CLR_INVALID;
    plot(*image, x, y, qrgbOfColor(color));
    targetChanged(record);
    // The top byte is cut off, so a successful result cannot be mistaken for CLR_INVALID.
    return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    QImage* image = targetOf(findDc(dc));
    if (!image || !image->rect().contains(x, y))
        return CLR_INVALID;
    QRgb pixel = reinterpret_cast<const QRgb*>(image->constScanLine(y))[x];
    // COLORREF holds red in its lowest byte and QRgb holds blue there, so the channels are taken
    // apart and put together again: 0xFF102030 becomes 0x302010.
    return RGB(qRed(pixel), qGreen(pixel), qBlue(pixel));
}

int SetBkMode(HDC dc, int mode)
{
    DcRecord* record = findDc(dc);
    // 0 means failure and is neither of the two modes, so it cannot be confused with a previous
    // mode.
    if (!record || (mode != OPAQUE && mode != TRANSPARENT))
        return 0;
    int previous = record->bkMode;
    record->bkMode = mode;
    return previous;
}

COLORREF SetBkColor(HDC dc, COLORREF color)
{
    DcRecord* record = findDc(dc);
    if (!record)
        return CLR_INVALID;
    COLORREF previous = record->bkColor;
    record->bkColor = color;
    return previous;
}

COLORREF SetTextColor(HDC dc, COLORREF color)
{
    DcRecord* record = findDc(dc);
    if (!record)
        return CLR_INVALID;
    COLORREF previous = record->textColor;
    record->textColor = color;
    return previous;
}

BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int length, LPSIZE size)
{
    // A negative length must be refused, because fromLatin1 would take -1 as "up to the
    // terminating zero". Otherwise length counts the bytes and text needs no terminator.
    if (!findDc(dc) || !text || !size || length < 0)
        return FALSE;
    // Measures with the default font whatever font is selected, just as TextOutA draws, so the two
    // agree.
    QFontMetrics metrics(defaultWindowFont());
    QString string = QString::fromLatin1(text, length);
    *size = SIZE { metrics.horizontalAdvance(string), metrics.height() };
    return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length)
{
    DcRecord* record = findDc(dc);
    QImage* image = targetOf(record);
    if (!image || !text || length < 0)
        return FALSE;
    const QFont& font = defaultWindowFont();
    QFontMetrics metrics(font);
    QString string = QString::fromLatin1(text, length);
    // The text box is exactly what GetTextExtentPointA reports; nothing is drawn outside it.
    QRect box(x, y, metrics.horizontalAdvance(string), metrics.height());
    // In TRANSPARENT mode this step is skipped and the old pixels stay visible between the glyphs.
    if (record->bkMode == OPAQUE)
        fillArea(*image, box, qrgbOfColor(record->bkColor));
    QPainter painter(image);
    painter.setClipRect(box);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setFont(font);
    painter.setPen(QColor(qrgbOfColor(record->textColor)));
    // y is the top of the text box but drawText wants the baseline, so the ascent is added: with y
    // = 10 and an ascent of 12 the baseline lies at 22.
    painter.drawText(x, y + metrics.ascent(), string);
    // Painting is finished before the window is told that its image changed.
    painter.end();
    targetChanged(record);
    return TRUE;
}
