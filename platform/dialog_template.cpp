// The dialog template parser: a bounded tokenizer over the template text and one table of the
// control kinds with the styles each brings, as a resource compiler gives them.
#include "platform/dialog_template.h"

#include <cstring>
#include <string_view>

namespace {

// Turns the text of a dialog template into a DialogTemplate, line by line. parseDialogTemplate
// looks at the first word of each line and reads a DIALOG, FONT or control line accordingly; for a
// control, the kind table supplies the default style and readControl the rest. The helpers all
// draw from one Tokenizer, so the order of their calls is the order of the fields on the line. The
// first unexpected token fails the whole parse, and result may then be partly filled.
struct KindRow {
    const char* word;
    DialogItemKind kind;
    bool hasText;
    DWORD style;
};

// readControl adds these bits to the style of each control, whatever its kind.
constexpr DWORD childStyle = WS_CHILD | WS_VISIBLE;

// The words are matched exactly, in upper case. Where hasText is false, as for EDITTEXT, the id
// follows the word directly.
constexpr KindRow kindTable[] = {
    { "PUSHBUTTON", DialogItemKind::button, true, BS_PUSHBUTTON | WS_TABSTOP },
    { "DEFPUSHBUTTON", DialogItemKind::button, true, BS_DEFPUSHBUTTON | WS_TABSTOP },
    { "AUTOCHECKBOX", DialogItemKind::checkBox, true, BS_AUTOCHECKBOX | WS_TABSTOP },
    { "AUTORADIOBUTTON", DialogItemKind::radioButton, true, BS_AUTORADIOBUTTON },
    { "GROUPBOX", DialogItemKind::groupBox, true, BS_GROUPBOX },
    { "LTEXT", DialogItemKind::label, true, SS_LEFT | WS_GROUP },
    { "EDITTEXT", DialogItemKind::edit, false, ES_LEFT | WS_BORDER | WS_TABSTOP },
};

struct StyleRow {
    const char* word;
    DWORD style;
};

// These are the only style words accepted. Another one, even a real Win32 style such as
// WS_VISIBLE, fails the parse.
constexpr StyleRow styleTable[] = {
    { "WS_GROUP", WS_GROUP },
    { "WS_TABSTOP", WS_TABSTOP },
    { "WS_BORDER", WS_BORDER },
    { "WS_HSCROLL", WS_HSCROLL },
    { "WS_VSCROLL", WS_VSCROLL },
    { "WS_DISABLED", WS_DISABLED },
    { "ES_MULTILINE", ES_MULTILINE },
    { "ES_READONLY", ES_READONLY },
    { "ES_AUTOHSCROLL", ES_AUTOHSCROLL },
    { "ES_AUTOVSCROLL", ES_AUTOVSCROLL },
    { "ES_WANTRETURN", ES_WANTRETURN },
};

// A bad token needs no check of its own: the readers test for the kinds they accept and refuse the
// rest.
enum class TokenKind { end, endOfLine, word, text, bad };

struct Token {
    TokenKind kind;
    std::string value;
};

// Reads tokens of one line at a time; never looks past the end of the data.
class Tokenizer {
public:
    // Only a view is kept, so the bytes must outlive the tokenizer.
    explicit Tokenizer(std::string_view text)
        : text(text)
    {
    }

    // Commas and bars are skipped like blanks, so "10,20" and "WS_GROUP | WS_TABSTOP" each give
    // two words and no separator tokens.
    Token next()
    {
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        if (pos >= text.size())
            return { TokenKind::end, {} };
        char c = text[pos];
        // "\r\n" gives two endOfLine tokens; the second looks like an empty line, which the parser
        // skips.
        if (c == '\r' || c == '\n') {
            ++pos;
            return { TokenKind::endOfLine, {} };
        }
        if (c == ';') {
            // The comment stops before the line break, so the call below still reports endOfLine
            // and the styles of this line do not run into the next.
            while (pos < text.size() && text[pos] != '\n' && text[pos] != '\r')
                ++pos;
            return next();
        }
        if (c == '"')
            return quoted();
        size_t start = pos;
        while (pos < text.size() && !isBlank(text[pos]) && text[pos] != '\r' && text[pos] != '\n'
            && text[pos] != '"' && text[pos] != ';')
            ++pos;
        // A word of 64 characters passes; a longer one is refused before it is copied.
        if (pos - start > 64)
            return { TokenKind::bad, {} };
        return { TokenKind::word, std::string(text.substr(start, pos - start)) };
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == ',' || c == '|'; }

    Token quoted()
    {
        std::string value;
        ++pos;
        for (;;) {
            // A text must close on the line where it opened.
            if (pos >= text.size() || text[pos] == '\r' || text[pos] == '\n')
                return { TokenKind::bad, {} };
            char c = text[pos++];
            if (c == '"') {
                // A doubled quote stands for one: "say ""hi""" gives say "hi". The quote then
                // falls through to push_back like any other character.
                if (pos < text.size() && text[pos] == '"') {
                    ++pos;
                } else {
                    return { TokenKind::text, std::move(value) };
                }
            }
            // The check comes before the append, so a text of exactly maxDialogTextChars still
            // passes.
            if (value.size() >= maxDialogTextChars)
                return { TokenKind::bad, {} };
            value.push_back(c);
        }
    }

    std::string_view text;
    size_t pos = 0;
};

// A decimal number in [low, high], with an optional leading minus.
bool numberOf(const Token& token, int low, int high, int& value)
{
    // Six characters, sign included, keep the magnitude at 999999 or less, so the int arithmetic
    // below cannot overflow.
    if (token.kind != TokenKind::word || token.value.empty() || token.value.size() > 6)
        return false;
    size_t i = token.value[0] == '-' ? 1 : 0;
    // A lone minus sign is not a number.
    if (i == token.value.size())
        return false;
    int magnitude = 0;
    for (; i < token.value.size(); ++i) {
        char c = token.value[i];
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
    }
    value = token.value[0] == '-' ? -magnitude : magnitude;
    // value has been written even when it is out of range, so callers may use it only after a true
    // result.
    return value >= low && value <= high;
}

const KindRow* kindOf(const std::string& word)
{
    for (const KindRow& row : kindTable) {
        if (word == row.word)
            return &row;
    }
    return nullptr;
}

bool styleOf(const std::string& word, DWORD& style)
{
    for (const StyleRow& row : styleTable) {
        if (word == row.word) {
            // Bits are only added: a template line cannot take away a style its kind brings.
            style |= row.style;
            return true;
        }
    }
    return false;
}

// Reads the words up to the end of the line as style names.
bool readStyles(Tokenizer& tokens, DWORD& style)
{
    for (;;) {
        Token token = tokens.next();
        // The line end is consumed here, so the main loop continues with the first token of the
        // next line.
        if (token.kind == TokenKind::end || token.kind == TokenKind::endOfLine)
            return true;
        if (token.kind != TokenKind::word || !styleOf(token.value, style))
            return false;
    }
}

bool readControl(const KindRow& row, Tokenizer& tokens, DialogItem& item)
{
    item.kind = row.kind;
    item.style = childStyle | row.style;
    if (row.hasText) {
        Token text = tokens.next();
        if (text.kind != TokenKind::text)
            return false;
        item.text = std::move(text.value);
    }
    if (!numberOf(tokens.next(), -1, 65535, item.id))
        return false;
    // The four numbers come in this order after the id: in LTEXT "Name", 5, 10, 20, 30, 8 the id
    // is 5, the position 10, 20 and the size 30 by 8.
    int* geometry[] = { &item.x, &item.y, &item.width, &item.height };
    for (int* value : geometry) {
        if (!numberOf(tokens.next(), 0, maxDialogUnits, *value))
            return false;
    }
    return readStyles(tokens, item.style);
}

} // namespace

bool parseDialogTemplate(const unsigned char* data, size_t size, DialogTemplate& result)
{
    if (!data || size > maxDialogTemplateBytes)
        return false;
    // The caller's result is cleared only after the size check, so refused data leaves it
    // untouched.
    result = DialogTemplate {};
    Tokenizer tokens(std::string_view(reinterpret_cast<const char*>(data), size));
    bool haveDialog = false;
    for (;;) {
        Token first = tokens.next();
        // Data with only blank lines, comments or a FONT line is refused, because a DIALOG line is
        // required.
        if (first.kind == TokenKind::end)
            return haveDialog;
        if (first.kind == TokenKind::endOfLine)
            continue;
        if (first.kind != TokenKind::word)
            return false;
        if (first.value == "DIALOG") {
            // A second DIALOG line fails. The || operators also fix the reading order: width
            // first, then height.
            if (haveDialog || !numberOf(tokens.next(), 1, maxDialogUnits, result.width)
                || !numberOf(tokens.next(), 1, maxDialogUnits, result.height))
                return false;
            // Style words on the DIALOG line must be known ones, but their bits are dropped.
            DWORD ignored = 0;
            if (!readStyles(tokens, ignored))
                return false;
            haveDialog = true;
        } else if (first.value == "FONT") {
            // FONT may come before or after DIALOG, and a later FONT line replaces an earlier one.
            Token name;
            if (!numberOf(tokens.next(), 1, 72, result.pointSize)
                || (name = tokens.next()).kind != TokenKind::text || name.value.empty())
                return false;
            result.fontName = std::move(name.value);
            DWORD ignored = 0;
            // readStyles serves here to reach the line end; a style word on a FONT line is an
            // error.
            if (!readStyles(tokens, ignored) || ignored != 0)
                return false;
        } else if (const KindRow* row = kindOf(first.value)) {
            // Controls must follow the DIALOG line, and the limit is checked before the item is
            // read, so items never exceeds maxDialogItems.
            if (!haveDialog || result.items.size() >= maxDialogItems)
                return false;
            DialogItem item;
            if (!readControl(*row, tokens, item))
                return false;
            result.items.push_back(std::move(item));
        } else {
            return false;
        }
    }
}
