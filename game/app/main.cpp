// Program entry: reads the command line, makes the application delegate and hands both to
// the platform host, which runs a window when a display exists and headless otherwise.
// "--game" runs the game from its logo; "--play MAP" starts a run at once
// (game/app/PlayStart.cpp), "--stage MAP" a bare stage, and "--scene NAME" a showcase scene
// (game/app/DemoScenes.cpp), such as the input probe the end-to-end tests use; without any,
// the plain host scene. Run with --help for the options and the input-script format.
//
// Sound: headless runs play on a loopback device advanced once a refresh, after the frame;
// "--audio-out FILE" records that mix as a wave file.

#include <cstdio>
#include <string>

#include "audio/AudioOutput.h"
#include "audio/SimpleAudioEngine.h"
#include "core/base/MissJournal.h"
#include "game/app/AppDelegate.h"
#include "game/app/DemoScenes.h"
#include "game/app/HostAppDelegate.h"
#include "game/app/PlayStart.h"
#include "game/app/adverts/AdvertChoice.h"
#include "game/app/scenes/StageScene.h"
#include "core/util/Utils.h"
#include "platform/Device.h"
#include "platform/LaunchOptions.h"
#include "platform/PlatformDefaults.h"
#include "platform/PlatformHost.h"
#include "platform/RunLoop.h"

namespace {

struct HostOptions {
    const kolva::DemoScene* scene = nullptr;
    bool game = false;  // --game: the whole game, from the logo
    std::string audioOut;
    kolva::PlayOptions play;
    int stageMap = 0;        // --stage MAP: the bare stage screen on that map
    std::string rateAnswer;  // --rate-answer 0|1: headless answer to the rating prompt
};

// "--name VALUE" or "--name=VALUE" at extra[*i]: true when it is that option (the value read,
// or an error when it has none).
bool takeValue(const std::vector<std::string>& extra, size_t* i, const std::string& name, std::string* value,
               std::string* error) {
    const std::string& word = extra[*i];
    if (word == name) {
        if (*i + 1 >= extra.size()) {
            *error = name + " needs a value";
            return true;
        }
        *value = extra[++*i];
        return true;
    }
    if (word.rfind(name + "=", 0) == 0) {
        *value = word.substr(name.size() + 1);
        return true;
    }
    return false;
}

int g_stageMap = 0;

ge2d::Scene* makeStage() {
    return kolva::makeStageScene(g_stageMap);
}

// A map id: a whole positive number.
bool parseMapId(const std::string& text, int* id) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *id = std::stoi(text);
    return *id > 0;
}

// Feeds the sound once a refresh, after the frame, so what a frame starts is in its mix.
class AudioPump : public ge2d::platform::RunLoopSource {
public:
    explicit AudioPump(ge2d::platform::AudioOutput* output) : _output(output) {}
    void perform(ge2d::platform::RunLoop&) override { _output->tick(ge2d::platform::kRefreshRate); }

private:
    ge2d::platform::AudioOutput* _output;
};

// Reads the options the platform left over: "--scene NAME" (or "--scene=NAME") and
// "--audio-out FILE" (or "--audio-out=FILE").
bool pickScene(const std::vector<std::string>& extra, HostOptions* host, std::string* error) {
    const kolva::DemoScene** scene = &host->scene;
    *scene = kolva::findDemoScene("host");
    for (size_t i = 0; i < extra.size(); ++i) {
        std::string name;
        if (takeValue(extra, &i, "--play", &host->play.map, error) ||
            takeValue(extra, &i, "--ads", &host->play.ads, error)) {
            if (!error->empty()) return false;
            continue;
        }
        if (takeValue(extra, &i, "--rate-answer", &host->rateAnswer, error)) {
            if (!error->empty()) return false;
            if (host->rateAnswer != "0" && host->rateAnswer != "1") {
                *error = "--rate-answer needs 0 (not now) or 1 (rate), not \"" + host->rateAnswer + "\"";
                return false;
            }
            continue;
        }
        if (extra[i] == "--stage" || extra[i].rfind("--stage=", 0) == 0) {
            std::string value;
            if (extra[i] == "--stage") {
                if (i + 1 >= extra.size()) {
                    *error = "--stage needs a map id";
                    return false;
                }
                value = extra[++i];
            } else {
                value = extra[i].substr(8);
            }
            if (!parseMapId(value, &host->stageMap)) {
                *error = "--stage needs a map id, not \"" + value + "\"";
                return false;
            }
            continue;
        }
        if (extra[i] == "--game") {
            host->game = true;
            continue;
        }
        if (extra[i] == "--audio-out" || extra[i].rfind("--audio-out=", 0) == 0) {
            if (extra[i] == "--audio-out") {
                if (i + 1 >= extra.size()) {
                    *error = "--audio-out needs a file";
                    return false;
                }
                host->audioOut = extra[++i];
            } else {
                host->audioOut = extra[i].substr(12);
            }
            continue;
        }
        if (extra[i] == "--scene") {
            if (i + 1 >= extra.size()) {
                *error = "--scene needs a value (one of: " + kolva::demoSceneNames() + ")";
                return false;
            }
            name = extra[++i];
        } else if (extra[i].rfind("--scene=", 0) == 0) {
            name = extra[i].substr(8);
        } else {
            *error = "unknown option \"" + extra[i] + "\"";
            return false;
        }
        *scene = kolva::findDemoScene(name);
        if (!*scene) {
            *error = "unknown scene \"" + name + "\" (one of: " + kolva::demoSceneNames() + ")";
            return false;
        }
    }
    return kolva::checkPlayOptions(host->play, error);
}

std::string sceneUsage() {
    std::string text =
        "  --audio-out FILE      headless: record the sound as a 16-bit stereo wave file,\n"
        "                        735 frames (44,100 Hz) a refresh\n"
        "  --game                the game from its logo: menus, levels, saved progress\n"
        "  --play MAP            start a run of map MAP (an id, or \"daily\"); a saved run\n"
        "                        is resumed instead, as at start-up\n"
        "  --ads MODE            who serves the adverts: sdk (default: the ad SDK, offline, with\n"
        "                        the demo network's card), sdk-refuse (the SDK, its demo network\n"
        "                        refusing every show), or scripted without the SDK: ready,\n"
        "                        none, fail\n"
        "  --stage MAP           a bare stage: one run of map MAP, stepped until its end\n"
        "  --rate-answer 0|1     headless: answer the rating prompt with \"not now\" (0) or\n"
        "                        \"rate\" (1); without it the prompt stays unanswered\n"
        "  --scene NAME          show a scene instead of the game:\n";
    for (const kolva::DemoScene& row : kolva::demoScenes()) {
        text += "                          " + std::string(row.name) + ": " + row.summary + "\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    ge2d::platform::LaunchOptions options;
    std::string error;
    HostOptions host;
    if (!ge2d::platform::parseLaunchOptions(argc, argv, &options, &error) ||
        !pickScene(options.extra, &host, &error)) {
        std::fprintf(stderr, "kolva: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(ge2d::platform::launchUsage("kolva", sceneUsage()).c_str(), stdout);
        return 0;
    }
    if (!host.audioOut.empty() && !options.headless) {
        std::fprintf(stderr, "kolva: --audio-out records the headless mix; add --headless (see --help)\n");
        return 2;
    }
    if (host.stageMap > 0) g_stageMap = host.stageMap;
    kolva::chooseAdverts(host.play.ads);
    if (!host.rateAnswer.empty()) ge2d::setMessageBoxAnswer(host.rateAnswer == "1" ? 1 : 0);
    // The game's shared generator follows --seed too, so a replay of a run is exact.
    if (options.headless || options.seedGiven) {
        ge2d::RandomHelper::getEngine().seed(options.seedGiven ? options.seed
                                                               : ge2d::platform::kDefaultHeadlessSeed);
    }
    ge2d::platform::AudioOutput::configure(options.headless);
    ge2d::platform::AudioOutput output;
    if (!host.audioOut.empty() && !output.startRecording(host.audioOut)) return 1;
    AudioPump pump(&output);
    ge2d::platform::RunLoop::current()->addSource(&pump, ge2d::platform::RunLoop::kAfterDisplayLinks);

    int status;
    {
        kolva::HostAppDelegate::SceneFactory factory = host.stageMap > 0 ? makeStage : host.scene->make;
        if (!host.play.map.empty()) {
            const kolva::PlayOptions play = host.play;
            factory = [play] { return kolva::startPlay(play); };
        }
        ge2d::platform::PlatformHost platformHost(options);
        if (host.game) {
            kolva::AppDelegate game;
            status = platformHost.run(game);
        } else {
            kolva::HostAppDelegate app(factory);
            status = platformHost.run(app);
        }
    }
    ge2d::platform::RunLoop::current()->removeSource(&pump);
    GEAudio::SimpleAudioEngine::end();
    if (!output.finish()) status = 1;
    // Every name a lookup missed during the run; the end-to-end tests require none.
    ge2d::logMissJournal();
    return status;
}
