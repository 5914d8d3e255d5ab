/*
 * Wraps one movie player for a video widget. setURL() replaces the player, hangs its view on the
 * GL view and observes two of its notices, whose handlers read the playback state and pass event
 * numbers to the widget. The frame and the keep-ratio flag are stored here and so outlast a change
 * of player. Seeking, visibility and full screen go straight to the current player and are dropped
 * when there is none, so they belong after setURL().
 */
#include "platform/UIVideoViewWrapperIos.h"

#include <new>

#include "core/base/NotificationCenter.h"
#include "core/files/PlatformPaths.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "platform/GEEAGLView.h"
#include "platform/MPMoviePlayerController.h"
#include "platform/UIView.h"
#include "platform/WebURL.h"
#include "ui/VideoPlayer.h"

namespace ge2d {

UIVideoViewWrapperIos* UIVideoViewWrapperIos::create(ui::VideoPlayer* widget) {
    auto* wrapper = new (std::nothrow) UIVideoViewWrapperIos();
    if (!wrapper) return nullptr;
    wrapper->_videoPlayer = widget;
    wrapper->autorelease();
    return wrapper;
}

UIVideoViewWrapperIos::~UIVideoViewWrapperIos() {
    // Also unregisters the observers, whose lambdas hold a bare `this`.
    removePlayer();
    _videoPlayer = nullptr;
}

void UIVideoViewWrapperIos::removePlayer() {
    if (!_moviePlayer) return;
    MPMoviePlayerController* player = _moviePlayer;
    // The field is cleared and the observers go before stop(), so swapping players does not send
    // the widget a stopped event for the old one. The local pointer keeps the player reachable for
    // the final release.
    _moviePlayer = nullptr;
    NotificationCenter::defaultCenter()->removeObserver(this);
    player->stop();
    player->view()->removeFromSuperview();
    player->release();
}

void UIVideoViewWrapperIos::setURL(int sourceKind, const std::string& text) {
    removePlayer();
    std::string url = text;
    // A path that does not start with '/' is taken from the resource root: "a.mp4" becomes
    // resourceRoot() + "a.mp4", with no separator added, while "/tmp/a.mp4" stays as it is.
    if (sourceKind != 1) {
        std::string path = text;
        if (path.empty() || path[0] != '/') path = files::resourceRoot() + path;
        url = web::fileURLForPath(path);
    }
    _moviePlayer = MPMoviePlayerController::create(url);
    // Balanced by the release in removePlayer().
    _moviePlayer->retain();
    _moviePlayer->setMovieSourceType(sourceKind == 1 ? MPMovieSourceType::STREAMING
                                                     : MPMovieSourceType::FILE);
    _moviePlayer->setAllowsAirPlay(false);
    _moviePlayer->setControlStyle(MPMovieControlStyle::EMBEDDED);
    UIView* view = _moviePlayer->view();
    view->setUserInteractionEnabled(true);
    const Color4F clear(0, 0, 0, 0);
    _moviePlayer->backgroundView()->setBackgroundColor(clear);
    view->setBackgroundColor(clear);
    for (UIView* sub : view->subviews()) sub->setBackgroundColor(clear);
    // The stand-in decodes nothing: its picture is a black rectangle.
    view->setBackgroundColor(Color4F::BLACK);
    // Scaling belongs to the player, so the stored flag has to be applied again to each new one.
    setKeepRatioEnabled(_keepRatioEnabled);
    // With no director or GL view the player still exists and can be played, but its view is
    // attached nowhere.
    if (Director::hasInstance()) {
        GLView* glView = Director::getInstance()->getOpenGLView();
        if (auto* gl = glView ? static_cast<GEEAGLView*>(glView->getEAGLView()) : nullptr)
            gl->addSubview(view);
    }
    NotificationCenter* centre = NotificationCenter::defaultCenter();
    // The observers are registered by name alone, so notices from other players can arrive too.
    // The captured pointer serves only for comparison with the sender and holds no reference.
    const void* player = _moviePlayer;
    centre->addObserver(this, kMPMoviePlayerPlaybackDidFinishNotification,
                        [this, player](const Notification& n) {
                            if (n.object == player) videoFinished(n);
                        });
    centre->addObserver(this, kMPMoviePlayerPlaybackStateDidChangeNotification,
                        [this, player](const Notification& n) {
                            if (n.object == player) playStateChange();
                        });
}

void UIVideoViewWrapperIos::setFrame(int left, int top, int width, int height) {
    // Stored even without a player; play() hands the frame to the view of a player made later.
    _left = left;
    _top = top;
    _width = width;
    _height = height;
    if (_moviePlayer) _moviePlayer->view()->setFrame(Rect(left, top, width, height));
}

void UIVideoViewWrapperIos::play() {
    if (!_moviePlayer) return;
    _moviePlayer->view()->setFrame(Rect(_left, _top, _width, _height));
    _moviePlayer->play();
}

void UIVideoViewWrapperIos::pause() {
    if (_moviePlayer) _moviePlayer->pause();
}

void UIVideoViewWrapperIos::resume() {
    // Only a paused player goes on; a stopped one is not started again by this call.
    if (_moviePlayer && _moviePlayer->playbackState() == MPMoviePlaybackState::PAUSED) _moviePlayer->play();
}

void UIVideoViewWrapperIos::stop() {
    if (_moviePlayer) _moviePlayer->stop();
}

void UIVideoViewWrapperIos::seekTo(float seconds) {
    if (_moviePlayer) _moviePlayer->setCurrentPlaybackTime(seconds);
}

void UIVideoViewWrapperIos::setVisible(bool visible) {
    if (_moviePlayer) _moviePlayer->view()->setHidden(!visible);
}

void UIVideoViewWrapperIos::setFullScreenEnabled(bool enabled) {
    if (_moviePlayer) _moviePlayer->setFullscreen(enabled, true);
}

bool UIVideoViewWrapperIos::isFullScreenEnabled() const {
    return _moviePlayer && _moviePlayer->isFullscreen();
}

void UIVideoViewWrapperIos::setKeepRatioEnabled(bool enabled) {
    _keepRatioEnabled = enabled;
    if (_moviePlayer) {
        _moviePlayer->setScalingMode(enabled ? MPMovieScalingMode::ASPECT_FIT : MPMovieScalingMode::FILL);
    }
}

void UIVideoViewWrapperIos::videoFinished(const Notification&) {
    // A finish notice that arrives with the player already stopped is ignored, so a stop reaches
    // the widget as event 2 from playStateChange() and not as a completion too.
    if (_videoPlayer && _moviePlayer && _moviePlayer->playbackState() != MPMoviePlaybackState::STOPPED) {
        _videoPlayer->onPlayEvent(3);
    }
}

void UIVideoViewWrapperIos::playStateChange() {
    if (!_videoPlayer || !_moviePlayer) return;
    // States other than these three send the widget nothing.
    switch (_moviePlayer->playbackState()) {
        case MPMoviePlaybackState::STOPPED:
            _videoPlayer->onPlayEvent(2);
            break;
        case MPMoviePlaybackState::PLAYING:
            _videoPlayer->onPlayEvent(0);
            break;
        case MPMoviePlaybackState::PAUSED:
            _videoPlayer->onPlayEvent(1);
            break;
        default:
            break;
    }
}

}  // namespace ge2d
