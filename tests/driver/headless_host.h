// A host for driver tests without any window system: video windows are numbers, frames are kept,
// notifications are recorded, drains run when the test pumps.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "driver/tv_driver.h"

// Fills a TvHost callback table with functions that record or count what a driver asks for and
// show nothing. Callbacks that keep state find this object through table.context, which holds its
// own address, so it must stay where it was built: a copy's callbacks would still write to the
// first object.
struct HeadlessHost {
    TvHost table {};
    uintptr_t nextWindow = 100;
    std::vector<uintptr_t> windows;
    uintptr_t lastParent = 0;
    int framesPresented = 0;
    std::vector<std::pair<uintptr_t, uint32_t>> notifications;
    // Atomic, so that requests from a driver's own threads can be counted while the test thread
    // reads.
    std::atomic<int> drainRequests { 0 };

    HeadlessHost()
    {
        table.version = TV_DRIVER_VERSION;
        table.context = this;
        table.createVideoWindow = [](void* c, uintptr_t parent, int, int, int) -> uintptr_t {
            auto* h = static_cast<HeadlessHost*>(c);
            h->lastParent = parent;
            h->windows.push_back(h->nextWindow);
            // Numbers run 100, 101, 102 and are not given out again after a window is destroyed.
            return h->nextWindow++;
        };
        table.destroyVideoWindow = [](void* c, uintptr_t w) {
            auto& v = static_cast<HeadlessHost*>(c)->windows;
            v.erase(std::remove(v.begin(), v.end(), w), v.end());
        };
        table.showVideoWindow = [](void*, uintptr_t, int) {};
        table.videoWindowSize = [](void*, uintptr_t, int* w, int* h) {
            *w = 352;
            *h = 288;
            return 1;
        };
        table.presentFrame = [](void* c, uintptr_t, const void*, int, int, int) {
            static_cast<HeadlessHost*>(c)->framesPresented++;
        };
        table.notify = [](void* c, uintptr_t token, uint32_t code) {
            static_cast<HeadlessHost*>(c)->notifications.push_back({ token, code });
        };
        table.requestDrain = [](void* c) { static_cast<HeadlessHost*>(c)->drainRequests++; };
        table.resolvePath = [](void*, const char* path, char* out, size_t length) {
            // The ending zero needs room too: a path of 10 characters fits a length of 11 but not
            // 10.
            if (strlen(path) + 1 > length)
                return 0;
            strcpy(out, path);
            return 1;
        };
    }
};
