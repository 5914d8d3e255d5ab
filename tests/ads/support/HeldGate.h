#pragma once

// A gate that a held worker task or server handler waits at until the test opens it. Held
// through a shared pointer by the waiter: it may still be waking when the test's holder has
// gone.

#include <condition_variable>
#include <memory>
#include <mutex>

namespace wqtest {

class HeldGate {
public:
    static std::shared_ptr<HeldGate> make() { return std::make_shared<HeldGate>(); }
    // Blocks until open() was called (at once if it was).
    void wait() {
        std::unique_lock<std::mutex> lock(_mutex);
        _wake.wait(lock, [this] { return _open; });
    }
    void open() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _open = true;
        }
        _wake.notify_all();
    }

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _open = false;
};

}  // namespace wqtest
