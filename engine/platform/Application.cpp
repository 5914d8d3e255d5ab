// The platform's share of the application object (the core defines getInstance and the
// destructor of ApplicationProtocol).

#include "director/Application.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

#include "core/base/Log.h"
#include "platform/GEDirectorCaller.h"
#include "platform/Language.h"
#include "platform/PlatformScreen.h"

namespace ge2d {

// Ties the application object to the main loop, the device language and the system's URL opener.
// The constructor publishes the object as the shared instance, and run starts the loop through
// GEDirectorCaller once launching has succeeded.
Application::Application() {
    s_sharedApplication = this;
}

Application::~Application() {
    if (s_sharedApplication == this) s_sharedApplication = nullptr;
}

// When launching reports false the loop is not started, yet the result is still 0.
int Application::run() {
    if (applicationDidFinishLaunching()) GEDirectorCaller::sharedDirectorCaller()->startMainLoop();
    return 0;
}

void Application::setAnimationInterval(float interval) {
    GEDirectorCaller::sharedDirectorCaller()->setAnimationInterval(static_cast<double>(interval));
}

LanguageType Application::getCurrentLanguage() {
    return platform::languageTypeForLocale(platform::preferredLocale());
}

// The static buffer is overwritten by the next call, so copy the text to keep it. At most two
// characters are taken and the zeroed third ends the string: "eng" would give "en".
const char* Application::getCurrentLanguageCode() {
    static char code[3];
    std::string language = platform::languageCodeForLocale(platform::preferredLocale());
    std::memset(code, 0, sizeof code);
    std::memcpy(code, language.data(), std::min<size_t>(language.size(), 2));
    return code;
}

ApplicationProtocol::Platform Application::getTargetPlatform() {
    return Platform::OS_IPHONE;
}

// Searching backwards from position 0 can match only at the very start. The comparison is
// case-sensitive, so an upper-case scheme is refused.
bool Application::openURL(const std::string& url) {
    // Only web addresses, and never through a shell: the text comes from outside.
    bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web) {
        logMessage("PLATFORM: refusing to open \"%s\" (only http and https addresses)", url.c_str());
        return false;
    }
    // Without a display the address is only logged, and the call still counts as a success.
    if (!platform::PlatformScreen::main().hasDisplay) {
        logMessage("PLATFORM: open URL %s", url.c_str());
        return true;
    }
    if (SDL_OpenURL(url.c_str()) != 0) {
        logMessage("PLATFORM: cannot open \"%s\" (%s)", url.c_str(), SDL_GetError());
        return false;
    }
    return true;
}

void Application::applicationScreenSizeChanged(int, int) {}

}  // namespace ge2d
