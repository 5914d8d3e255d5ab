/*
 * Runs posted tasks one by one on a private thread: post() queues under the mutex, loop() pops and
 * runs, and waitIdle() sleeps until _pending, which still counts the running task, reaches zero.
 */
#include "ads/core/WQWorker.h"

#include "core/util/ThreadName.h"

// _thread is declared last, so the mutex, queue and flags exist before loop() uses them.
WQWorker::WQWorker() : _thread([this] { loop(); }) {}

WQWorker::~WQWorker() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stop = true;
    }
    _wake.notify_one();
    _thread.join();
}

void WQWorker::post(Task task) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _tasks.push_back(std::move(task));
        ++_pending;
    }
    _wake.notify_one();
}

void WQWorker::waitIdle() {
    std::unique_lock<std::mutex> lock(_mutex);
    _idle.wait(lock, [this] { return _pending == 0; });
}

size_t WQWorker::pending() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _pending;
}

void WQWorker::loop() {
    ge2d::nameThisThread("kolva-sdk");
    std::unique_lock<std::mutex> lock(_mutex);
    while (true) {
        _wake.wait(lock, [this] { return _stop || !_tasks.empty(); });
        if (_tasks.empty()) return;  // stopping, and everything posted has run
        Task task = std::move(_tasks.front());
        _tasks.pop_front();
        // The mutex is free while a task runs, so the task may itself call post().
        lock.unlock();
        task();
        task = nullptr;  // its captures go before the task counts as finished
        lock.lock();
        if (--_pending == 0) _idle.notify_all();
    }
}
