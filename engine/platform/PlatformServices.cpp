/*
 * Connects the engine's service interfaces to their Linux implementations and registers them as
 * one set. The adapters keep no state of their own and forward each call: loop start and frame
 * interval to the director caller, text rendering and DPI to Device, sensor switching to the
 * accelerometer dispatcher. What openURL does depends on the screen settings at the moment of the
 * call, so the host has to set those up first.
 */
#include "platform/PlatformServices.h"

#include <SDL2/SDL.h>

#include "core/base/Log.h"
#include "core/services/PlatformServices.h"
#include "platform/Device.h"
#include "platform/GEAccelerometerDispatcher.h"
#include "platform/GEDirectorCaller.h"
#include "platform/Language.h"
#include "platform/PlatformScreen.h"
#include "platform/SdlLibrary.h"
#include "text/FontFreeType.h"

namespace ge2d::platform {

namespace {

class LinuxApplicationHost : public services::ApplicationHost {
public:
    void startMainLoop() override { GEDirectorCaller::sharedDirectorCaller()->startMainLoop(); }
    void setAnimationInterval(double seconds) override {
        GEDirectorCaller::sharedDirectorCaller()->setAnimationInterval(seconds);
    }
    LanguageType getCurrentLanguage() override { return languageTypeForLocale(preferredLocale()); }
    std::string getCurrentLanguageCode() override { return languageCodeForLocale(preferredLocale()); }
    bool openURL(const std::string& url) override {
        // Without a display the address is only logged, and the call still returns true, so the
        // caller goes on as if the link had opened.
        if (!PlatformScreen::main().hasDisplay) {
            logMessage("PLATFORM: open URL %s", url.c_str());
            return true;
        }
        // Handed to the desktop's opener as one argument, never through a shell.
        const SdlLibrary* sdlLibrary = sdl();
        // The null test comes first because SDL is reached through a loaded library that may be
        // absent. SDL_OpenURL returns 0 on success, which means only that the request was handed
        // over, not that a page appeared.
        if (!sdlLibrary || sdlLibrary->OpenURL(url.c_str()) != 0) {
            logMessage("PLATFORM: cannot open \"%s\" (%s)", url.c_str(), sdlError().c_str());
            return false;
        }
        return true;
    }
};

class LinuxSystemFont : public services::SystemFont {
public:
    ByteBuffer renderText(const char* text, const FontDefinition& definition, unsigned char align, int& width,
                          int& height, bool& hasPremultipliedAlpha) override {
        return Device::getTextureDataForText(text, definition, align, width, height, hasPremultipliedAlpha);
    }
};

class LinuxDeviceFacts : public services::DeviceFacts {
public:
    int getDPI() override { return Device::getDPI(); }
};

// Samples come from the input script's "accel" lines while delivery is on.
class LinuxAccelerometer : public services::Accelerometer {
public:
    void setEnabled(bool enabled) override { dispatcher()->setAccelerometerEnabled(enabled); }
    void setInterval(double seconds) override { dispatcher()->setAccelerometerInterval(seconds); }

private:
    static GEAccelerometerDispatcher* dispatcher() {
        return GEAccelerometerDispatcher::sharedAccelerometerDispatcher();
    }
};

}  // namespace

void registerPlatformServices() {
    // Function-local statics keep the registered pointers valid after this function returns. They
    // are built on the first call, so a second PlatformHost in the same process registers the same
    // four addresses again.
    static LinuxApplicationHost application;
    static LinuxSystemFont systemFont;
    static LinuxDeviceFacts device;
    static LinuxAccelerometer accelerometer;
    services::registerPlatform({&application, &systemFont, &device, &accelerometer});
    // Labels draw what their face lacks (a name in another script) from the Latin face, then
    // from the whole Chinese collection, as the system font does.
    FontFreeType::setFallbackFonts({Device::kDefaultFontFile, Device::kFallbackFontFile});
}

}  // namespace ge2d::platform
