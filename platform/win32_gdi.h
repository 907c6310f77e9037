// GDI: device contexts, bitmaps, pens, lines and text, drawing into each window's client image.
// A window keeps an image of its client area; every drawing call lands in it at once and is shown.
#pragma once

#include "platform/win32_types.h"

HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Returns the object it replaces in the context (bitmap into a memory context, pen, brush, font).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
int GetObjectA(HGDIOBJ object, int size, LPVOID buffer);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
    DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
    int sourceWidth, int sourceHeight, DWORD rop);

HPEN CreatePenIndirect(const LOGPEN* pen);
HPEN CreatePen(int style, int width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HGDIOBJ GetStockObject(int object);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// Draws from the current position up to, not including, the end point, with the selected pen.
BOOL LineTo(HDC dc, int x, int y);
int FillRect(HDC dc, LPCRECT rect, HBRUSH brush);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);

int SetBkMode(HDC dc, int mode);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF SetTextColor(HDC dc, COLORREF color);
// Text in the window's default font; opaque mode fills the text box with the background colour.
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int length, LPSIZE size);

// Bitmap resources are 8-bit palette BMPs of the program's resource table.
HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
// A bitmap made from a BMP file's bytes (1, 4, 8, 24 or 32 bits per pixel); none when malformed.
HBITMAP createBitmapFromBmp(const unsigned char* bytes, size_t length);
