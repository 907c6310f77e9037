// Window timers over QTimer: each (window, id) posts WM_TIMER when due, at most one pending at a
// time (later expiries coalesce into the one already queued, as Win32 timers do).
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "platform/win32_window.h"
#include "platform/window_records.h"

namespace {

// One record per (window, id) pair: SetTimer reuses an existing one. pending is true while this
// timer's WM_TIMER waits in the queue.
struct TimerRecord {
    HWND window;
    UINT_PTR id;
    TIMERPROC proc;
    std::unique_ptr<QTimer> timer;
    bool pending = false;
};

// Held by pointer so that a record keeps its address when the vector grows; the timeout lambdas
// rely on that.
std::vector<std::unique_ptr<TimerRecord>> timers;
UINT_PTR nextThreadTimerId = 0x7F00;

TimerRecord* findTimer(HWND window, UINT_PTR id)
{
    for (auto& record : timers) {
        if (record->window == window && record->id == id)
            return record.get();
    }
    return nullptr;
}

// Only queues a message and runs no program code, so KillTimer cannot destroy the QTimer from
// within its own signal.
void timerExpired(TimerRecord* record)
{
    if (record->pending)
        return;
    record->pending = true;
    QueuedMessage queued;
    queued.msg
        = MSG { record->window, WM_TIMER, record->id, LPARAM(record->proc), GetTickCount(), {} };
    postQueuedMessage(queued);
}

} // namespace

// Without a window the given id is ignored and a fresh one is returned, the first being 0x7F01;
// KillTimer needs that id. An elapse of 0 gives a 10 ms period.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC proc)
{
    ensurePlatformApplication();
    if (window && !findWindow(window))
        return 0;
    if (!window)
        id = ++nextThreadTimerId;
    // Win32 raises periods below USER_TIMER_MINIMUM to it.
    int periodMs = int(std::clamp<UINT>(elapseMs, 10, 0x7FFFFFFF));
    TimerRecord* record = findTimer(window, id);
    if (!record) {
        auto created = std::make_unique<TimerRecord>();
        created->window = window;
        created->id = id;
        created->timer = std::make_unique<QTimer>();
        created->timer->setTimerType(Qt::PreciseTimer);
        record = created.get();
        // The raw pointer stays valid because the record owns the QTimer: destroying the record
        // also ends the connection.
        QObject::connect(
            created->timer.get(), &QTimer::timeout, [record] { timerExpired(record); });
        timers.push_back(std::move(created));
    }
    record->proc = proc;
    // Starting a running QTimer restarts it, so setting an existing timer again begins a full new
    // period.
    record->timer->start(periodMs);
    return id ? id : 1;
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    auto it = std::find_if(timers.begin(), timers.end(),
        [&](const auto& record) { return record->window == window && record->id == id; });
    if (it == timers.end())
        return FALSE;
    timers.erase(it);
    removeQueuedTimerMessages(window, id);
    return TRUE;
}

void killTimersOf(HWND window)
{
    // Ids are collected first because KillTimer erases from the vector, which would invalidate the
    // iteration.
    std::vector<UINT_PTR> ids;
    for (auto& record : timers) {
        if (record->window == window)
            ids.push_back(record->id);
    }
    for (UINT_PTR id : ids)
        KillTimer(window, id);
}

// Lets the next expiry post again; without this call the timer would stay silent after its first
// message. A timer already killed is ignored.
void timerMessageRetrieved(HWND window, UINT_PTR id)
{
    if (TimerRecord* record = findTimer(window, id))
        record->pending = false;
}

void timerMessageRemoved(HWND window, UINT_PTR id)
{
    timerMessageRetrieved(window, id);
}

void killAllTimers()
{
    while (!timers.empty())
        KillTimer(timers.back()->window, timers.back()->id);
}
