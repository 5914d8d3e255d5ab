#pragma once
// Device services: screen density, the accelerometer switch, text rendered by the platform,
// and the message box.

#include <functional>
#include <string>
#include <vector>

#include "core/util/ByteBuffer.h"

namespace ge2d {

struct FontDefinition;

class Device {
public:
    static const char* const kDefaultFontFile;
    static const char* const kFallbackFontFile;

    // Dots per inch: a phone's 163 times the screen's content scale; computed once.
    static int getDPI();
    static void setAccelerometerEnabled(bool isEnabled);
    static void setAccelerometerInterval(float interval);
    // Text drawn into an RGBA bitmap (premultiplied, first row on top) with FreeType over the
    // project's own fonts: "<stem of the font name>.ttf" through FileUtils, else
    // kDefaultFontFile; characters the face lacks come from kFallbackFontFile, opened at the
    // first such character. The faces are the text layer's shared faces (SharedFaceSize), at
    // a size of the system font's own. Font size and dimensions in pixels. On failure: an
    // empty buffer, the outputs untouched.
    static ByteBuffer getTextureDataForText(const char* text, const FontDefinition& textDefinition,
                                            unsigned char align, int& width, int& height,
                                            bool& hasPremultipliedAlpha);
};

// Shows a message with an "OK" button and returns at once. It is logged ("MESSAGEBOX:") and
// kept in the journal below; in a window it also shows as a modal panel (UIAlertView).
void messageBox(const char* message, const char* title);
// The same with a cancel button (index 0) and one other (index 1); `onClick` gets the index
// of the button the player picks. Headless there is no player: the box is only logged and
// journalled, and answered at once with the index set by setMessageBoxAnswer, if any.
void messageBox(const char* message, const char* title, const std::string& cancelButton,
                const std::string& otherButton, const std::function<void(int buttonIndex)>& onClick);
// Headless, the answer every box with two buttons gets at once: 0 or 1; -1 (the start value)
// leaves them unanswered.
void setMessageBoxAnswer(int buttonIndex);
// Shows the panel headless too; for tests.
void setMessageBoxPanelsForced(bool forced);

struct MessageBoxRecord {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;  // empty: the plain "OK" box
};
// Every message box shown so far, oldest first.
const std::vector<MessageBoxRecord>& messageBoxJournal();
void clearMessageBoxJournal();

}  // namespace ge2d
