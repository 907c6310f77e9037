// Drives one driver instance with command strings split the way the channel splits them.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "driver/tv_driver.h"
#include "tests/driver/headless_host.h"

// Runs one driver entry table against its own headless host, so that a test can type command
// strings and read the replies. open has to succeed before send, ask or number, because they pass
// on the instance it stores; the destructor closes that instance while the host member is still
// alive. ask folds a non-zero result into the text "error", and number then throws, since stoll
// finds no digits in it.
struct DeviceSession {
    const TvDriverEntry* entry;
    HeadlessHost host;
    TvInstance* instance = nullptr;

    explicit DeviceSession(const TvDriverEntry* e)
        : entry(e)
    {
    }
    ~DeviceSession()
    {
        if (instance)
            entry->close(instance);
    }
    int open(const std::string& path, const char* type = "TeskVideo")
    {
        TvOpenParams p {};
        p.deviceType = type;
        p.element = path.c_str();
        p.elementPath = path.empty() ? nullptr : path.c_str();
        p.parentWindow = 7;
        p.styleChild = 1;
        p.commandText = "open";
        return entry->open(&host.table, &p, &instance);
    }
    // "status length wait" without the device name; "wait" and "notify" become flags.
    int send(const std::string& text, std::string* reply = nullptr, uintptr_t token = 0)
    {
        std::istringstream in(text);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        TvCommand c {};
        std::string verb = words.at(0);
        std::vector<const char*> args;
        // Word 0 is the verb: "seek to 10 wait" gives the verb seek, the arguments to and 10, and
        // the wait flag.
        for (size_t i = 1; i < words.size(); i++) {
            if (words[i] == "wait")
                c.flags |= TV_COMMAND_WAIT;
            else if (words[i] == "notify")
                c.flags |= TV_COMMAND_NOTIFY;
            else
                args.push_back(words[i].c_str());
        }
        // The command holds bare pointers into verb, words and text, which stay alive until this
        // call returns.
        c.verb = verb.c_str();
        c.argumentCount = int(args.size());
        c.arguments = args.data();
        c.notifyToken = token;
        c.commandText = text.c_str();
        char buffer[256];
        int result = entry->command(instance, &c, buffer, sizeof buffer);
        if (reply)
            *reply = buffer;
        return result;
    }
    std::string ask(const std::string& text)
    {
        std::string reply;
        return send(text, &reply) == 0 ? reply : "error";
    }
    long long number(const std::string& text) { return std::stoll(ask(text)); }
};
