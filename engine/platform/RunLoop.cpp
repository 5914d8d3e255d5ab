/*
 * Drives the engine refresh by refresh: run alternates waitForRefresh, which holds the pace, with
 * runOnce, which performs the sources and fires the links. A pass walks copies of both lists,
 * because the code it calls may change them, and checks each entry against the live state before
 * using it. The refresh count is the shared measure of time: virtual time is computed from it, and
 * the real clock's due times are counted from it. Nothing here locks, so a loop and its links
 * belong to one thread.
 */
#include "platform/RunLoop.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/PlatformDefaults.h"

namespace ge2d::platform {

namespace {

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Further behind than this, the real clock stops catching up and starts counting afresh.
constexpr int kMaxLateRefreshes = 4;

}  // namespace

// --- display link ----------------------------------------------------------------------

std::shared_ptr<DisplayLink> DisplayLink::create(Callback callback) {
    return std::make_shared<DisplayLink>(std::move(callback));
}

void DisplayLink::addToRunLoop(RunLoop* loop) {
    if (!_valid || _loop) return;
    _loop = loop;
    _refreshesToWait = 0;
    // shared_from_this needs a shared owner to exist already, which create provides.
    loop->addLink(shared_from_this());
}

void DisplayLink::invalidate() {
    _valid = false;
    if (_loop) {
        RunLoop* loop = _loop;
        _loop = nullptr;
        loop->removeLink(this);  // may drop the last owner: touch nothing after this
    }
}

void DisplayLink::refresh() {
    if (_refreshesToWait > 0) {
        --_refreshesToWait;
        return;
    }
    // Set before the callback runs: with interval 3 the wait becomes 2, so the link fires, skips
    // two refreshes and fires again. An interval changed inside the callback counts from the next
    // firing.
    _refreshesToWait = std::max(_frameInterval, 1) - 1;
    if (_callback) _callback(this);
}

// --- run loop ----------------------------------------------------------------------------

RunLoop* RunLoop::current() {
    static RunLoop mainLoop;
    return &mainLoop;
}

void RunLoop::setClock(Clock clock) {
    _clock = clock;
    _pacingStart = -1.0;
}

double RunLoop::now() const {
    if (_clock == Clock::VIRTUAL) return static_cast<double>(_refreshes) / kRefreshRate;
    return monotonicSeconds();
}

void RunLoop::addSource(RunLoopSource* source, int order) {
    // Adding a source again moves it rather than listing it twice.
    removeSource(source);
    auto at = std::upper_bound(_sources.begin(), _sources.end(), order,
                               [](int o, const SourceEntry& e) { return o < e.order; });
    _sources.insert(at, SourceEntry{source, order});
}

void RunLoop::removeSource(RunLoopSource* source) {
    _sources.erase(std::remove_if(_sources.begin(), _sources.end(),
                                  [source](const SourceEntry& e) { return e.source == source; }),
                   _sources.end());
}

void RunLoop::addLink(const std::shared_ptr<DisplayLink>& link) {
    _links.push_back(link);
}

void RunLoop::removeLink(DisplayLink* link) {
    _links.erase(std::remove_if(_links.begin(), _links.end(),
                                [link](const std::shared_ptr<DisplayLink>& l) { return l.get() == link; }),
                 _links.end());
}

void RunLoop::performSources(bool afterLinks) {
    // Copies: a source or a link may add or remove sources and links while it runs.
    std::vector<SourceEntry> sources = _sources;
    for (const auto& entry : sources) {
        if ((entry.order >= kAfterDisplayLinks) != afterLinks) continue;
        // A source removed earlier in this pass may already be destroyed, so its pointer is only
        // compared until it is found in the live list.
        bool stillThere = std::any_of(_sources.begin(), _sources.end(),
                                      [&](const SourceEntry& e) { return e.source == entry.source; });
        if (stillThere) entry.source->perform(*this);
    }
}

void RunLoop::runOnce() {
    performSources(false);
    if (_stopped) {  // a source ended the loop: this pass draws nothing more
        ++_refreshes;
        return;
    }
    // The copied pointers keep a link alive even when its own callback invalidates it.
    std::vector<std::shared_ptr<DisplayLink>> links = _links;
    for (const auto& link : links) {
        if (link->isValid() && link->_loop == this) link->refresh();
    }
    performSources(true);
    ++_refreshes;
}

void RunLoop::waitForRefresh() {
    if (_clock == Clock::VIRTUAL) return;
    double t = monotonicSeconds();
    if (_pacingStart < 0.0) {
        _pacingStart = t;
        _pacingBase = _refreshes;
        return;
    }
    // Counted from a fixed start, so sleep errors do not add up: 30 refreshes after a start at
    // 10.0 s, the next is due at 10.5 s.
    double due = _pacingStart + static_cast<double>(_refreshes - _pacingBase) / kRefreshRate;
    if (t < due) {
        std::this_thread::sleep_for(std::chrono::duration<double>(due - t));
    } else if (t - due > static_cast<double>(kMaxLateRefreshes) / kRefreshRate) {
        // A long stall (a debugger, a slow frame): do not race to make up the lost refreshes.
        _pacingStart = t;
        _pacingBase = _refreshes;
    }
}

void RunLoop::run() {
    _stopped = false;
    while (!_stopped) {
        waitForRefresh();
        runOnce();
    }
}

void RunLoop::restartClock() {
    _refreshes = 0;
    // Forces a new start point; the next wait sets it together with the base.
    _pacingStart = -1.0;
    _pacingBase = 0;
}

void RunLoop::reset() {
    // invalidate erases the link from _links, so the walk needs a copy.
    for (const auto& link : std::vector<std::shared_ptr<DisplayLink>>(_links)) link->invalidate();
    _links.clear();
    _sources.clear();
    _clock = Clock::REAL;
    _refreshes = 0;
    _pacingStart = -1.0;
    _pacingBase = 0;
    _stopped = false;
}

}  // namespace ge2d::platform
