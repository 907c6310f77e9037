// A scripted test driver (scripted.dll): loads like any driver file, appends every command string
// it receives to the file named by $TOVALINDER_SCRIPT_LOG (one line each, open and close
// included), and answers from the script named by $TOVALINDER_SCRIPT.
//
// Script lines are "PATTERN => CODE [REPLY]": the first line whose pattern matches the whole
// command string (case-insensitively; '*' any text, '?' one character) gives the result code
// (0 or an MCI error number) and the reply text. "${window}" in a reply stands for the handle of
// a real video window that the driver creates on first use, as a child of the open's parent.
// Lines starting with '#' and blank lines are ignored. A command no line matches succeeds with an
// empty reply. Both files are read afresh at every open.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "driver/tv_driver.h"

namespace {

struct Rule {
    std::string pattern;
    int code = 0;
    std::string reply;
};

bool globMatch(const char* p, const char* t)
{
    // Iterative match with one back-track point, so no pattern can make it slow.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*t) {
        if (*p == '*') {
            star = p++;
            resume = t;
        } else if (*p == '?'
            || (*p
                && tolower(static_cast<unsigned char>(*p))
                    == tolower(static_cast<unsigned char>(*t)))) {
            p++;
            t++;
        } else if (star) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*')
        p++;
    return *p == 0;
}

std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    size_t b = s.find_last_not_of(" \t\r\n");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<Rule> readScript()
{
    std::vector<Rule> rules;
    const char* name = getenv("TOVALINDER_SCRIPT");
    if (!name)
        return rules;
    std::ifstream in(name);
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        size_t arrow = line.find("=>");
        if (line.empty() || line[0] == '#' || arrow == std::string::npos)
            continue;
        Rule rule;
        rule.pattern = trim(line.substr(0, arrow));
        std::string rest = trim(line.substr(arrow + 2));
        size_t space = rest.find(' ');
        rule.code = atoi(rest.substr(0, space).c_str());
        rule.reply = space == std::string::npos ? "" : trim(rest.substr(space + 1));
        rules.push_back(rule);
    }
    return rules;
}

void logCommand(const char* text)
{
    const char* name = getenv("TOVALINDER_SCRIPT_LOG");
    if (!name)
        return;
    if (FILE* log = fopen(name, "a")) {
        fprintf(log, "%s\n", text);
        fclose(log);
    }
}

} // namespace

struct TvInstance {
    const TvHost* host;
    std::vector<Rule> rules;
    uintptr_t parent = 0;
    int child = 0;
    uintptr_t window = 0;

    const Rule* match(const char* text) const
    {
        std::string command = trim(text);
        for (const Rule& rule : rules)
            if (globMatch(rule.pattern.c_str(), command.c_str()))
                return &rule;
        return nullptr;
    }
};

namespace {

int scriptOpen(const TvHost* host, const TvOpenParams* params, TvInstance** out)
{
    logCommand(params->commandText);
    auto* d = new TvInstance { host, readScript() };
    d->parent = params->parentWindow;
    d->child = params->styleChild;
    const Rule* rule = d->match(params->commandText);
    if (rule && rule->code != 0) {
        delete d;
        return rule->code;
    }
    *out = d;
    return 0;
}

int scriptCommand(TvInstance* d, const TvCommand* c, char* reply, size_t length)
{
    logCommand(c->commandText);
    const Rule* rule = d->match(c->commandText);
    if (!rule)
        return 0;
    std::string text = rule->reply;
    size_t at = text.find("${window}");
    if (at != std::string::npos) {
        if (!d->window)
            d->window = d->host->createVideoWindow(d->host->context, d->parent, d->child, 352, 288);
        text.replace(at, 9, std::to_string(d->window));
    }
    if (reply && length) {
        if (text.size() + 1 > length)
            return 268; // the reply does not fit
        memcpy(reply, text.c_str(), text.size() + 1);
    }
    return rule->code;
}

void scriptDrain(TvInstance*) { }

void scriptClose(TvInstance* d)
{
    logCommand("close");
    if (d->window)
        d->host->destroyVideoWindow(d->host->context, d->window);
    delete d;
}

const TvDriverEntry scriptEntry
    = { TV_DRIVER_VERSION, &scriptOpen, &scriptCommand, &scriptDrain, &scriptClose };

} // namespace

extern "C" __attribute__((visibility("default"))) const TvDriverEntry* tvDriverEntry(void)
{
    return &scriptEntry;
}
