#include "platform/Device.h"

#include "core/base/Log.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "platform/GEAccelerometerDispatcher.h"
#include "platform/PlatformDefaults.h"

namespace ge2d {

namespace {

std::vector<MessageBoxRecord>& journal() {
    static std::vector<MessageBoxRecord> records;
    return records;
}

}  // namespace

int Device::getDPI() {
    static int dpi = -1;
    if (dpi < 0) {
        float scale = 1.0f;
        if (Director::hasInstance()) {
            if (GLView* glView = Director::getInstance()->getOpenGLView())
                scale = glView->getContentScaleFactor();
        }
        dpi = static_cast<int>(scale * platform::kPhoneDensity);
    }
    return dpi;
}

void Device::setAccelerometerEnabled(bool isEnabled) {
    GEAccelerometerDispatcher::sharedAccelerometerDispatcher()->setAccelerometerEnabled(isEnabled);
}

void Device::setAccelerometerInterval(float interval) {
    GEAccelerometerDispatcher::sharedAccelerometerDispatcher()->setAccelerometerInterval(interval);
}

ByteBuffer Device::getTextureDataForText(const char* text, const FontDefinition&, unsigned char, int&, int&,
                                         bool&) {
    // Logged once: a label would otherwise repeat it every time its text changes.
    static bool reported = false;
    if (!reported) {
        reported = true;
        logMessage("DEVICE: system-font text is not available yet; \"%s\" and later texts stay empty",
                   text ? text : "");
    }
    return ByteBuffer();
}

void messageBox(const char* message, const char* title) {
    MessageBoxRecord record{title ? title : "", message ? message : ""};
    logMessage("MESSAGEBOX: %s: %s", record.title.c_str(), record.message.c_str());
    journal().push_back(std::move(record));
}

const std::vector<MessageBoxRecord>& messageBoxJournal() {
    return journal();
}

void clearMessageBoxJournal() {
    journal().clear();
}

}  // namespace ge2d
