// Program entry: reads the command line (the platform's option table with the game's rows),
// checks the resource pack and the maps the options name before any window opens, makes the
// application delegate and hands both to the platform host, which runs a window when a
// display exists and headless otherwise. Without a mode the whole game runs from its logo;
// "--play MAP" starts a run at once (game/app/PlayStart.cpp), "--stage MAP" a bare stage, and
// "--scene NAME" a showcase scene (game/app/DemoScenes.cpp), such as the input probe the
// end-to-end tests use. Run with --help for the options and the input-script format.
// Exit status: 0 done, 1 a failed run (a damaged or missing pack among them), 2 usage.
//
// Sound: headless runs play on a loopback device advanced once a refresh, after the frame;
// "--audio-out FILE" records that mix as a wave file.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "audio/AudioOutput.h"
#include "audio/SimpleAudioEngine.h"
#include "core/base/Log.h"
#include "core/base/MissJournal.h"
#include "game/app/AppDelegate.h"
#include "game/app/DemoScenes.h"
#include "game/app/HostAppDelegate.h"
#include "game/data/GamePack.h"
#include "game/screens/zuGameCenter.h"
#include "game/data/GameData.h"
#include "game/app/PlayStart.h"
#include "game/app/StartChecks.h"
#include "game/app/adverts/AdvertChoice.h"
#include "game/app/scenes/StageScene.h"
#include "core/files/FileUtils.h"
#include "core/files/OwnFiles.h"
#include "core/files/UserDefault.h"
#include "core/files/PlatformPaths.h"
#include "core/util/Utils.h"
#include "platform/Device.h"
#include "platform/HeadlessGLContext.h"
#include "platform/LaunchOptions.h"
#include "platform/PlatformDefaults.h"
#include "platform/PlatformHost.h"
#include "platform/RunLoop.h"

namespace {

// Heads every line the program says on standard error ("kolva: "): its own, the platform
// host's and the sound's.
const char* const kProgramName = "kolva";

// What the game's rows of the option table set.
struct HostOptions {
    const kolva::DemoScene* scene = nullptr;  // --scene NAME: a showcase instead of the game
    bool game = false;                        // --game: the whole game (also without a mode)
    std::string audioOut;
    kolva::PlayOptions play;
    int stageMap = 0;        // --stage MAP: the bare stage screen on that map
    std::string rateAnswer;  // --rate-answer 0|1: headless answer to the rating prompt

    // How many of the four ways to run were asked for.
    int modes() const {
        return int(game) + int(scene != nullptr) + int(!play.map.empty()) + int(stageMap > 0);
    }
};

bool setText(std::string* field, const std::string& value, const char* missing, std::string* why) {
    if (value.empty()) {
        *why = std::string("needs ") + missing;
        return false;
    }
    *field = value;
    return true;
}

// The game's own options: rows of the platform's option table, read by its rules.
std::vector<ge2d::platform::HostOption> gameOptions(HostOptions* host) {
    std::string scenes;
    for (const kolva::DemoScene& row : kolva::demoScenes())
        scenes += "                          " + std::string(row.name) + ": " + row.summary + "\n";
    return {
        {"--audio-out", "FILE", "a file",
         "  --audio-out FILE      headless: record the sound as a 16-bit stereo wave file,\n"
         "                        735 frames (44,100 Hz) a refresh\n",
         [host](const std::string& v, std::string* why) {
             return setText(&host->audioOut, v, "a file", why);
         }},
        {"--game", nullptr, "",
         "  --game                the whole game from its logo: menus, levels, saved progress\n"
         "                        (what runs without --play, --stage or --scene)\n",
         [host](const std::string&, std::string*) {
             host->game = true;
             return true;
         }},
        {"--play", "MAP", "a map id or \"daily\"",
         "  --play MAP            start a run of map MAP (an id, or \"daily\"); a saved run\n"
         "                        is resumed instead, as at start-up\n",
         [host](const std::string& v, std::string* why) {
             int id = 0;
             if (v != "daily" && !gamepack::parseMapId(v, &id)) {
                 *why = "needs a map id or \"daily\", not " + ge2d::quotedEscaped(v);
                 return false;
             }
             host->play.map = v;
             return true;
         }},
        {"--ads", "MODE", "",
         "  --ads MODE            who serves the adverts: sdk (default: the ad SDK, offline, with\n"
         "                        the demo network's card), sdk-refuse (the SDK, its demo network\n"
         "                        refusing every show), or scripted without the SDK: ready,\n"
         "                        none, fail\n",
         [host](const std::string& v, std::string* why) {
             if (!kolva::isAdvertMode(v)) {
                 *why = std::string("is one of ") + kolva::advertModes() + ", not " + ge2d::quotedEscaped(v);
                 return false;
             }
             host->play.ads = v;
             return true;
         }},
        {"--stage", "MAP", "a map id",
         "  --stage MAP           a bare stage: one run of map MAP, stepped until its end\n",
         [host](const std::string& v, std::string* why) {
             if (!gamepack::parseMapId(v, &host->stageMap)) {
                 *why = "needs a map id, not " + ge2d::quotedEscaped(v);
                 return false;
             }
             return true;
         }},
        {"--rate-answer", "0|1", "",
         "  --rate-answer 0|1     headless: answer the rating prompt with \"not now\" (0) or\n"
         "                        \"rate\" (1); without it the prompt stays unanswered\n",
         [host](const std::string& v, std::string* why) {
             if (v != "0" && v != "1") {
                 *why = "needs 0 (not now) or 1 (rate), not " + ge2d::quotedEscaped(v);
                 return false;
             }
             host->rateAnswer = v;
             return true;
         }},
        {"--scene", "NAME", "a value (one of: " + kolva::demoSceneNames() + ")",
         "  --scene NAME          show a scene instead of the game:\n" + scenes,
         [host](const std::string& v, std::string* why) {
             host->scene = kolva::findDemoScene(v);
             if (!host->scene)
                 *why = "names no scene " + ge2d::quotedEscaped(v) + " (one of: " + kolva::demoSceneNames() +
                        ")";
             return host->scene != nullptr;
         }},
    };
}

// Usage errors the rows cannot see alone: two ways to run, a recording without the headless
// mix, a map the data set does not have. False with the error.
bool checkCombination(const ge2d::platform::LaunchOptions& options, const HostOptions& host,
                      std::string* error) {
    if (host.modes() > 1) {
        *error = "--game, --play, --stage and --scene each choose what runs; give one";
        return false;
    }
    if (!host.audioOut.empty() && !options.headless) {
        *error = "--audio-out records the headless mix; add --headless";
        return false;
    }
    return true;
}

bool checkMap(const gamepack::GamePack& pack, const char* option, const std::string& value,
              std::string* error) {
    int id = 0;
    std::string offered;
    if (value.empty() || value == "daily" ||
        (gamepack::parseMapId(value, &id) && gamepack::isShippedMap(pack, id, &offered)))
        return true;
    *error = std::string(option) + " " + ge2d::escapeUnprintable(value) + ": no such map (" + offered + ")";
    return false;
}

int g_stageMap = 0;

ge2d::Scene* makeStage() {
    return kolva::makeStageScene(g_stageMap);
}

// Feeds the sound once a refresh, after the frame, so what a frame starts is in its mix.
class AudioPump : public ge2d::platform::RunLoopSource {
public:
    explicit AudioPump(ge2d::platform::AudioOutput* output) : _output(output) {}
    void perform(ge2d::platform::RunLoop&) override { _output->tick(ge2d::platform::kRefreshRate); }

private:
    ge2d::platform::AudioOutput* _output;
};

int usageError(const std::string& error) {
    ge2d::tellUser(error + " (see --help)");
    return 2;
}

// The recording could not be made or kept: the run failed; the user is told of the file they
// asked for.
int audioOutFailed(const ge2d::platform::AudioOutput& output, const HostOptions& host) {
    ge2d::tellUser("--audio-out: cannot write " + ge2d::quotedEscaped(host.audioOut) + " (" +
                   output.recordingFailure() + ")");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Whatever name the program was started under (a link, a copy), its lines say kolva.
    ge2d::setProgramName(kProgramName);
    ge2d::platform::LaunchOptions options;
    std::string error;
    HostOptions host;
    const std::vector<ge2d::platform::HostOption> rows = gameOptions(&host);
    if (!ge2d::platform::parseLaunchOptions(argc, argv, &options, &error, &rows)) return usageError(error);
    if (options.help) {
        std::fputs(ge2d::platform::launchUsage(kProgramName, ge2d::platform::hostUsage(rows)).c_str(),
                   stdout);
        return 0;
    }
    if (!checkCombination(options, host, &error)) return usageError(error);
    // Before any thread starts: it sets the sound libraries' environment.
    ge2d::platform::AudioOutput::configure(options.headless);
    // Headless, the GL driver loads while the pack is read and the game is set up; the
    // first context waits for it.
    std::optional<ge2d::HeadlessDisplayStart> displayStart;
    if (options.headless) displayStart.emplace();
    {
        // The pack is checked whole before any window opens; the maps the options name with it.
        gamepack::GamePack pack;
        const std::string root =
            ge2d::platform::resolveResourceRoot(options.resourceRoot, ge2d::files::executableFolder());
        if (!pack.open(root, &error)) {
            ge2d::tellUser(error);
            return 1;
        }
        if (!checkMap(pack, "--play", host.play.map, &error) ||
            !checkMap(pack, "--stage", host.stageMap > 0 ? std::to_string(host.stageMap) : "", &error))
            return usageError(error);
        // The loader takes the checked pack instead of inflating it a second time.
        pack.handOver(ge2d::FileUtils::getInstance());
    }
    // The player's own files of this run, handed to each of their owners as it is made, before
    // any reads; static, so it outlives them all.
    static ge2d::files::OwnFiles ownFiles({EarlierSaveNames(ge2d::files::documentsFolder())});
    kolva::checkStartEnvironment(ownFiles);
    ge2d::UserDefault::createInstance(ownFiles);
    GameData::CreateInstance(ownFiles);
    zuGameCenter::Create(ownFiles);
    WQEnvironment adverts;
    adverts.ownFiles = &ownFiles;
    if (host.stageMap > 0) g_stageMap = host.stageMap;
    kolva::chooseAdverts(host.play.ads);
    if (!host.rateAnswer.empty()) ge2d::setMessageBoxAnswer(host.rateAnswer == "1" ? 1 : 0);
    // The game's shared generator follows --seed too, so a replay of a run is exact.
    if (options.headless || options.seedGiven) {
        ge2d::RandomHelper::getEngine().seed(options.seedGiven ? options.seed
                                                               : ge2d::platform::kDefaultHeadlessSeed);
    }
    ge2d::platform::AudioOutput output;
    // Tried for writing before the run, as the screenshot is: a full or read-only file system
    // is found now, not after the whole run was played.
    if (!host.audioOut.empty() && !ge2d::platform::checkOutputFile("--audio-out", host.audioOut, &error)) {
        ge2d::tellUser(error);
        return 1;
    }
    if (!host.audioOut.empty() && !output.startRecording(host.audioOut)) return audioOutFailed(output, host);
    AudioPump pump(&output);
    ge2d::platform::RunLoop::current()->addSource(&pump, ge2d::platform::RunLoop::kAfterDisplayLinks);

    int status;
    {
        ge2d::platform::PlatformHost platformHost(options);
        // Without a mode the whole game runs; the showcase scenes, the bare stage and a run
        // straight away are asked for by name.
        if (host.scene || host.stageMap > 0 || !host.play.map.empty()) {
            kolva::HostAppDelegate::SceneFactory factory = host.scene ? host.scene->make : makeStage;
            if (!host.play.map.empty()) {
                const kolva::PlayOptions play = host.play;
                factory = [play] { return kolva::startPlay(play); };
            }
            kolva::HostAppDelegate app(factory, adverts);
            status = platformHost.run(app);
        } else {
            kolva::AppDelegate game(adverts);
            status = platformHost.run(game);
        }
    }
    // What the preferences hold unwritten, the SDK's last changes among them.
    ge2d::UserDefault::destroyInstance();
    ge2d::platform::RunLoop::current()->removeSource(&pump);
    GEAudio::SimpleAudioEngine::end();
    if (!output.finish()) status = audioOutFailed(output, host);
    // Every name a lookup missed during the run; the end-to-end tests require none.
    ge2d::logMissJournal();
    return status;
}
