// Message box text layout: tab stops and line breaks as Win32 message boxes have them.
#include "platform/message_text.h"

#include <QStringList>
#include <algorithm>

namespace {

// A piece of one line: a word, a run of spaces, or one tab.
struct Piece {
    enum class Kind { word, spaces, tab } kind;
    QString text;
};

std::vector<Piece> piecesOf(const QString& line)
{
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < line.size();) {
        if (line[i] == u'\t') {
            pieces.push_back({ Piece::Kind::tab, QString() });
            ++i;
            continue;
        }
        const bool space = line[i] == u' ';
        qsizetype end = i;
        while (end < line.size() && line[end] != u'\t' && (line[end] == u' ') == space)
            ++end;
        pieces.push_back({ space ? Piece::Kind::spaces : Piece::Kind::word, line.mid(i, end - i) });
        i = end;
    }
    return pieces;
}

QStringList linesOf(const QString& text)
{
    QString normal = text;
    normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normal.replace(u'\r', u'\n');
    return normal.split(u'\n');
}

} // namespace

MessageTextLayout layOutMessageText(const QString& text, const QFontMetrics& metrics, int maxWidth)
{
    const int tabWidth = std::max(1, 8 * metrics.averageCharWidth());
    MessageTextLayout layout;
    int line = 0;
    for (const QString& source : linesOf(text)) {
        int x = 0;
        bool wordPlaced = false; // on this line of the box
        bool brokenOff = false; // this line of the box continues the one before
        MessageTextRun run { 0, line, QString() };
        auto endRun = [&] {
            if (!run.text.isEmpty())
                layout.runs.push_back(run);
            run = MessageTextRun { x, line, QString() };
        };
        for (const Piece& piece : piecesOf(source)) {
            if (piece.kind == Piece::Kind::tab) {
                endRun();
                x = (x / tabWidth + 1) * tabWidth;
                run.x = x;
                continue;
            }
            if (piece.kind == Piece::Kind::spaces && brokenOff && !wordPlaced)
                continue; // the spaces at a break belong to neither line
            const int width = metrics.horizontalAdvance(piece.text);
            if (piece.kind == Piece::Kind::word && wordPlaced && x + width > maxWidth) {
                while (run.text.endsWith(u' '))
                    run.text.chop(1);
                endRun();
                ++line;
                x = 0;
                run = MessageTextRun { 0, line, QString() };
                wordPlaced = false;
                brokenOff = true;
            }
            run.text += piece.text;
            x += width;
            if (piece.kind == Piece::Kind::word) {
                wordPlaced = true;
                layout.width = std::max(layout.width, x);
            }
        }
        endRun();
        ++line;
    }
    layout.lineCount = std::max(line, 1);
    return layout;
}
