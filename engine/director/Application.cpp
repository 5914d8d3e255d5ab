/*
 * Ties the game's launch code to the platform's registered host. Building an Application publishes
 * it as the shared object; run then lets the game launch and only afterwards starts the frame
 * driver. Calls that need the platform look the host up at each use, so it has to be registered by
 * the time of the call, not when the object is built.
 */
#include "director/Application.h"

#include <algorithm>
#include <cstring>

#include "core/base/AutoreleasePool.h"
#include "core/base/Log.h"

namespace ge2d {

Application* Application::s_sharedApplication = nullptr;

ApplicationProtocol::~ApplicationProtocol() {
    // Base destructors run last, so a game's own destructor can still use the pools.
    PoolManager::destroyInstance();
}

void ApplicationProtocol::initGLContextAttrs() {}

Application* Application::getInstance() {
    return s_sharedApplication;
}

Application::Application() {
    s_sharedApplication = this;
}

Application::~Application() {
    // Destroying an older object must not unpublish a newer one that has taken over the pointer.
    if (s_sharedApplication == this) s_sharedApplication = nullptr;
}

int Application::run() {
    if (!applicationDidFinishLaunching()) return 0;
    if (services::ApplicationHost* host = services::platform().application) {
        host->startMainLoop();
    } else {
        logMessage("APPLICATION: no platform registered; the frame driver does not start");
    }
    return 0;
}

void Application::setAnimationInterval(float interval) {
    if (services::ApplicationHost* host = services::platform().application)
        host->setAnimationInterval(static_cast<double>(interval));
}

LanguageType Application::getCurrentLanguage() {
    services::ApplicationHost* host = services::platform().application;
    return host ? host->getCurrentLanguage() : LanguageType::ENGLISH;
}

const char* Application::getCurrentLanguageCode() {
    static char code[3];
    services::ApplicationHost* host = services::platform().application;
    const std::string language = host ? host->getCurrentLanguageCode() : "en";
    // Clearing all three bytes keeps the text terminated for any length: "zh-Hans" gives "zh", and
    // an empty code gives "".
    std::memset(code, 0, sizeof code);
    std::memcpy(code, language.data(), std::min<size_t>(language.size(), 2));
    return code;
}

ApplicationProtocol::Platform Application::getTargetPlatform() {
    return Platform::OS_IPHONE;
}

bool Application::openURL(const std::string& url) {
    // Only web addresses: the text comes from outside.
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web) {
        logMessage("APPLICATION: refusing to open \"%s\" (only http and https addresses)", url.c_str());
        return false;
    }
    services::ApplicationHost* host = services::platform().application;
    if (!host) {
        logMessage("APPLICATION: cannot open \"%s\" (no platform registered)", url.c_str());
        return false;
    }
    return host->openURL(url);
}

void Application::applicationScreenSizeChanged(int, int) {}

}  // namespace ge2d
