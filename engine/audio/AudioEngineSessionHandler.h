#pragma once
// AudioEngineSessionHandler: the audio-session listener of a second, table-driven sound
// engine. An interruption's beginning leaves no OpenAL context current; its end restores
// the kept context at once while the application is active, or when it next becomes
// active (after setting the ambient category and activating the session). The kept
// context is never set in this program, so the handler restores none and leaves the
// current one alone.
//
// The engine's three lookup tables are here too: made empty before main, never read.

#include <AL/alc.h>

#include <list>
#include <string>
#include <unordered_map>

#include "core/base/Ref.h"

namespace ge2d {

struct Notification;

class AudioEngineSessionHandler : public Ref {
public:
    // Observes the session's interruption notice and the application's active notices.
    // Autoreleased.
    static AudioEngineSessionHandler* create();
    ~AudioEngineSessionHandler() override;

    void handleInterruption(const Notification& notification);

    // The context made current after an interruption (null: none is restored).
    static ALCcontext* keptContext();
    static void setKeptContext(ALCcontext* context);
    static bool resumeOnBecomingActive();
    // Back to a fresh process: no kept context, no resume pending, application active.
    static void reset();

private:
    AudioEngineSessionHandler() = default;
    void restoreContext();
};

struct AudioEngineTables {
    struct ProfileEntry {
        std::string name;
        std::list<int> audioIDs;
    };
    std::unordered_map<std::string, std::list<int>> audioIDsByFile;
    std::unordered_map<int, ProfileEntry> profiles;
    std::unordered_map<int, float> values;
};
AudioEngineTables& audioEngineTables();

}  // namespace ge2d
