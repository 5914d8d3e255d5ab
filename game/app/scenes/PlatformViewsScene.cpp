/*
 * Shows three native views over the GL view and logs what they report. On entering, the scene
 * converts each view's design rectangle to view points, then creates, retains and configures the
 * view. On leaving, it releases all three. The text field and the movie view are handed pointers
 * to two logger objects that are members of the scene, so the scene must outlive its views. The
 * web view reports through lambdas instead.
 */
#include "game/app/scenes/PlatformViewsScene.h"

#include <new>
#include <string>

#include "core/base/Log.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "platform/GEEAGLView.h"
#include "platform/UIEditBoxImplIOS_objc.h"
#include "platform/UIVideoViewWrapperIos.h"
#include "platform/UIWebViewWrapper.h"
#include "scene/Layer.h"
#include "scene/Scene.h"
#include "ui/EditBox.h"
#include "ui/VideoPlayer.h"

namespace kolva::platformviews {

using namespace ge2d;

namespace {

// The engine side of the text field: it logs what editing reports.
class LoggingEditBox : public ui::EditBox, public ui::EditBoxImpl, public ui::EditBoxDelegate {
public:
    // The object is its own delegate and its own edit box, so whatever the native field looks up
    // through this getter or getEditBox leads back here. The getters are const but return mutable
    // pointers, hence the casts.
    ui::EditBoxDelegate* getDelegate() const override { return const_cast<LoggingEditBox*>(this); }
    int getMaxLength() const override { return 20; }
    // The text kept here is what the "ended" line prints; the "changed" line prints its own
    // argument instead.
    void storeText(const std::string& text) override { _text = text; }
    void refreshInactiveText() override {}
    ui::EditBox* getEditBox() const override { return const_cast<LoggingEditBox*>(this); }
    // Silent on purpose of the log: the overload taking an EditBox writes the "ended" line, so the
    // end is not logged twice.
    void editBoxEditingDidEnd(const std::string&) override {}
    void editBoxEditingDidBegin(ui::EditBox*) override { logMessage("EDITBOX: began"); }
    void editBoxEditingDidEnd(ui::EditBox*) override { logMessage("EDITBOX: ended %s", _text.c_str()); }
    void editBoxTextChanged(ui::EditBox*, const std::string& text) override {
        logMessage("EDITBOX: changed %s", text.c_str());
    }
    void editBoxReturn(ui::EditBox*) override { logMessage("EDITBOX: return"); }

private:
    std::string _text;
};

class LoggingVideo : public ui::VideoPlayer {
public:
    void onPlayEvent(int event) override { logMessage("VIDEO: event %d", event); }
};

// A design rectangle (centre x, centre y, size) in the GL view's points, origin top left.
Rect toViewPoints(float centreX, float centreY, float width, float height) {
    GLView* glView = Director::getInstance()->getOpenGLView();
    const Rect& viewport = glView->getViewPortRect();
    float scale = glView->getContentScaleFactor();
    // The top edge is centre plus half the height because design y grows upwards; it is subtracted
    // from the design height below to measure downwards. For the field, 1000 + 40 = 1040, which is
    // 240 below the top of a 1280 design. With a y scale of 1.5, no viewport offset and a content
    // scale of 2, y becomes 240 * 1.5 / 2 = 180.
    float left = centreX - width / 2, top = centreY + height / 2;
    float x = (left * glView->getScaleX() + viewport.origin.x) / scale;
    float y =
        ((glView->getDesignResolutionSize().height - top) * glView->getScaleY() + viewport.origin.y) / scale;
    return Rect(x, y, width * glView->getScaleX() / scale, height * glView->getScaleY() / scale);
}

class PlatformViewsScene : public Scene {
public:
    static PlatformViewsScene* create() {
        auto* scene = new (std::nothrow) PlatformViewsScene();
        if (!scene || !scene->init()) {
            // Deleting null does nothing, so one branch serves both a failed allocation and a
            // failed init.
            delete scene;
            return nullptr;
        }
        scene->autorelease();
        return scene;
    }

    void onEnter() override {
        Scene::onEnter();
        addChild(LayerColor::createWithColor(Color4B(236, 232, 220, 255)));
        float centreX = Director::getInstance()->getOpenGLView()->getDesignResolutionSize().width / 2;
        makeField(toViewPoints(centreX, kFieldCentreY, kFieldWidth, kFieldHeight));
        makeWebView(toViewPoints(centreX, kWebCentreY, kWebWidth, kWebHeight));
        makeMovie(toViewPoints(centreX, kMovieCentreY, kMovieWidth, kMovieHeight));
    }

    void onExit() override {
        // Each owner takes its view off the GL view as it goes.
        if (_field) _field->release();
        if (_web) _web->release();
        if (_movie) _movie->release();
        // Cleared so that a repeated exit cannot release the same view twice.
        _field = nullptr;
        _web = nullptr;
        _movie = nullptr;
        Scene::onExit();
    }

private:
    void makeField(const Rect& frame) {
        _field = UIEditBoxImplIOS_objc::create(frame, &_editBox);
        _field->retain();
        _field->setInputMode(1);
        _field->setReturnType(1);
        _field->setTextColor(Color4F(0.1f, 0.1f, 0.1f, 1.0f));
        _field->setPlaceHolder("tap to type");
        // The font follows the converted frame, not the design height: a frame 60 points high gets
        // a 30 point font.
        _field->setFont(UIFont::systemFontOfSize(frame.size.height / 2));
        _field->textInput()->setBackgroundColor(Color4F::WHITE);
        _field->setVisible(true);
        Director* director = Director::getInstance();
        auto* gl = static_cast<GEEAGLView*>(director->getOpenGLView()->getEAGLView());
        if (gl) gl->addSubview(_field->textInput());
    }

    void makeWebView(const Rect& frame) {
        _web = UIWebViewWrapper::webViewWrapper();
        _web->retain();
        _web->setFrameWithX(frame.origin.x, frame.origin.y, frame.size.width, frame.size.height);
        // Both callbacks are set before loadUrl, so no result can arrive without a listener. They
        // capture nothing and so do not depend on the scene.
        _web->setDidFinishLoading(
            [](const std::string& url) { logMessage("WEBVIEW: finished %s", url.c_str()); });
        _web->setDidFailLoading(
            [](const std::string& url) { logMessage("WEBVIEW: failed %s", url.c_str()); });
        _web->loadUrl(kWebAddress);
    }

    void makeMovie(const Rect& frame) {
        _movie = UIVideoViewWrapperIos::create(&_video);
        _movie->retain();
        _movie->setURL(1, kMovieAddress);
        // The casts drop fractions: a y of 619.5 becomes 619.
        _movie->setFrame(static_cast<int>(frame.origin.x), static_cast<int>(frame.origin.y),
                         static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
        _movie->setKeepRatioEnabled(true);
        _movie->play();
    }

    // Held by value, as the native views get their addresses; onExit releases those views before
    // these members are destroyed.
    LoggingEditBox _editBox;
    LoggingVideo _video;
    UIEditBoxImplIOS_objc* _field = nullptr;
    UIWebViewWrapper* _web = nullptr;
    UIVideoViewWrapperIos* _movie = nullptr;
};

}  // namespace

Scene* makeScene() {
    return PlatformViewsScene::create();
}

}  // namespace kolva::platformviews
