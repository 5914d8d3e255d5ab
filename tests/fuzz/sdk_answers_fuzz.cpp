// Fuzz target for everything the ad SDK reads from its servers: the answer of a task
// request and each parser behind it (user tasks, partner bind, site test, promotion-list
// check, advert configuration and level list), stored counter bodies, analytics answers,
// the promotion list's signature check, cross-promotion pictures, and the kept copy of an
// answer read back from its file. Nothing is sent: the runtime's queue is emptied after
// each input, before any transfer could start.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "FuzzSupport.h"
#include "ads/WQCounter.h"
#include "ads/WQReyun.h"
#include "ads/WQSDK.h"
#include "ads/ad/WQADRequests.h"
#include "ads/ad/WQSDKAD.h"
#include "ads/core/WQPng.h"
#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKUtil.h"
#include "core/files/OwnFiles.h"
#include "core/files/UserDefault.h"

namespace {

bool g_installed = false;

// The fuzzing process is one run of the program.
ge2d::files::OwnFiles& runFiles() {
    static ge2d::files::OwnFiles files;
    return files;
}

void setUp() {
    if (g_installed) return;
    g_installed = true;
    // The SDK keeps its keys in the game's preference store: one of the run's own.
    ::setenv("KOLVA_HOME", fuzz::scratchFolder().c_str(), 1);
    ge2d::UserDefault::createInstance(runFiles());
    WQEnvironment env;
    env.ownFiles = &runFiles();
    env.clock = std::make_shared<WQManualClock>();
    env.networkKind = [] { return int(kWQNetworkWiFi); };
    env.random = [] { return 7u; };
    env.settings.cachesFolder = fuzz::scratchFolder() + "caches";
    env.settings.northAmericaHost = "127.0.0.1";
    WQRuntime::install(std::move(env));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    WQHttpResponse response;
    response.status = 200;
    response.body = bytes;
    const WQAnswerOutcome outcome = WQHttpTaskRequest::decideAnswer(response);
    if (outcome.success) {
        WQPartnerBindTaskRequest bind;
        bind.parseResult(outcome.decoded);
        auto site = std::make_shared<WQSiteTestRequest>("127.0.0.1", false);
        site->parseResult(outcome.decoded);
        WQLVPromoPListRequest list;
        list.parseResult(outcome.decoded);
        {
            WQSDKAD ad;
            ad.load(outcome.decoded);
            ad.couldShow("0");
            WQRuntime::get().executor().clear();  // adapters would be made here: not in a fuzz run
        }
    }
    {
        // The kept copy, read and parsed on the worker, handed back at the next drain.
        fuzz::writeFile(WQRuntime::get().cachesFolder() + "kWQSDKAddInfo.json", data, size);
        WQSDKAD ad;
        ad.loadAdConfig([&ad](std::shared_ptr<const WQJson> kept) {
            if (kept) ad.load(*kept);
        });
        while (WQRuntime::get().worker().pending() > 0) std::this_thread::yield();
        WQRuntime::get().executor().drain();
        WQRuntime::get().executor().clear();
    }
    WQCounterRequest rebuilt(bytes);
    WQReyunHelper::judgeAnswer(response);
    WQSDK::verifyLVPromoPList(bytes);
    int w = 0, h = 0;
    std::string why;
    const WQSettings& settings = WQRuntime::get().settings();
    wqDecodePng(bytes, &w, &h, &why, settings.maxPictureWidth, settings.maxPictureHeight);

    WQRuntime::get().executor().clear();
    // The next input starts from an empty preference store, as on a fresh install.
    WQRuntime::get().worker().waitIdle();
    const std::string store = ge2d::UserDefault::getInstance()->getStorePath();
    ge2d::UserDefault::destroyInstance();
    std::remove(store.c_str());
    ge2d::UserDefault::createInstance(runFiles());
    WQRuntime::get().object<WQSiteState>() = WQSiteState();
    return 0;
}
