#include "cutter/job_thread.h"

#include <algorithm>
#include <chrono>
#include <sched.h>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// About as long as a job takes: a wait for a running job this short spins, a longer one sleeps.
constexpr auto spinFor = std::chrono::microseconds(400);

// The processors this process may run on.
int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return int(std::max(1u, std::thread::hardware_concurrency()));
    return CPU_COUNT(&set);
}

// The engine's thread and its two helpers (the reader's and the writer's) pay only where each can
// have a processor of its own (measured: on two processors the three ran slower than the
// engine's thread alone), and spinning only where one is left beside them.
// Asked when the first helper starts, not when the program does.
int processors()
{
    static const int count = usableProcessors();
    return count;
}
bool spinning()
{
    return processors() >= 4;
}

// Whether the machine has three processors idle beside the load of the minute before (the
// engine's thread and its helpers each want one): on a machine that is kept busy, a helper is
// handed jobs it gets no processor for in time, and the engine's thread alone does better.
bool processorsIdle()
{
    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    return processors() - load >= 3;
}

inline void relax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

} // namespace

bool JobThread::start(void (*run)(void*), void* context)
{
    if (thread_.joinable())
        return true;
    // TOVALINDER_CUT_THREADS=0 keeps every job on the engine's thread, =1 starts the helpers
    // whatever the machine's load (the tests of both ways).
    const char* forced = std::getenv("TOVALINDER_CUT_THREADS");
    if (forced && *forced == '0')
        return false;
    if (processors() < 3 || (!(forced && *forced == '1') && !processorsIdle()))
        return false;
    run_ = run;
    context_ = context;
    stopping_ = false;
    state_ = idle;
    try {
        thread_ = std::thread(&JobThread::loop, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void JobThread::loop()
{
    for (;;) {
        // The next job mostly comes within a fraction of a millisecond.
        const auto until = std::chrono::steady_clock::now() + spinFor;
        const bool spin = spinning();
        for (int k = 1; spin && state_.load(std::memory_order_relaxed) != posted; k++) {
            relax();
            if (k % 64 == 0 && std::chrono::steady_clock::now() > until)
                break;
        }
        {
            std::unique_lock<std::mutex> held(lock_);
            changed_.wait(held, [this] { return state_.load() == posted || stopping_; });
            if (state_.load() != posted)
                return; // stopping, nothing posted
        }
        int expected = posted;
        if (!state_.compare_exchange_strong(expected, taken, std::memory_order_acquire))
            continue; // the engine's thread took it
        run_(context_);
        {
            std::lock_guard<std::mutex> held(lock_);
            state_.store(idle, std::memory_order_release);
        }
        changed_.notify_all();
    }
}

void JobThread::post()
{
    {
        std::lock_guard<std::mutex> held(lock_);
        state_.store(posted, std::memory_order_release);
    }
    changed_.notify_all();
}

void JobThread::await()
{
    int expected = posted;
    if (state_.compare_exchange_strong(expected, taken, std::memory_order_acquire)) {
        // Not begun: done here.
        run_(context_);
        state_.store(idle, std::memory_order_release);
        return;
    }
    if (expected == idle)
        return;
    // The thread is running it.
    const auto until = std::chrono::steady_clock::now() + spinFor;
    const bool spin = spinning();
    for (int k = 1; spin; k++) {
        if (state_.load(std::memory_order_acquire) == idle)
            return;
        relax();
        if (k % 64 == 0 && std::chrono::steady_clock::now() > until)
            break;
    }
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait(held, [this] { return state_.load(std::memory_order_acquire) == idle; });
}

void JobThread::stop()
{
    if (!thread_.joinable())
        return;
    await();
    {
        std::lock_guard<std::mutex> held(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}
