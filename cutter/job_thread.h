// A thread that runs one job at a time for the engine's thread: the engine posts the job (whose
// data it set beforehand) and later awaits its end. A job the thread has not begun when it is
// awaited is run by the awaiting thread itself: on a busy machine a thread woken from sleep may
// start milliseconds late, and the engine would wait for that at every window. Jobs take a
// fraction of a millisecond and follow each other as closely, so the thread spins a little for
// the next one, and the engine for the end of one the thread is running, before they sleep.
// No thread is started where the process has fewer than three processors or the machine has
// not three idle: the engine's thread then does every job itself, as a single thread would.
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
    // be started or there are not the processors for one to help (see above).
    bool start(void (*run)(void*), void* context);
    bool running() const { return thread_.joinable(); }
    // Hands the job to the thread; the one before must have ended (await).
    void post();
    // Returns when the job posted last has ended, running it here when the thread has not begun
    // it; at once when none is posted. What the job wrote is then seen by the caller.
    void await();
    // Lets the job posted last end and stops the thread.
    void stop();

private:
    enum State { idle, posted, taken };
    void loop();

    std::thread thread_;
    void (*run_)(void*) = nullptr;
    void* context_ = nullptr;
    std::atomic<int> state_ { idle };
    bool stopping_ = false; // guarded by lock_
    std::mutex lock_;
    std::condition_variable changed_;
};
