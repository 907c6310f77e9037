// Arguments of tovalinder-cut.
#include "cutter/cut_command.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// Turns the argument list into a filled CutCommand, or into one error message and a false return.
// parseCutCommand first walks all arguments, setting options and collecting operands, and converts
// the ranges only afterwards, because the options decide whether a range holds times, byte offsets
// or picture numbers. Each range end goes through parseClipTime or parseUnsigned, and
// parseClipTime itself uses parseUnsigned for its fields. The parsers hold no state between calls
// and report failure by returning false.
const char cutUsage[]
    = "Usage: tovalinder-cut [--kind mpg|m1v|mp3] [--bytes | --exact [--frames]] INPUT OUTPUT "
      "RANGE...\n"
      "Copies clips of an MPEG-1 system stream or a Video CD track into one new file without\n"
      "decoding; the clips start on a group of pictures (with --exact, on the picture asked\n"
      "for) and join without a jump.\n"
      "\n"
      "  RANGE       START-END, as times from the start of the stream, [[h:]m:]s[.fff]\n"
      "              (for example 1:02.5-1:10), or as byte offsets with --bytes\n"
      "  --kind mpg  the whole system stream (the default; a Video CD track gives a track)\n"
      "  --kind m1v  the video elementary stream alone\n"
      "  --kind mp3  the audio elementary stream alone\n"
      "  --bytes     RANGE holds byte offsets into INPUT\n"
      "  --exact     frame-exact clips: the pictures shown from START until END; those\n"
      "              before the clip's first whole group of pictures and after its last\n"
      "              are decoded and coded again, the groups between are copied; a\n"
      "              stream without video is cut at the audio frames nearest START and END\n"
      "  --frames    with --exact, RANGE is FIRST-LAST, picture numbers from 0, both kept\n"
      "  --help      prints this text\n"
      "\n"
      "Exit status: 0 done, 1 input refused, 2 usage, 3 short write (disk full).\n";

namespace {

// Accepts digits only, so a sign, a space or an empty string fails, and value is then left
// untouched. The limit of 18 digits keeps the largest input, 999999999999999999, within int64_t,
// which is why strtoll needs no overflow check.
bool parseUnsigned(const std::string& text, int64_t* value)
{
    if (text.empty() || text.size() > 18)
        return false;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    }
    *value = std::strtoll(text.c_str(), nullptr, 10);
    return true;
}

} // namespace

// Writes seconds only on success. "1:02.5" splits into "1" and "02.5", giving 1 * 60 + 2 = 62,
// then 5 / 10 more, so 62.5.
bool parseClipTime(const std::string& text, double* seconds)
{
    // Up to three fields split by ':'; the last may carry a fraction.
    std::vector<std::string> fields;
    size_t from = 0;
    for (;;) {
        size_t colon = text.find(':', from);
        // An empty field, as in "1::2" or "1:", is stored here too and refused later by
        // parseUnsigned.
        fields.push_back(
            text.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
        if (colon == std::string::npos)
            break;
        from = colon + 1;
    }
    if (fields.size() > 3)
        return false;
    std::string last = fields.back();
    std::string fraction;
    size_t dot = last.find('.');
    if (dot != std::string::npos) {
        fraction = last.substr(dot + 1);
        last = last.substr(0, dot);
        // "5." is refused here; in "1.2.3" the fraction is "2.3", which fails later as not all
        // digits.
        if (fraction.empty() || fraction.size() > 9)
            return false;
    }
    double total = 0;
    // Only the leading field may reach 60 or more: "90:00" is 5400 seconds, but "1:75:00" is
    // refused.
    for (size_t i = 0; i + 1 < fields.size(); i++) {
        int64_t v;
        if (!parseUnsigned(fields[i], &v) || (i > 0 && v >= 60))
            return false;
        total = total * 60 + double(v);
    }
    int64_t s;
    if (!parseUnsigned(last, &s) || (fields.size() > 1 && s >= 60))
        return false;
    total = total * 60 + double(s);
    if (!fraction.empty()) {
        int64_t f;
        if (!parseUnsigned(fraction, &f))
            return false;
        double scale = 1;
        for (size_t i = 0; i < fraction.size(); i++)
            scale *= 10;
        // Dividing by ten per digit makes leading zeros count: "05" gives 5 / 100 = 0.05.
        total += double(f) / scale;
    }
    *seconds = total;
    return true;
}

// Fields of c are set as arguments are met and not rolled back, so after a false return c may be
// partly filled. Options may stand before, between or after the operands.
bool parseCutCommand(int argc, const char* const* argv, CutCommand* c, std::string* error)
{
    std::vector<std::string> operands;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (options && a == "--") {
            options = false;
        } else if (options && a == "--help") {
            c->help = true;
            // Returns before operands are checked, so the caller must test help before using
            // input, output or ranges.
            return true;
        } else if (options && a == "--bytes") {
            c->bytes = true;
        } else if (options && a == "--exact") {
            c->exact = true;
        } else if (options && a == "--frames") {
            c->frames = true;
        } else if (options && (a == "--kind" || a.rfind("--kind=", 0) == 0)) {
            std::string kind;
            if (a == "--kind") {
                // The next argument is taken as the kind whatever it looks like, so "--kind
                // --exact" fails as an unknown kind.
                if (++i >= argc) {
                    *error = "--kind needs mpg, m1v or mp3";
                    return false;
                }
                kind = argv[i];
            } else {
                kind = a.substr(7);
            }
            if (kind == "mpg")
                c->kind = OutputKind::mpg;
            else if (kind == "m1v")
                c->kind = OutputKind::m1v;
            else if (kind == "mp3")
                c->kind = OutputKind::mp3;
            else {
                *error = "unknown kind '" + kind + "' (mpg, m1v or mp3)";
                return false;
            }
        } else if (options && a.size() > 1 && a[0] == '-'
            && !std::isdigit(static_cast<unsigned char>(a[1]))) {
            *error = "unknown option '" + a + "'";
            return false;
        } else {
            // A lone "-", a dash followed by a digit, and everything after "--" also land here.
            operands.push_back(a);
        }
    }
    // Checked after the loop so that the order of the options doesn't matter.
    if ((c->frames && !c->exact) || (c->exact && c->bytes)) {
        *error
            = c->bytes ? "--exact takes times or --frames, not --bytes" : "--frames needs --exact";
        return false;
    }
    if (operands.size() < 3) {
        *error = "INPUT, OUTPUT and at least one RANGE are needed";
        return false;
    }
    c->input = operands[0];
    c->output = operands[1];
    for (size_t i = 2; i < operands.size(); i++) {
        const std::string& r = operands[i];
        // Searching from index 1 leaves a leading dash in START, where the number parsers refuse
        // it: "-5-10" splits into "-5" and "10".
        size_t dash = r.find('-', 1);
        if (dash == std::string::npos || r.find('-', dash + 1) != std::string::npos) {
            *error = "range '" + r + "' is not START-END";
            return false;
        }
        std::string start = r.substr(0, dash), end = r.substr(dash + 1);
        // The order test below runs even when parsing failed, so the fields need defined values
        // from the start.
        CutCommand::Range range = {};
        bool ok = c->bytes
            ? parseUnsigned(start, &range.startByte) && parseUnsigned(end, &range.endByte)
            : c->frames
            ? parseUnsigned(start, &range.firstPicture) && parseUnsigned(end, &range.lastPicture)
            : parseClipTime(start, &range.startSeconds) && parseClipTime(end, &range.endSeconds);
        // Picture ranges include both ends, so 7-7 is one picture; equal times or byte offsets
        // would select nothing and are refused.
        bool ordered = c->bytes ? range.startByte < range.endByte
            : c->frames         ? range.firstPicture <= range.lastPicture
                                : range.startSeconds < range.endSeconds;
        if (!ok || !ordered) {
            *error = "range '" + r + "' is not START-END with START before END";
            return false;
        }
        c->ranges.push_back(range);
    }
    return true;
}
