/*
 * Runs the ad side of the SDK: fetches a configuration of scenes, loads an adapter for the
 * networks it names, picks one when a scene is shown, and reports the outcome to the host and the
 * counters. An answer passes through accept, which has it dumped for later starts and loaded entry
 * by entry into adConfigMap; without a usable answer, the kept copy and then the local lists take
 * its place. couldShow and show depend on hasPreloaded and on the adapters registered by posted
 * tasks. One show at a time is tracked in adSDK, adConfig, adLevelIndex, adIsPlaying and
 * startShowADTimestamp, which the adapter's events and the background notice read back.
 */
#include "ads/ad/WQSDKAD.h"

#include <sys/stat.h>

#include <ctime>

#include "ads/ad/WQADRequests.h"
#include "ads/ad/WQPictureCache.h"
#include "ads/ad/WQSDKADNetworks.h"
#include "ads/ad/WQSDKADWqcpad.h"
#include "ads/core/WQOwnFiles.h"
#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKContext.h"
#include "ads/core/WQSDKUtil.h"
#include "ads/core/WQTransportPolicy.h"
#include "core/base/Log.h"
#include "core/files/FileWrite.h"

// Gives local time as a fixed pattern, for example 2024-03-05 07:08:09; that is 19 characters, so
// the 32-byte buffer has room. Fractions of a second are cut off by the cast.
std::string wqLocalTimeText(double seconds) {
    const time_t t = time_t(seconds);
    struct tm local;
    localtime_r(&t, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

namespace {

// Delegate calls and adapter loading go through here, so host code runs as a task of its own and
// not in the middle of a state change in this class.
void post(std::function<void()> task) {
    WQRuntime::get().executor().post(std::move(task));
}

// Counters go through the facade, which the context hands down.
void sendCounter(const std::string& name, const WQJson& metaData) {
    WQSDKContext::shared().sendCounter(name, metaData);
}

double now() {
    return WQRuntime::get().clock().now();
}

// A folder, a pipe or a missing path all give false; stat follows links, so a link to a regular
// file counts as one.
bool fileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The separator is put before an item once something has been written, so {"a", "b"} gives "a,b"
// and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const auto& item : items) {
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

// Text made of blanks alone has no first character to keep and comes back empty, which lets
// makeAdConfig treat it like a missing list. Blanks inside the text stay.
std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The kept configuration as the line that keeps it aside names it.
constexpr const char* kKeptConfiguration = "kept configuration";

}  // namespace

// The stored counts are read here so that wqcpadCountMap is filled before preload hands it to the
// request.
WQSDKAD::WQSDKAD() {
    WQSDKUtil::cleanWQSDKCache();
    loadWQSDKADCount();
}

WQSDKAD::~WQSDKAD() = default;

// ---- loading -------------------------------------------------------------------------

void WQSDKAD::preload(std::shared_ptr<WQPreloadADDelegate> delegate) {
    // Two flags make preload a one-time step: isPreloading covers the wait for an answer,
    // hasPreloaded what follows it. After a failure both are false, so the host may call again; a
    // refused call leaves the first delegate in place.
    if (hasPreloaded) {
        WQSDKUtil::debug("[Waring] WQSDK has preloaded do not try again.");
        return;
    }
    if (isPreloading) {
        WQSDKUtil::debug("[Waring] WQSDK is preloading...wait please.");
        return;
    }
    isPreloading = true;
    preloadDelegate = std::move(delegate);
    auto request = std::make_shared<WQADPreloadRequest>(this);
    request->scene = "0";
    request->delegate = this;
    request->userRegisterTime = WQSDKContext::shared().userRegisterDate;
    request->wqcpadCountMap = wqcpadCountMap;
    request->run();
}

// The pointer comparison proves that the response is the very object the request holds; then the
// shared pointer is passed on and nothing is copied. Another response is only borrowed for this
// call, so it is copied into shared ownership, because loading goes on after the call returns.
void WQSDKAD::onRequest(const std::shared_ptr<WQHttpTaskRequest>& request, const WQJson& response) {
    // The configuration request hands over the answer it keeps; copying thousands of
    // placements would cost a frame by itself.
    auto* own = dynamic_cast<WQADPreloadRequest*>(request.get());
    if (own && own->answer.get() == &response)
        accept(request, own->answer);
    else
        accept(request, std::make_shared<const WQJson>(response));
}

void WQSDKAD::accept(const std::shared_ptr<WQHttpTaskRequest>& request,
                     std::shared_ptr<const WQJson> response) {
    // An answer without an info object is handled as a failed request, which leads to the kept
    // copy. This cannot go round in circles: fallBack checks info before it calls accept, and the
    // configuration it builds itself always has one.
    if (!wqjson::member(*response, "info").is_object()) {
        onRequest(request, WQError{"Info not found from preload response", 500});
        return;
    }
    // Set before the entries are loaded, so couldShow and show may already run while adConfigMap
    // is only partly filled; a scene not yet reached is answered as one without a configuration.
    hasPreloaded = true;
    isPreloading = false;
    dumpADConfig(response);
    // The success call waits for the last slice, because the scene list it reports is read from
    // adConfigMap. That map also keeps scenes of earlier answers, so the list may be longer than
    // this answer.
    loadInSlices(std::move(response), [this] {
        if (!preloadDelegate) return;
        std::vector<std::string> scenes;
        for (const auto& [key, config] : adConfigMap) scenes.push_back(key);
        onPreloadSuccess(joined(scenes, ","));
    });
}

void WQSDKAD::onRequest(const std::shared_ptr<WQHttpTaskRequest>& request, const WQError& error) {
    // Still preloading until the kept copy is read: a second preload waits for this one.
    std::weak_ptr<int> alive = _alive;
    // The kept copy is read on the worker and its result arrives in a later task. The weak pointer
    // to _alive tells that task whether this object still exists before fallBack touches it.
    loadAdConfig([this, alive, request, error](std::shared_ptr<const WQJson> kept) {
        if (!alive.expired()) fallBack(request, error, kept);
    });
}

void WQSDKAD::fallBack(const std::shared_ptr<WQHttpTaskRequest>& request, const WQError& error,
                       const std::shared_ptr<const WQJson>& kept) {
    // Cleared first, so that the host may preload again if nothing below is found; accept sets
    // hasPreloaded on the two paths that succeed. The order is kept copy, then scenes listed in
    // the local configuration, then failure.
    isPreloading = false;
    if (kept && kept->is_object() && !kept->empty() && wqjson::member(*kept, "info").is_object()) {
        WQSDKUtil::debug("WARING : I can not fetch config data from WQServer, So load from location");
        accept(request, kept);
        return;
    }
    // A country id known from an earlier load is kept; "-1" fills in only when there is none.
    if (!countryId) countryId = "-1";
    const std::string time = wqLocalTimeText(now());
    WQJson info = WQJson::object();
    // The four calls write into one object keyed by scene, so a scene named in two lists keeps the
    // later kind: one in both CPAdScenes and VideoADScenes ends with type "3".
    makeAdConfig("CPAdScenes", "1", time, info);
    makeAdConfig("IncentivizedAdScenes", "2", time, info);
    makeAdConfig("VideoADScenes", "3", time, info);
    makeAdConfig("InterstitialAdScenes", "4", time, info);
    if (!info.empty()) {
        WQSDKUtil::debug("WARING : I can not fetch config data from WQServer, So load from lvpromo.plist");
        // The fallback carries the country id it was made with ("-1": unknown).
        accept(request,
               std::make_shared<const WQJson>(WQJson{{"info", std::move(info)}, {"country_id", *countryId}}));
        return;
    }
    onPreloadFailed("", error);
}

// Builds one configuration entry for each name in a comma-separated list, in the shape a server
// answer has, so that the same loading code reads both. In the debug environment the key gets a
// prefix: CPAdScenes is read as DevCPAdScenes. A missing or blank list adds nothing, which is how
// fallBack finds out that there is no local configuration.
void WQSDKAD::makeAdConfig(const std::string& key, const std::string& kind, const std::string& time,
                           WQJson& info) {
    const std::string readKey = WQSDKContext::shared().debugEnv ? "Dev" + key : key;
    const std::string list = trimmed(wqjson::text(WQSDKContext::shared().config(readKey)));
    if (list.empty()) return;
    // For "home,shop" the first pass finds the comma at 4 and takes "home", then from becomes 5;
    // the second finds no comma, takes the rest, "shop", and leaves the loop. The exit test stands
    // after the entry is stored, or the last scene would be lost.
    size_t from = 0;
    while (true) {
        const size_t comma = list.find(',', from);
        const std::string scene =
            list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        // The status is "0" but isab is "1": couldShow and show refuse a scene whose isab is 0, so
        // a locally made scene must carry it.
        info[scene] = WQJson{
            {"id", "-1"},
            {"name", scene},
            {"starttime", "0000-00-00 00:00:00"},
            {"endtime", "0000-00-00 00:00:00"},
            {"url", ""},
            {"img", ""},
            {"info", ""},
            {"addtime", time},
            {"platform", "1"},
            {"appid", getFromLVPROMO("appid")},
            {"toappid", ""},
            {"scene", scene},
            {"status", "0"},
            {"ab", "0"},
            {"type", kind},
            {"cpadnetwork", kind == "1" ? "heyzap_cp" : ""},
            {"reward", ""},
            {"is_level", "1"},
            {"scene_name", scene},
            {"status_name", ""},
            {"area", WQJson::array({"1"})},
            {"adcontent", {{"third_unityads", "40"}, {"third_vungle", "40"}, {"third_adcolony", "20"}}},
            {"isab", "1"}};
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
}

std::string WQSDKAD::keptCopyPath() const {
    return WQRuntime::get().cachesFolder() + "kWQSDKAddInfo.json";
}

// Keeps the answer for a start without a server. A copy read back from the file carries the
// __islocal__ mark and is not written again. The task holds the shared answer and copies of the
// path and the limit, so it does not need this object to be alive on the worker.
void WQSDKAD::dumpADConfig(const std::shared_ptr<const WQJson>& response) {
    if (!response->is_object() || response->empty() || !wqjson::has(*response, "info") ||
        wqjson::has(*response, "__islocal__"))
        return;
    WQRuntime& runtime = WQRuntime::get();
    runtime.worker().post([response, path = keptCopyPath(), most = runtime.settings().maxConfigAnswerBytes,
                           &ownFiles = runtime.ownFiles()] {
        // The mark is inserted before the closing brace: {"info":{}} becomes
        // {"info":{},"__islocal__":"yes"}. The leading comma is valid because the answer is known
        // to be a non-empty object, and the size is compared after the insertion since that is
        // what a later start reads.
        std::string text = wqjson::compact(*response);
        text.insert(text.size() - 1, ",\"__islocal__\":\"yes\"");  // a non-empty object's last brace
        // Every start without a server reads it: never more than an answer may be.
        if (text.size() > most) {
            ge2d::logMessage("WQSDK: WQSDKAD dumpADConfig ERROR : configuration of %zu bytes not kept",
                             text.size());
            return;
        }
        // This run may not have read the copy it replaces (the server answered first): one that
        // no load could read whole is kept aside before it is replaced.
        if (!wqMayWriteOver(ownFiles, path, most, kKeptConfiguration)) return;
        ge2d::files::writeFileAtomically(path, text, "WQSDK", 0600);  // a failure is logged there
    });
}

// Reads the kept configuration on the worker and calls done once, in a task on the executor, with
// the parsed value or with null when there is none or it was refused. Text found in the
// preferences takes precedence over the file.
void WQSDKAD::loadAdConfig(std::function<void(std::shared_ptr<const WQJson>)> done) {
    WQRuntime& runtime = WQRuntime::get();
    // Older builds kept it in the preference store, where every preference write carried it:
    // moved out, once.
    std::optional<std::string> older = runtime.preferences().getString("kWQSDKAddInfo");
    if (older) runtime.preferences().remove("kWQSDKAddInfo");
    runtime.worker().post([path = keptCopyPath(), most = runtime.settings().maxConfigAnswerBytes,
                           older = std::move(older), done = std::move(done), &executor = runtime.executor(),
                           &ownFiles = runtime.ownFiles()] {
        // Sends the result back to the executor, so done never runs on the worker, where it would
        // touch the object's state from another thread. The references to done and the executor
        // are used only while the worker's task runs; the posted task has its own copy of done.
        auto answer = [&executor, &done](std::shared_ptr<const WQJson> kept) {
            executor.post([done, kept = std::move(kept)] { done(kept); });
        };
        // Read no further than the largest configuration kept (an answer past it is not kept);
        // a copy longer than that, or a pipe or a device at its name, is kept aside.
        std::string text;
        if (older) {
            text = *older;
        } else if (!wqReadOwnFile(ownFiles, path, most, kKeptConfiguration, &text)) {
            return answer(nullptr);  // none, or kept aside (logged there)
        }
        WQJson value;
        std::string why;
        // The file read is bounded by the same limit, but text from the preferences arrives at
        // whatever length it has, so the size is checked here before parsing.
        if (text.size() > most) {
            why = "kept configuration of " + std::to_string(text.size()) + " bytes";
        } else if (!wqjson::parse(text, &value, &why)) {
            why = "kept configuration: " + why;
        } else {
            // Moving the older text to the file is a side step: the parsed value is answered even
            // when the file may not be replaced or the write fails.
            if (older && wqMayWriteOver(ownFiles, path, most, kKeptConfiguration))
                ge2d::files::writeFileAtomically(path, text, "WQSDK", 0600);
            return answer(std::make_shared<const WQJson>(std::move(value)));
        }
        // Refused once, not at every start without a server.
        if (older) {
            ge2d::logMessage("WQSDK: WQSDKAD loadAdConfig ERROR : %s; dropped", wqEscapeForLog(why).c_str());
        } else {
            wqKeepAside(ownFiles, path, "WQSDKAD loadAdConfig ERROR : " + wqEscapeForLog(why));
        }
        answer(nullptr);
    });
}

// Does the part of a load that concerns the whole answer and returns the state that loadEntry
// advances. The run holds a pointer and iterators into the response, not copies, so the caller
// must keep the response alive and unchanged until the last entry is loaded.
WQSDKAD::LoadRun WQSDKAD::beginLoad(const WQJson& response) {
    WQRuntime::get().object<WQPictureCache>().beginAnswer();
    LoadRun run;
    countryId = wqjson::text(wqjson::member(response, "country_id"));
    const WQJson& level = wqjson::member(response, "level");
    // The level record is made once and kept; a later answer with another level object does not
    // replace it. levelInForce is assigned only in the load that makes the record.
    if (level.is_object() && !adRecord && !level.empty()) {
        adRecord = std::make_unique<WQSDKADRecord>(level);
        run.levelInForce = adRecord->isHasADToShow();
    }
    // Despite its name, isWIFI returns a kind of network and not yes or no, so it has to be
    // compared with a constant. The result is stored so that the whole run is judged by one
    // network state.
    run.cellular = WQSDKUtil::isWIFI() == kWQNetworkCellular;
    static const WQJson kNone = WQJson::object();
    const WQJson& info = wqjson::member(response, "info");
    // A response without an info object walks an empty one, so the loops over the run need no
    // special case. It is static because the run keeps a pointer to it after this method returns.
    run.info = info.is_object() ? &info : &kNone;
    run.next = run.info->cbegin();
    run.end = run.info->cend();
    return run;
}

// Takes one scene into adConfigMap and asks for the adapters it needs. Own cross-promotion gets an
// adapter for the scene, a rewarded video under a level record loads the record's list, and other
// scenes load the networks named in their weights. The names are collected without duplicates for
// the banner.
void WQSDKAD::loadEntry(LoadRun& run, const std::string& key, const WQJson& entry) {
    auto note = [&run](const std::string& name) {
        if (std::find(run.loaded.begin(), run.loaded.end(), name) == run.loaded.end())
            run.loaded.push_back(name);
    };
    // An existing config object is refilled in place and not replaced, so a show or an adapter
    // that holds the shared pointer sees the new values too.
    WQADConfigPtr& slot = adConfigMap[key];
    if (!slot) slot = std::make_shared<WQSDKADConfig>();
    slot->load(entry);
    const WQADConfigPtr config = slot;
    if (config->type == kWQADOwnCrossPromotion) {
        // Stored before loadSDK is called, because the task posted there looks the adapter up by
        // scene and does nothing when it finds none.
        wqcpSDKMap[config->scene] = std::make_shared<WQSDKADWqcpad>(this);
        loadSDK("wqcpad", config);
        note("wqcpad");
        return;
    }
    if (config->type == kWQADRewardedVideo && run.levelInForce) {
        // The level list is the same for every scene, so the first rewarded video that finds it
        // non-empty loads it and the later ones in this run skip it. An empty list leaves the flag
        // false, and the next scene asks again.
        if (run.levelPreloaded) return;
        const std::vector<std::string> names = adRecord->adList();
        run.levelPreloaded = !names.empty();
        for (const std::string& name : names) {
            if (name == "heyzap") {
                WQSDKUtil::debug("Waring : WQSDKADRecord has heyzap!!!");
                continue;
            }
            loadSDK(name, config);
            note(name);
        }
        return;
    }
    for (const auto& [name, weight] : config->adcontent_nowifi.items()) {
        loadSDK(name, config);
        note(name);
    }
    // Networks of the no-wifi list are loaded on any connection, since the device may change to
    // cellular later. The normal list is left out only on cellular when a no-wifi list exists,
    // which matches the choice weightsFor makes at show time.
    if (!(run.cellular && !config->adcontent_nowifi.empty())) {
        for (const auto& [name, weight] : config->adcontent.items()) {
            WQSDKUtil::debug("Load AD SDK : %s", name.c_str());
            loadSDK(name, config);
            note(name);
        }
    }
}

// Loads the whole answer in this call. Raising the generation makes a pending slice of another
// answer stop, so that it cannot overwrite the newer entries.
void WQSDKAD::load(const WQJson& response) {
    ++_loadGeneration;  // an answer being sliced in gives way
    LoadRun run = beginLoad(response);
    for (; run.next != run.end; ++run.next) loadEntry(run, run.next.key(), run.next.value());
    logPreloadBanner(run.loaded);
}

void WQSDKAD::loadInSlices(std::shared_ptr<const WQJson> response, std::function<void()> done) {
    // The iterators made here stay valid although the pointer is moved in the next line: moving a
    // shared pointer does not move the object it points to, and run->answer now keeps that object
    // alive between slices.
    auto run = std::make_shared<LoadRun>(beginLoad(*response));
    run->answer = std::move(response);
    loadSlice(run, ++_loadGeneration, std::move(done));
}

// Loads a limited number of entries, then posts itself for the rest, so that other tasks get their
// turn. The first slice runs directly inside loadInSlices. With 250 entries and a setting of 100
// the slices take 100, 100 and 50. A run that was overtaken ends without its banner and without
// calling done.
void WQSDKAD::loadSlice(const std::shared_ptr<LoadRun>& run, uint64_t generation,
                        std::function<void()> done) {
    // A setting of 0 would load nothing and post itself forever, so at least one entry is taken
    // per slice.
    const size_t most = std::max<size_t>(1, WQRuntime::get().settings().configEntriesPerTask);
    for (size_t n = 0; n < most && run->next != run->end; ++n, ++run->next)
        loadEntry(*run, run->next.key(), run->next.value());
    if (run->next == run->end) {
        logPreloadBanner(run->loaded);
        // Freeing thousands of placements costs what copying them does: on the worker.
        if (run->answer) WQRuntime::get().worker().post([answer = std::move(run->answer)] {});
        if (done) done();
        return;
    }
    std::weak_ptr<int> alive = _alive;
    post([this, alive, run, generation, done = std::move(done)]() mutable {
        // Both checks are needed: alive must be tested first because _loadGeneration is a member,
        // and the generation then tells whether load or loadInSlices has started a newer answer in
        // the meantime.
        if (!alive.expired() && generation == _loadGeneration) loadSlice(run, generation, std::move(done));
    });
}

void WQSDKAD::logPreloadBanner(const std::vector<std::string>& loaded) const {
    // Line by line: one log call is one line.
    WQSDKUtil::debug("+------------------------------+");
    WQSDKUtil::debug("|   WQSDK  PRELOAD  FINISHED   |");
    WQSDKUtil::debug("+------------------------------+");
    WQSDKUtil::debug("| SCENE ID :");
    for (const auto& [key, config] : adConfigMap) WQSDKUtil::debug("| %s", key.c_str());
    WQSDKUtil::debug("+------------------------------+");
    WQSDKUtil::debug("| SDKS :");
    for (const std::string& name : loaded) WQSDKUtil::debug("| %s", name.c_str());
    WQSDKUtil::debug("+------------------------------+");
}

WQJson WQSDKAD::getFromLVPROMO(const std::string& key) const {
    return WQSDKContext::shared().config(key);
}

// ---- registry ------------------------------------------------------------------------

void WQSDKAD::loadSDK(const std::string& name, const WQADConfigPtr& config) {
    // Adapter creation and preload run in a task for each pair of network and scene, so loading a
    // configuration does not wait for them. The adapter is looked up when the task runs, not when
    // it is posted, and an unknown name ends here quietly. The config pointer is captured to keep
    // the scene's settings alive.
    post([this, name, config] {
        std::shared_ptr<IWQSDKAD> adapter;
        if (name == "wqcpad") {
            auto it = wqcpSDKMap.find(config->scene);
            if (it != wqcpSDKMap.end()) adapter = it->second;
        } else {
            adapter = loadSDK(name);
        }
        if (!adapter) return;
        // Of the adapter's preload events only the two that say something is cached are passed on;
        // others, errors among them, are dropped here.
        adapter->preload(this, config,
                         [this](WQADEvent event, const std::string& network, const WQOptionalError&) {
                             if (event == kWQADEventVideoCached)
                                 onVideoADLoaded(network);
                             else if (event == kWQADEventInterstitialCached)
                                 onCPADLoaded(network);
                         });
    });
}

// Finds the adapter registered under the name or makes and registers it, so scenes that name the
// same network share one adapter. A name the factory has no adapter for gives null and registers
// nothing, so it is tried again at the next call.
std::shared_ptr<IWQSDKAD> WQSDKAD::loadSDK(const std::string& name) {
    if (name.empty()) return nullptr;
    for (const auto& [key, adapter] : adSDKMap)
        if (key == name) return adapter;
    std::shared_ptr<IWQSDKAD> adapter = wqMakeNetworkAdapter(name, this);
    if (adapter) registerSDK(adapter, name);
    return adapter;
}

// Searches the networks first and then the own cross-promotion adapters, which are keyed by scene.
// The argument may therefore be a network name or a scene, and the network wins when both match.
std::shared_ptr<IWQSDKAD> WQSDKAD::getSDK(const std::string& name) const {
    for (const auto& [key, adapter] : adSDKMap)
        if (key == name) return adapter;
    auto it = wqcpSDKMap.find(name);
    return it == wqcpSDKMap.end() ? nullptr : it->second;
}

void WQSDKAD::registerSDK(const std::shared_ptr<IWQSDKAD>& sdk, const std::string& name) {
    // A second registration replaces the adapter at its old position. The order matters because
    // show walks this list from the front when nothing else was chosen.
    for (auto& [key, adapter] : adSDKMap) {
        if (key == name) {
            adapter = sdk;
            return;
        }
    }
    adSDKMap.emplace_back(name, sdk);
}

// ---- preload events ------------------------------------------------------------------

void WQSDKAD::onCPADLoaded(const std::string& name) {
    sendCounter("cp_adloaded", WQJson{{"adname", name.empty() ? "unknow" : name}});
    if (auto d = preloadDelegate) post([d, name] { d->onCPADLoaded(name); });
}

void WQSDKAD::onVideoADLoaded(const std::string& name) {
    sendCounter("ad_adloaded", WQJson{{"adname", name.empty() ? "unknow" : name}});
    if (auto d = preloadDelegate) post([d, name] { d->onVideoADLoaded(name); });
}

void WQSDKAD::onPreloadSuccess(const std::string& scenes) {
    if (auto d = preloadDelegate) post([d, scenes] { d->onPreloadSuccess(scenes); });
}

void WQSDKAD::onPreloadFailed(const std::string& text, const WQOptionalError& error) {
    if (auto d = preloadDelegate) post([d, text, error] { d->onPreloadFailed(text, error); });
}

// ---- choice --------------------------------------------------------------------------

const WQJson* WQSDKAD::weightsFor(const WQSDKADConfig& c) const {
    const bool hasNoWifi = c.adcontent_nowifi.is_object() && !c.adcontent_nowifi.empty();
    if (WQSDKUtil::isWIFI() == kWQNetworkCellular && hasNoWifi) return &c.adcontent_nowifi;
    return &c.adcontent;
}

// Tells whether a network may take part in a choice and hands its adapter back through the
// pointer. A negative weight shuts it out. A weight of 0 still passes when the adapter's platform
// id reads as a number other than 0, so such a network can be picked when it is the sole
// candidate. The adapter is set even when the answer is false.
bool WQSDKAD::isCandidate(const std::string& name, const WQJson& weight, const WQSDKADConfig& config,
                          std::shared_ptr<IWQSDKAD>* adapter) const {
    *adapter = getSDK(name);
    if (!*adapter || wqjson::integer(weight) < 0) return false;
    const int64_t w = WQSDKADConfig::weightOf(weight);
    const bool counts = w != 0 || wqjson::integer(WQJson((*adapter)->platformId())) != 0;
    return counts && (*adapter)->couldShowAD(config);
}

// Answers without showing anything or changing the level state. The two cross-promotion types are
// decided by their one adapter; other types try the level list, then the weighted networks, then,
// if backfill is above 0, any own cross-promotion that is ready. The first ready adapter settles
// it, and no random draw is made.
bool WQSDKAD::couldShow(const std::string& scene) {
    if (!hasPreloaded) {
        WQSDKUtil::debug(
            "Can not to show AD because : You have not preloaded, Please call [WQSDK preloadAD]");
        return false;
    }
    auto it = adConfigMap.find(scene);
    if (it == adConfigMap.end() || it->second->isab == 0) {
        WQSDKUtil::debug("Can not to show AD because : '%s'",
                         it == adConfigMap.end() ? "AD config is nil" : "AD isab == 0");
        return false;
    }
    const WQSDKADConfig& c = *it->second;
    if (c.type == kWQADNetworkCrossPromotion) {
        auto cb = getSDK("chartboost");
        if (cb && cb->couldShowAD(c)) return true;
        WQSDKUtil::debug("Can not to show AD because : 3rd CP AD but Chartboost %s",
                         cb ? "not ready" : "is nil");
        return false;
    }
    if (c.type == kWQADOwnCrossPromotion) {
        auto cp = wqcpSDKMap.find(c.scene);
        if (cp != wqcpSDKMap.end() && cp->second->couldShowAD(c)) return true;
        WQSDKUtil::debug("Can not to show AD because : WQ CP SDK %s",
                         cp == wqcpSDKMap.end() ? "is nil" : "not ready");
        return false;
    }
    // Unlike levelAD, this reads the record as it stands and does not refresh it.
    if (adRecord && adRecord->isHasADToShow()) {
        for (const std::string& name : adRecord->adList()) {
            auto adapter = getSDK(name);
            if (adapter && adapter->couldShowAD(c)) return true;
        }
    }
    const bool noContent = !c.adcontent.is_object() || c.adcontent.empty();
    const bool noNoWifi = !c.adcontent_nowifi.is_object() || c.adcontent_nowifi.empty();
    if (noContent && noNoWifi) {
        WQSDKUtil::debug("Can not to show AD because : %s",
                         c.adcontent.is_object() ? "AD Content count == 0" : "AD Content is nil");
        return false;
    }
    const int wifi = WQSDKUtil::isWIFI();
    for (const auto& [name, weight] : weightsFor(c)->items()) {
        std::shared_ptr<IWQSDKAD> adapter = getSDK(name);
        if (!adapter) {
            // A listed network without an adapter gets one requested for a later call; it cannot
            // help this one, because the loading is posted. On cellular it is not requested.
            if (wifi != kWQNetworkCellular) loadSDK(name, it->second);
            continue;
        }
        if (isCandidate(name, weight, c, &adapter)) return true;
    }
    if (c.backfill > 0) {
        for (const auto& [key, cp] : wqcpSDKMap)
            if (cp->couldShowAD(c)) return true;
    }
    WQSDKUtil::debug("Can not to show AD because : any sdk not ready");
    return false;
}

// Takes the first network of the record's list that is ready, so the order of the list is the
// priority. Its position goes into adLevelIndex: with three names and the second ready, the index
// is 1, and the shown event later records entry 1. Null leaves the index at -1, as show set it.
std::shared_ptr<IWQSDKAD> WQSDKAD::levelAD(const WQSDKADConfig& c) {
    if (!adRecord) return nullptr;
    adRecord->refresh();
    if (!adRecord->isHasADToShow()) return nullptr;
    const std::vector<std::string> names = adRecord->adList();
    for (size_t i = 0; i < names.size(); ++i) {
        auto adapter = getSDK(names[i]);
        if (adapter && adapter->couldShowAD(c)) {
            adLevelIndex = int32_t(i);
            WQSDKUtil::debug("levelAD choose : %s at %zu", names[i].c_str(), i);
            return adapter;
        }
        WQSDKUtil::debug("levelAD not choose : %s", names[i].c_str());
    }
    return nullptr;
}

// Picks a network by chance, in proportion to its weight, among those that are ready now. Null
// means that no choice was made, and show then tries its last resort.
std::shared_ptr<IWQSDKAD> WQSDKAD::randomAD(const WQSDKADConfig& c) {
    if (c.type == kWQADNetworkCrossPromotion) {
        auto cb = getSDK("chartboost");
        return cb && cb->couldShowAD(c) ? cb : nullptr;
    }
    const bool noContent = !c.adcontent.is_object() || c.adcontent.empty();
    const bool noNoWifi = !c.adcontent_nowifi.is_object() || c.adcontent_nowifi.empty();
    if (noContent && noNoWifi) return nullptr;
    std::vector<std::pair<std::shared_ptr<IWQSDKAD>, int64_t>> candidates;
    int64_t total = 0;  // 64 bits: shares are weights x 100
    for (const auto& [name, weight] : weightsFor(c)->items()) {
        std::shared_ptr<IWQSDKAD> adapter;
        if (!isCandidate(name, weight, c, &adapter)) continue;
        const int64_t share = WQSDKADConfig::weightOf(weight) * 100;
        candidates.emplace_back(adapter, share);
        total += share;
    }
    // A single candidate is taken without a draw, so it is chosen even with a share of 0. With
    // several candidates a total of 0 gives no range to draw from, and the remainder below would
    // divide by zero.
    if (candidates.size() == 1) return candidates[0].first;
    if (candidates.size() > 1) {
        if (total == 0) return nullptr;
        // Each candidate owns a stretch of the range as long as its share. Weights 30 and 70 give
        // shares 3000 and 7000 and a total of 10000: the first owns 0 to 2999, the second 3000 to
        // 9999, so r = 3500 picks the second. A share of 0 owns nothing and is not drawn.
        const int64_t r = int64_t(WQRuntime::get().random()) % total;
        int64_t sum = 0;
        for (const auto& [adapter, share] : candidates) {
            if (r >= sum && r < sum + share) return adapter;
            sum += share;
        }
        return nullptr;
    }
    // Reached only when no weighted network is ready. Backfill draws among the own
    // cross-promotions of all scenes, each ready one with the same weight.
    if (c.backfill < 1) return nullptr;
    std::vector<std::shared_ptr<IWQSDKAD>> ready;
    for (const auto& [key, cp] : wqcpSDKMap)
        if (cp->couldShowAD(c)) ready.push_back(cp);
    if (ready.empty()) return nullptr;
    if (ready.size() == 1) return ready[0];
    return ready[WQRuntime::get().random() % ready.size()];
}

// Closes the level choice of the current show. A negative index means the ad did not come from the
// level list, and nothing is recorded. The size is checked again because the record may have
// changed since the choice; whatever the result, the index is reset so that one show records at
// most one entry.
void WQSDKAD::updateLevelAD(int32_t index, bool success) {
    if (index < 0) return;
    if (!adRecord) {
        adLevelIndex = -1;
        return;
    }
    if (size_t(index) < adRecord->adList().size() && success) adRecord->recordAD(index);
    adLevelIndex = -1;
}

// ---- show ----------------------------------------------------------------------------

void WQSDKAD::fail(const std::string& scene, const std::string& text) {
    WQSDKUtil::debug("%s", text.c_str());
    sdk(nullptr, scene, text);
    failShow(text);
}

void WQSDKAD::failShow(const std::string& text) {
    const WQError error{text, 500};
    if (auto d = adDelegate)
        post([d, error] { d->onShowFailed("", error); });
    else
        WQSDKUtil::debug("[Waring] : adDelegate is nil.");
}

// Chooses an adapter and starts it. Own cross-promotion uses the scene's adapter; video types try
// the level list first; whatever is still undecided goes to randomAD and then to any registered
// network. The state of the previous show is cleared first, so that a failure below leaves no old
// adapter behind for getCPID or onEnterBackground.
void WQSDKAD::show(const std::string& scene) {
    adSDK = nullptr;
    adLevelIndex = -1;  // a stale index would remove the wrong level entry
    if (!hasPreloaded) {
        // Not counted (nothing is configured yet), but the host hears of it like any failure.
        const std::string text =
            "Can not to show AD because : You have not preloaded, Please call [WQSDK preloadAD]";
        WQSDKUtil::debug("%s", text.c_str());
        failShow(text);
        return;
    }
    auto it = adConfigMap.find(scene);
    if (it == adConfigMap.end()) {
        fail(scene, "Can not to show AD because : Scene " + scene + " AD Config is nil");
        return;
    }
    if (it->second->isab == 0) {
        fail(scene, "Can not to show AD because : Scene " + scene + " AD Config isab == 0");
        return;
    }
    const WQADConfigPtr config = it->second;
    // Taken while adSDK is null, so it can only come from the scene's own config. The value is
    // handed to the callback, and the events of this show report it even if another show starts
    // later.
    const std::string cpid = getCPID(scene).value_or("");
    // The host may have reported the pre-show itself; then no automatic one is sent.
    // reportADPreShow sets the flag, so it is cleared afterwards in both cases, ready for the next
    // show.
    if (!hasCallPreShow) reportADPreShow(scene, true);
    hasCallPreShow = false;
    std::shared_ptr<IWQSDKAD> chosen;
    if (config->type == kWQADOwnCrossPromotion) {
        auto cp = wqcpSDKMap.find(config->scene);
        if (cp != wqcpSDKMap.end()) chosen = cp->second;
    } else if (config->type == kWQADVideo || config->type == kWQADRewardedVideo) {
        WQSDKUtil::debug("levelAD");
        chosen = levelAD(*config);
    }
    if (!chosen) {
        WQSDKUtil::debug("randomAD");
        chosen = randomAD(*config);
        if (!chosen) {
            // The last resort ignores the scene's weights: the first registered network that can
            // show this config is used, even if the scene does not list it. It also covers a draw
            // that gave null because all shares were 0.
            for (const auto& [name, adapter] : adSDKMap) {
                if (adapter->couldShowAD(*config)) {
                    chosen = adapter;
                    break;
                }
            }
        }
    }
    if (!chosen) {
        fail(scene, "Can not to show AD because : Scene " + scene + " SDK is nil or not ready");
        return;
    }
    WQSDKUtil::debug("Will to show : %s", chosen->name().c_str());
    // These fields and the start time are set before the adapter is called, because it may report
    // events from inside show, and the closed event computes the playing time from them. The view
    // counter goes out first with display "1".
    adSDK = chosen;
    adConfig = config;
    sdk(chosen, scene, std::nullopt);
    startShowADTimestamp = now();
    chosen->show(this, config, showCallback(chosen, scene, config, cpid));
}

WQADCallback WQSDKAD::showCallback(const std::shared_ptr<IWQSDKAD>& adapter, const std::string& scene,
                                   const WQADConfigPtr& config, const std::string& cpid) {
    // The adapter keeps this callback: it holds the adapter weakly, or neither would go.
    std::weak_ptr<IWQSDKAD> weak = adapter;
    return [this, weak, scene, config, cpid](WQADEvent event, const std::string& name,
                                             const WQOptionalError& error) {
        if (auto strong = weak.lock()) onShowEvent(event, name, error, strong, scene, config, cpid);
    };
}

// The fields shared by the counters of a scene. Without a config the ad type and env are sent as
// "0", so events of an unknown scene can still be counted.
WQJson WQSDKAD::baseMetadata(const std::string& platform, const std::string& scene,
                             const WQSDKADConfig* config, const std::string& cpid) const {
    return {{"platform", platform},
            {"scene", scene},
            {"adtype", config ? config->adType : "0"},
            {"cp_appid", cpid},
            {"env", std::to_string(config ? config->env : 0)}};
}

// Null stands for events that are not part of a show; onShowEvent then writes no log line. The
// switch lists every case without a default, which lets a compiler warn when a new event is added
// and forgotten here.
const char* wqShowEventName(WQADEvent event) {
    switch (event) {
        case kWQADEventShown:
            return "onShowSuccess";
        case kWQADEventFailed:
            return "onShowFailed";
        case kWQADEventCompleted:
            return "onADComplete";
        case kWQADEventClicked:
            return "onADClick";
        case kWQADEventClosed:
            return "onADClose";
        case kWQADEventRewarded:
            return "onADAwardSuccess";
        case kWQADEventRewardRefused:
            return "onADAwardFailed";
        case kWQADEventInterstitialCached:
        case kWQADEventVideoCached:
            break;
    }
    return nullptr;
}

// The two reward events are left out because they go to rewardVideoAdDelegate; a missing
// adDelegate is no reason for a warning there.
bool wqIsAdDelegateEvent(WQADEvent event) {
    switch (event) {
        case kWQADEventShown:
        case kWQADEventFailed:
        case kWQADEventCompleted:
        case kWQADEventClicked:
        case kWQADEventClosed:
            return true;
        default:
            return false;
    }
}

void WQSDKAD::onShowEvent(WQADEvent event, const std::string& name, const WQOptionalError& error,
                          const std::shared_ptr<IWQSDKAD>& adapter, const std::string& scene,
                          const WQADConfigPtr& config, const std::string& cpid) {
    if (const char* eventName = wqShowEventName(event))
        WQSDKUtil::debug("%s( %s, %s)", eventName, name.empty() ? "nil" : name.c_str(),
                         error ? error->description().c_str() : "nil");
    // A local copy of the delegate is captured by the posted calls, so it stays alive until they
    // have run, even if the host sets another one meanwhile.
    auto d = adDelegate;
    if (!d && wqIsAdDelegateEvent(event)) WQSDKUtil::debug("[Waring] : adDelegate is nil.");
    switch (event) {
        case kWQADEventShown:
            // Only a shown event marks the ad as playing; a close without it sends no playing
            // time. The level entry is recorded here and not at the choice, so a network that
            // fails to show keeps its place in the list.
            adIsPlaying = true;
            if (d) post([d, name] { d->onShowSuccess(name); });
            updateLevelAD(adLevelIndex, true);
            break;
        case kWQADEventFailed: {
            adIsPlaying = false;
            // show has already sent a view counter with display "1"; this sends another for the
            // same scene with display "0" and the error text.
            sdk(adapter, scene, std::string("3rd AD SDK report ERROR"));
            if (d) post([d, name, error] { d->onShowFailed(name, error); });
            updateLevelAD(adLevelIndex, false);
            break;
        }
        case kWQADEventCompleted:
            if (d) post([d, name] { d->onADComplete(name); });
            sendCounter("ad_adcomplete", baseMetadata(adapter->platformId(), scene, config.get(), cpid));
            break;
        case kWQADEventClicked:
            if (d) post([d, name] { d->onADClick(name); });
            sendCounter(config->type == kWQADOwnCrossPromotion ? "cp_adclick" : "ad_adclick",
                        baseMetadata(adapter->platformId(), scene, config.get(), cpid));
            break;
        case kWQADEventClosed: {
            if (d) post([d, name] { d->onADClose(name); });
            const double elapsed = now() - startShowADTimestamp;
            // The playing time needs a start, an ad that is still marked as playing and a clock
            // that has moved forward. It is cut to whole seconds, so 12.9 is sent as "12". After
            // onEnterBackground has reported the time, adIsPlaying is false and the close does not
            // report it again.
            if (startShowADTimestamp > 0 && adIsPlaying && elapsed > 0) {
                WQJson meta = baseMetadata(adapter->platformId(), scene, config.get(), cpid);
                meta["playtime"] = std::to_string(int64_t(elapsed));
                meta["bykill"] = "no";
                if (!name.empty()) meta["adname"] = name;
                sendCounter("ad_adfinish", meta);
            }
            adIsPlaying = false;
            break;
        }
        case kWQADEventRewarded:
            onADAwardSuccess(name);
            break;
        case kWQADEventRewardRefused:
            onADAwardFailed(name, error);
            break;
        default:
            break;
    }
}

// Sends the view counter of a scene. An error text, even an empty one, means display "0"; no value
// means "1". Without an adapter the platform is "0". The counter's name follows the scene's type,
// and an unknown scene counts as an ordinary ad.
void WQSDKAD::sdk(const std::shared_ptr<IWQSDKAD>& adapter, const std::string& scene,
                  const std::optional<std::string>& error) {
    auto it = adConfigMap.find(scene);
    const WQSDKADConfig* config = it == adConfigMap.end() ? nullptr : it->second.get();
    WQJson meta =
        baseMetadata(adapter ? adapter->platformId() : "0", scene, config, getCPID(scene).value_or(""));
    meta["display"] = error ? "0" : "1";
    meta["error"] = error.value_or("");
    sendCounter(config && config->type == kWQADOwnCrossPromotion ? "cp_adview" : "ad_adview", meta);
}

void WQSDKAD::onADAwardSuccess(const std::string& name) {
    if (auto d = rewardVideoAdDelegate) post([d, name] { d->onADAwardSuccess(name); });
}

void WQSDKAD::onADAwardFailed(const std::string& name, const WQOptionalError& error) {
    if (auto d = rewardVideoAdDelegate) post([d, name, error] { d->onADAwardFailed(name, error); });
}

// The app may be ended in the background without a close event, so the time played so far is
// reported now, marked bykill "yes". Clearing adIsPlaying stops a later close or a second call
// from reporting the same show again.
void WQSDKAD::onEnterBackground() {
    const double elapsed = now() - startShowADTimestamp;
    if (startShowADTimestamp > 0 && adIsPlaying && adSDK && adConfig && elapsed > 0) {
        WQJson meta = baseMetadata(adSDK->platformId(), adConfig->scene, adConfig.get(),
                                   getCPID(adConfig->scene).value_or(""));
        meta["playtime"] = std::to_string(int64_t(elapsed));
        meta["bykill"] = "yes";
        meta["adname"] = adSDK->name();
        sendCounter("ad_adfinish", meta);
    }
    adIsPlaying = false;
}

// ---- reports of the host -------------------------------------------------------------

void WQSDKAD::reportADPreShow(const std::string& scene, bool isAuto) {
    auto it = adConfigMap.find(scene);
    // An unknown scene is neither counted nor marked as reported, so hasCallPreShow keeps its
    // value.
    if (it == adConfigMap.end()) return;
    hasCallPreShow = true;
    WQJson meta = baseMetadata("", scene, it->second.get(), getCPID(scene).value_or(""));
    // No network has been chosen at this point, so the platform field is taken out instead of
    // being sent empty.
    meta.erase("platform");
    meta["is_auto"] = isAuto ? "1" : "0";
    sendCounter("ad_adshow", meta);
}

void WQSDKAD::reportADRejected(const std::string& scene) {
    auto it = adConfigMap.find(scene);
    if (it == adConfigMap.end()) return;
    WQJson meta = baseMetadata("", scene, it->second.get(), getCPID(scene).value_or(""));
    meta.erase("platform");
    sendCounter("ad_addeny", meta);
}

// The target app named in the scene's config goes first. Otherwise the adapter of the current show
// is asked, but only if its platform id is non-empty and reads as 0 and it really is the own
// cross-promotion adapter; the id alone would not prove that, so the cast checks it.
std::optional<std::string> WQSDKAD::getCPID(const std::string& scene) const {
    auto it = adConfigMap.find(scene);
    if (it != adConfigMap.end() && !it->second->toappid.empty()) return it->second->toappid;
    if (adSDK) {
        const std::string pid = adSDK->platformId();
        if (!pid.empty() && wqjson::integer(WQJson(pid)) == 0) {
            if (auto* cp = dynamic_cast<WQSDKADWqcpad*>(adSDK.get()); cp && cp->adconfig)
                return cp->adconfig->toappid;
        }
    }
    return std::nullopt;
}

// Gives the path of the scene's picture as a file the host can open, or none. When the cache no
// longer has the file, the bytes are fetched from the picture cache and stored again under the
// same name; the path is returned only when that write succeeded, so it leads to a real file.
std::optional<std::string> WQSDKAD::getCPImagePath(const std::string& scene) {
    auto it = adConfigMap.find(scene);
    if (it == adConfigMap.end() || it->second->img.empty()) return std::nullopt;
    const std::string name = it->second->hashimg + ".png";
    const std::optional<std::string> path = WQSDKUtil::wqsdkCachePath(name);
    if (!path) return std::nullopt;
    if (fileExists(*path)) return path;
    // The picture may still be held in memory after the cache made room.
    auto cp = wqcpSDKMap.find(scene);
    if (cp == wqcpSDKMap.end() || !cp->second->imageData) return std::nullopt;
    WQPictureCache& pictures = WQRuntime::get().object<WQPictureCache>();
    const std::optional<WQCPADPicture> picture = pictures.picture(name);
    if (picture && pictures.store(name, picture->png)) {
        WQSDKUtil::debug("WQSDK CP Image : %s", path->c_str());
        return path;
    }
    return std::nullopt;
}

void WQSDKAD::showCPView(const std::string& scene) {
    if (!hasCallPreShow) reportADPreShow(scene, true);
    hasCallPreShow = false;
    // A view that was neither clicked nor closed is closed here before the next one is counted.
    // After showCPView twice in a row, the second call sends a close for the first, then its own
    // view.
    if (!hasCallReportCPClick && !hasCallReportCPClose) {
        WQSDKUtil::debug(
            "[Waring] You need to call [WQSDK reportCPClose:@\"%s\"] or [WQSDK reportCPClick:\"%s\"] "
            "when finished CP AD",
            scene.c_str(), scene.c_str());
        reportCPClose(scene);
    }
    sdk(nullptr, scene, std::nullopt);
    // Opens a new round: the view is marked and both results are cleared, so the click or close
    // that follows belongs to this view.
    hasCallShowCPView = true;
    hasCallReportCPClick = false;
    hasCallReportCPClose = false;
}

void WQSDKAD::reportCPClick(const std::string& scene) {
    if (!hasCallShowCPView) {
        WQSDKUtil::debug("[Waring] You need to call [WQSDK showCPView:@\"%s\"]; when you popup CP AD %s",
                         scene.c_str(), scene.c_str());
        showCPView(scene);
    }
    // Uses up the view, so that another click needs a new showCPView; reportCPClose does the same.
    hasCallShowCPView = false;
    if (hasCallReportCPClose) {
        WQSDKUtil::debug(
            "[Waring] You has called [WQSDK reportCPClose:\"%s\"] do not call [WQSDK "
            "reportCPClick:\"%s\"] at same time",
            scene.c_str(), scene.c_str());
        return;
    }
    hasCallReportCPClick = true;
    auto it = adConfigMap.find(scene);
    const WQSDKADConfig* config = it == adConfigMap.end() ? nullptr : it->second.get();
    // The click is counted even for an unknown scene, with the default values, but a page is
    // opened only when there is a config to take the URL from.
    sendCounter("cp_adclick", baseMetadata("0", scene, config, getCPID(scene).value_or("")));
    if (config) WQRuntime::get().openURL(config->url);
}

void WQSDKAD::reportCPClose(const std::string& scene) {
    if (!hasCallShowCPView) {
        WQSDKUtil::debug("[Waring] You need to call [WQSDK showCPView:@\"%s\"]; when you popup CP AD %s",
                         scene.c_str(), scene.c_str());
        showCPView(scene);
    }
    hasCallShowCPView = false;
    if (hasCallReportCPClick) {
        WQSDKUtil::debug(
            "[Waring] You has called [WQSDK reportCPClick:\"%s\"] do not call [WQSDK "
            "reportCPClose:\"%s\"] at same time",
            scene.c_str(), scene.c_str());
        return;
    }
    // Remembered so that the next showCPView sees this view as finished and does not close it a
    // second time.
    hasCallReportCPClose = true;
    auto it = adConfigMap.find(scene);
    sendCounter("cp_adclose", baseMetadata("0", scene, it == adConfigMap.end() ? nullptr : it->second.get(),
                                           getCPID(scene).value_or("")));
}

// Counts a click and opens the offer's page for own cross-promotion scenes alone; other scenes are
// ignored. It leaves the flags of showCPView untouched, and the second argument has no effect.
void WQSDKAD::reportAD(const std::string& scene, int) {
    auto it = adConfigMap.find(scene);
    if (it == adConfigMap.end() || it->second->type != kWQADOwnCrossPromotion) return;
    sendCounter("cp_adclick",
                baseMetadata(it->second->platform, scene, it->second.get(), getCPID(scene).value_or("")));
    WQRuntime::get().openURL(it->second->url);
}

// ---- cross-promotion counts ----------------------------------------------------------

void WQSDKAD::loadWQSDKADCount() {
    // A missing value is normal on a first start and is passed over quietly. Text that does not
    // parse, or parses to something other than an object, is logged and the map is left as it was.
    const std::optional<std::string> text = WQRuntime::get().preferences().getString("WQCPADCount");
    if (!text) return;
    WQJson value;
    std::string why;
    if (!wqjson::parse(*text, &value, &why) || !value.is_object()) {
        WQSDKUtil::warn("WQCPADCountMap load ERROR : %s", why.empty() ? "not an object" : why.c_str());
        return;
    }
    wqcpadCountMap = value;
}

// Writes the whole map as one preference value. An empty map is not written, so it does not
// replace counts stored earlier.
void WQSDKAD::dumpWQSDKADCount() {
    if (!wqcpadCountMap.is_object() || wqcpadCountMap.empty()) return;
    WQRuntime::get().preferences().setString("WQCPADCount", wqjson::compact(wqcpadCountMap));
}

// Adds one and saves at once, so the count survives a sudden end of the app. A key without a
// usable count starts from 0 and returns 1; the type check comes first because a key can be set
// only in an object.
uint64_t WQSDKAD::countWQCPAD(const std::string& key) {
    if (!wqcpadCountMap.is_object()) wqcpadCountMap = WQJson::object();
    const uint64_t count = wqcpadCount(key) + 1;
    wqcpadCountMap[key] = count;
    dumpWQSDKADCount();
    return count;
}

void WQSDKAD::setWqcpad(const std::string& key, uint64_t count) {
    // Zero is ignored, so this method cannot reset a count that is already there.
    if (count == 0) return;
    if (!wqcpadCountMap.is_object()) wqcpadCountMap = WQJson::object();
    wqcpadCountMap[key] = count;
    dumpWQSDKADCount();
}

// Reads through a signed number, so a negative stored value becomes 0 and not a huge unsigned
// count.
uint64_t WQSDKAD::wqcpadCount(const std::string& key) const {
    const WQJson& v = wqjson::member(wqcpadCountMap, key.c_str());
    const int64_t n = wqjson::integer(v);
    return n > 0 ? uint64_t(n) : 0;
}
