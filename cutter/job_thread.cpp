#include "cutter/job_thread.h"

#include <algorithm>
#include <chrono>
#include <sched.h>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// About as long as a job takes: a wait this short spins, a longer one sleeps.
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

// The engine's thread and its two helpers (the reader's and the writer's) pay only where each has
// a processor of its own, and spinning only where one is left beside them (measured: on two
// processors the three run slower than the engine's thread alone, and spinning helpers on three
// take the engine's processor from it).
const int processors = usableProcessors();
const bool spinning = processors >= 4;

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
    if (processors < 3)
        return false;
    run_ = run;
    context_ = context;
    stopping_ = false;
    try {
        thread_ = std::thread(&JobThread::loop, this);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void JobThread::waitFor(const std::atomic<bool>& flag, bool value)
{
    const auto until = std::chrono::steady_clock::now() + spinFor;
    for (int k = 1; spinning; k++) {
        if (flag.load(std::memory_order_acquire) == value)
            return;
        relax();
        if (k % 64 == 0 && std::chrono::steady_clock::now() > until)
            break;
    }
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait(held, [&] {
        return flag.load(std::memory_order_acquire) == value
            || (&flag == &posted_ && value && stopping_.load(std::memory_order_acquire));
    });
}

void JobThread::loop()
{
    for (;;) {
        waitFor(posted_, true);
        if (!posted_.load(std::memory_order_acquire))
            return; // stopping, nothing posted
        run_(context_);
        {
            std::lock_guard<std::mutex> held(lock_);
            posted_.store(false, std::memory_order_release);
        }
        changed_.notify_all();
    }
}

void JobThread::post()
{
    {
        std::lock_guard<std::mutex> held(lock_);
        posted_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
}

void JobThread::await()
{
    if (thread_.joinable())
        waitFor(posted_, false);
}

void JobThread::stop()
{
    if (!thread_.joinable())
        return;
    await();
    {
        std::lock_guard<std::mutex> held(lock_);
        stopping_.store(true, std::memory_order_release);
    }
    changed_.notify_all();
    thread_.join();
}
