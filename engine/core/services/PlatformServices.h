#pragma once
// What the layers below the platform need of it: the application's frame driver, language
// and URL opener; text drawn with the system's fonts; facts about the device. The
// interfaces live here so that any layer may call them; the platform layer implements
// them and registers them at start-up (platform::registerPlatformServices). Until then
// every entry is null and the callers fall back as each of them says.

#include <cstdint>
#include <string>

#include "core/util/ByteBuffer.h"

namespace ge2d {

struct FontDefinition;

enum class LanguageType : int32_t {
    ENGLISH = 0,
    CHINESE = 1,
    FRENCH = 2,
    ITALIAN = 3,
    GERMAN = 4,
    SPANISH = 5,
    DUTCH = 6,
    RUSSIAN = 7,
    KOREAN = 8,
    JAPANESE = 9,
    HUNGARIAN = 10,
    PORTUGUESE = 11,
    ARABIC = 12,
    NORWEGIAN = 13,
    POLISH = 14,
    TURKISH = 15,
    UKRAINIAN = 16,
    ROMANIAN = 17,
    BULGARIAN = 18,
    CHINESE_TRADITIONAL = 19,
};

namespace services {

// The application's side of the platform.
class ApplicationHost {
public:
    virtual ~ApplicationHost() = default;
    // Starts (or restarts) the frame driver that runs the director's main loop.
    virtual void startMainLoop() = 0;
    // Seconds between frames; restarts a running driver at the new pace.
    virtual void setAnimationInterval(double seconds) = 0;
    virtual LanguageType getCurrentLanguage() = 0;
    // Two lower-case letters ("en").
    virtual std::string getCurrentLanguageCode() = 0;
    // Opens a web address outside the game; false when refused or when it fails.
    virtual bool openURL(const std::string& url) = 0;
};

// Text drawn with the system's fonts.
class SystemFont {
public:
    virtual ~SystemFont() = default;
    // An RGBA bitmap of the text (first row on top) in pixels: the definition's sizes are
    // pixels here. An empty buffer when the text cannot be drawn; the outputs are then
    // left as they were.
    virtual ByteBuffer renderText(const char* text, const FontDefinition& definition, unsigned char align,
                                  int& width, int& height, bool& hasPremultipliedAlpha) = 0;
};

// Facts about the device.
class DeviceFacts {
public:
    virtual ~DeviceFacts() = default;
    virtual int getDPI() = 0;
};

// The device's motion sensor: whether it delivers samples, and how often.
class Accelerometer {
public:
    virtual ~Accelerometer() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setInterval(double seconds) = 0;
};

struct PlatformServices {
    ApplicationHost* application = nullptr;
    SystemFont* systemFont = nullptr;
    DeviceFacts* device = nullptr;
    Accelerometer* accelerometer = nullptr;
};

// The registered services (all null before the platform registers them). The objects are
// the platform's and outlive every caller.
const PlatformServices& platform();
void registerPlatform(const PlatformServices& services);

}  // namespace services
}  // namespace ge2d
