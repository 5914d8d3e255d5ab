/*
 * Runs a movie's playback as a clock and a set of notices. play() registers a per-frame callback
 * with the Director's scheduler, and advance() adds up frame times until the duration is reached.
 * A refused URL, a stop and reaching the end all meet in finish(), which posts the did-finish
 * notice. Observers may call back into the player or drop it, so the order of scheduling, state
 * writes and notices matters.
 */
#include "platform/MPMoviePlayerController.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "core/base/Log.h"
#include "core/base/NotificationCenter.h"
#include "core/base/Scheduler.h"
#include "director/Director.h"
#include "platform/UIView.h"
#include "platform/WebURL.h"

namespace ge2d {

MPMoviePlayerController* MPMoviePlayerController::create(const std::string& contentURL) {
    auto* player = new (std::nothrow) MPMoviePlayerController();
    if (!player) return nullptr;
    player->_contentURL = contentURL;
    player->_view = UIView::viewWithFrame(Rect::ZERO);
    player->_view->retain();
    player->_view->setBackgroundColor(Color4F::BLACK);
    player->_backgroundView = UIView::viewWithFrame(Rect::ZERO);
    player->_backgroundView->retain();
    player->_view->addSubview(player->_backgroundView);
    player->autorelease();
    return player;
}

MPMoviePlayerController::~MPMoviePlayerController() {
    // The scheduled callback holds a bare pointer to this player, so it has to go before the
    // object does.
    schedule(false);
    _backgroundView->release();
    _view->removeFromSuperview();
    _view->release();
}

void MPMoviePlayerController::setFullscreen(bool on, bool) {
    _fullscreen = on;
}

void MPMoviePlayerController::schedule(bool on) {
    // Repeated calls change nothing, and without a Director the flag stays as it was.
    if (on == _scheduled || !Director::hasInstance()) return;
    Scheduler* scheduler = Director::getInstance()->getScheduler();
    if (on) {
        scheduler->schedulePerFrame([this](float dt) { advance(dt); }, this, 0, false);
    } else {
        scheduler->unscheduleUpdate(this);
    }
    _scheduled = on;
}

void MPMoviePlayerController::setState(MPMoviePlaybackState state) {
    if (state == _state) return;
    // Written before the notice, so an observer that asks for the state reads the new one.
    _state = state;
    NotificationCenter::defaultCenter()->postNotification(kMPMoviePlayerPlaybackStateDidChangeNotification,
                                                          this);
}

void MPMoviePlayerController::finish(MPMovieFinishReason reason, const std::string& error) {
    Notification n;
    n.name = kMPMoviePlayerPlaybackDidFinishNotification;
    n.object = this;
    n.userInfo[kMPMoviePlayerPlaybackDidFinishReasonUserInfoKey] = Value(static_cast<int>(reason));
    if (!error.empty()) n.userInfo[kMPMoviePlayerErrorUserInfoKey] = Value(error);
    retain();  // an observer may drop its player while hearing of its end
    NotificationCenter::defaultCenter()->postNotification(n);
    release();
}

bool MPMoviePlayerController::canPlay(std::string* why) const {
    std::string scheme = web::urlScheme(_contentURL);
    // Web addresses pass on their scheme alone; only a file URL is checked on disk, where a
    // directory fails too.
    if (scheme == "http" || scheme == "https") return true;
    if (scheme != "file") {
        *why = "unsupported scheme";
        return false;
    }
    std::string path;
    struct stat st {};
    if (!web::filePathFromURL(_contentURL, &path) || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        *why = "no such file";
        return false;
    }
    return true;
}

void MPMoviePlayerController::play() {
    if (_state == MPMoviePlaybackState::PLAYING) return;
    std::string why;
    if (!canPlay(&why)) {
        logMessage("VIDEO: cannot play \"%s\" (%s)", _contentURL.c_str(), why.c_str());
        // The state is left alone here, so a refused play posts no state notice.
        finish(MPMovieFinishReason::PLAYBACK_ERROR, why);
        return;
    }
    if (_position >= _duration && _duration > 0.0) _position = 0.0;
    // Scheduled before the notice, so an observer that pauses at once really removes the callback.
    schedule(true);
    setState(MPMoviePlaybackState::PLAYING);
}

void MPMoviePlayerController::pause() {
    if (_state != MPMoviePlaybackState::PLAYING) return;
    schedule(false);
    setState(MPMoviePlaybackState::PAUSED);
}

void MPMoviePlayerController::stop() {
    schedule(false);
    // Read before the state changes: stopping a stopped player rewinds it but posts no notice.
    bool wasStopped = _state == MPMoviePlaybackState::STOPPED;
    _position = 0.0;
    setState(MPMoviePlaybackState::STOPPED);
    if (!wasStopped) finish(MPMovieFinishReason::USER_EXITED, std::string());
}

void MPMoviePlayerController::setCurrentPlaybackTime(double seconds) {
    // With a duration of 10, 12 becomes 10 and -3 becomes 0. The inner max keeps the upper bound
    // from falling below the lower, which std::clamp requires.
    _position = std::clamp(seconds, 0.0, std::max(_duration, 0.0));
}

void MPMoviePlayerController::advance(float dt) {
    if (_state != MPMoviePlaybackState::PLAYING) return;
    _position += dt;
    if (_position < _duration) return;
    _position = _duration;
    schedule(false);
    // The hold inside finish() ends before it returns, and the writes after it still need the
    // player.
    retain();
    finish(MPMovieFinishReason::PLAYBACK_ENDED, std::string());
    _state = MPMoviePlaybackState::STOPPED;
    _position = 0.0;
    release();
}

}  // namespace ge2d
