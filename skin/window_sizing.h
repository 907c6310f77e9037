// Where the main window and the device's video window stand: the idle, normal and full size
// layouts, stopping playback back to the normal presentation, and hiding and restoring the cursor.
#pragma once

// A window rectangle as MoveWindow takes it.
struct WindowPlacement {
    int x;
    int y;
    int width;
    int height;
};

// Layouts for the current screen (GetSystemMetrics), skin sizes, source size and settings.
WindowPlacement idleLayout();
WindowPlacement normalMainLayout();
WindowPlacement normalVideoLayout();
// The picture's aspect-ratio fit on the screen; empty when the source size is unknown (0).
WindowPlacement fitRectangle();

// With toggle 1 switches full size mode and applies it; with 0 applies the current mode again.
void setFullSize(int toggle);

// Stops the device and returns to the normal presentation (moving the windows only when relayout
// is set), restores the cursor, re-arms the one-second timer and redraws the display. Never
// changes fullSize.
void stopPlayback(int relayout);
