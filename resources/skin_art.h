// The artwork of the skin: what each bitmap shows, drawn on canvases of the exact bitmap sizes.
#pragma once

#include <vector>

#include "resources/draw_canvas.h"

// The characters of the display font in sprite order: character j is the sprite (5 j, 56).
inline constexpr const char* fontOrder = "ABCDEFGHIJKLMNOPQRSTUVWXYZ: 0123456789/[]>&%.\\~";

// The colours every bitmap's palette holds exactly (black field, display colours, greys).
std::vector<Rgb> fixedPalette();

// Control panel, 368 x 70: bevelled frame, black field, guide lines of the display.
void drawPanel(Canvas& panel);
// Sprite sheet, 329 x 85: buttons, thumbs, marks, font, digits, bar track.
void drawSprites(Canvas& sprites);
// Backdrop, 368 x 302: a picture inside a 7-pixel frame.
void drawBackdrop(Canvas& backdrop);
// Program icon with transparency: drawn for 32 x 32, scaled to the (square) canvas.
void drawIcon(Canvas& icon);
