#include "platform/Device.h"

#include <map>
#include <memory>

#include "core/files/FileUtils.h"
#include "core/util/Configuration.h"
#include "platform/FreeTypeTextRenderer.h"
#include "core/services/FontDefinition.h"

#include "core/base/Log.h"
#include "director/Director.h"
#include "director/GLView.h"
#include "platform/GEAccelerometerDispatcher.h"
#include "platform/PlatformDefaults.h"
#include "platform/PlatformScreen.h"
#include "platform/UIAlertView.h"
#include "text/FontFreeType.h"

namespace ge2d {

namespace {

bool& panelsForced() {
    static bool forced = false;
    return forced;
}

int& headlessAnswer() {
    static int answer = -1;
    return answer;
}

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

namespace {

// The system font's own size on the shared face of a font file, one a file found once, kept
// for the process; null when the file is not found (without a word: any font name may be
// asked for, and a miss is asked again, as the search paths may change) or cannot be used at
// `pixels`.
FT_Face systemFace(const std::string& file, int pixels) {
    // Never destroyed: the sizes go with the library (shutdownFreeType), not after the faces
    // at the process's exit.
    static auto* sizes = new std::map<std::string, std::unique_ptr<SharedFaceSize>>;
    auto it = sizes->find(file);
    if (it == sizes->end()) {
        if (!FileUtils::getInstance()->isFileExist(file)) return nullptr;
        it = sizes->emplace(file, std::make_unique<SharedFaceSize>(file)).first;
    }
    return it->second->use(static_cast<FT_F26Dot6>(pixels) * 64);
}

// The font name's file stem as "<stem>.ttf".
std::string fontFileFor(const std::string& fontName) {
    std::string stem =
        fontName.substr(fontName.find_last_of('/') == std::string::npos ? 0 : fontName.find_last_of('/') + 1);
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    return stem + ".ttf";
}

}  // namespace

const char* const Device::kDefaultFontFile = "arlrdbd.ttf";
// The whole Chinese collection, loose beside the pack: the game's own Chinese faces carry only
// the characters the game draws, a player's typing may hold any.
const char* const Device::kFallbackFontFile = "system_cjk.ttc";

ByteBuffer Device::getTextureDataForText(const char* text, const FontDefinition& textDefinition,
                                         unsigned char align, int& width, int& height,
                                         bool& hasPremultipliedAlpha) {
    if (!text) return ByteBuffer();
    int maxSide = Configuration::getInstance()->getMaxTextureSize();
    if (maxSide <= 0) maxSide = kMaxTextBitmapSide;
    const int pixels = textDefinition._fontSize;
    TextFaces faces;
    // A size the renderer refuses is refused before any face is opened for it.
    if (pixels > 0) {
        // Only the project's own fonts: text renders the same on every machine.
        faces.primary = systemFace(fontFileFor(textDefinition._fontName), pixels);
        if (!faces.primary) faces.primary = systemFace(kDefaultFontFile, pixels);
        if (!faces.primary) {
            logMessage("DEVICE: no font for \"%s\" and no \"%s\"", textDefinition._fontName.c_str(),
                       kDefaultFontFile);
            return ByteBuffer();
        }
        faces.fallback = [pixels] { return systemFace(kFallbackFontFile, pixels); };
    }
    return renderTextBitmap(text, textDefinition, align, faces, maxSide, width, height,
                            hasPremultipliedAlpha);
}

void messageBox(const char* message, const char* title) {
    MessageBoxRecord record{title ? title : "", message ? message : "", {}};
    logMessage("MESSAGEBOX: %s: %s", record.title.c_str(), record.message.c_str());
    journal().push_back(record);
    if (platform::PlatformScreen::main().hasDisplay || panelsForced())
        UIAlertView::show(record.title, record.message);
}

void messageBox(const char* message, const char* title, const std::string& cancelButton,
                const std::string& otherButton, const std::function<void(int buttonIndex)>& onClick) {
    MessageBoxRecord record{title ? title : "", message ? message : "", {cancelButton, otherButton}};
    logMessage("MESSAGEBOX: %s: %s [%s | %s]", record.title.c_str(), record.message.c_str(),
               cancelButton.c_str(), otherButton.c_str());
    journal().push_back(record);
    if (platform::PlatformScreen::main().hasDisplay || panelsForced()) {
        UIAlertView::show(record.title, record.message, cancelButton, otherButton, onClick);
        return;
    }
    const int answer = headlessAnswer();
    if (answer < 0) return;
    logMessage("MESSAGEBOX: answered with button %d", answer);
    if (onClick) onClick(answer);
}

void setMessageBoxAnswer(int buttonIndex) {
    headlessAnswer() = buttonIndex == 0 || buttonIndex == 1 ? buttonIndex : -1;
}

void setMessageBoxPanelsForced(bool forced) {
    panelsForced() = forced;
}

const std::vector<MessageBoxRecord>& messageBoxJournal() {
    return journal();
}

void clearMessageBoxJournal() {
    journal().clear();
}

}  // namespace ge2d
