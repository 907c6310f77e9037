// A thread that runs one job at a time for the engine's thread: the engine posts the job (whose
// data it set beforehand) and later awaits its end. Jobs follow each other closely (one per
// reader window, a fraction of a millisecond apart), so each side spins a little before it
// sleeps: a thread woken from sleep on a busy machine may start hundreds of microseconds late,
// and the engine would wait for that at every window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class JobThread {
public:
    JobThread() = default;
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;
    ~JobThread() { stop(); }

    // Starts the thread, which calls run(context) for each job posted; false when no thread can
    // be started.
    bool start(void (*run)(void*), void* context);
    bool running() const { return thread_.joinable(); }
    // Hands the job to the thread; the one before must have ended (await).
    void post();
    // Waits for the job posted last to end; at once when none is running. What the job wrote is
    // then seen by the caller.
    void await();
    // Lets the job posted last end and stops the thread.
    void stop();

private:
    void loop();
    // Waits until the flag has the value, spinning first.
    void waitFor(const std::atomic<bool>& flag, bool value);

    std::thread thread_;
    void (*run_)(void*) = nullptr;
    void* context_ = nullptr;
    std::atomic<bool> posted_ { false }; // a job is posted and has not ended
    std::atomic<bool> stopping_ { false };
    std::mutex lock_;
    std::condition_variable changed_;
};
