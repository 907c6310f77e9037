// The text of a message box laid out as Win32 draws it: lines broken at "\r\n", "\n" or "\r",
// tabs expanded to stops every 8 average character widths of the box font, and a line wider than
// the box may be broken at its spaces.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <vector>

struct MessageTextRun {
    int x = 0; // pixels from the left of the text
    int line = 0; // 0 for the first line
    QString text; // no tab, no line break
};

struct MessageTextLayout {
    std::vector<MessageTextRun> runs;
    int width = 0; // of the widest line, in pixels
    int lineCount = 0; // at least 1
};

// Lays out `text` with the metrics of the box font; lines wider than maxWidth are broken at the
// last space that fits (a word wider than maxWidth stays whole and widens the text).
MessageTextLayout layOutMessageText(const QString& text, const QFontMetrics& metrics, int maxWidth);
