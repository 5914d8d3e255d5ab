#pragma once
// WQSDKAD: the ad layer. It loads the advert configuration (from the server, a kept
// copy, or the placement lists of the SDK configuration), keeps one record per placement,
// makes and preloads the network adapters, answers whether a placement can show an
// advert, chooses the network (level list, weighted draw, backfill, any ready one), runs
// the show, turns adapter events into the host's delegate calls and sends the counters
// of the advert life cycle. It also keeps the show counts of the own cross-promotion.
//
// An answer may list thousands of placements: it is applied a few placements per task, so
// it spreads over frames, and its kept copy ("kWQSDKAddInfo.json" in the caches folder, not
// the preference store, which every preference write would carry) is written and read on
// the SDK's worker.
//
// Index: loading; registry; preload events; choice; show and its events; reports;
// cross-promotion counts.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ads/ad/IWQSDKAD.h"
#include "ads/ad/WQSDKADConfig.h"
#include "ads/ad/WQSDKADRecord.h"
#include "ads/ad/WQSDKDelegates.h"
#include "ads/core/WQHttpTaskRequest.h"

class WQSDKADWqcpad;

class WQSDKAD : public WQHttpTaskRequestDelegate {
public:
    WQSDKAD();
    ~WQSDKAD() override;

    // Loading.
    void preload(std::shared_ptr<WQPreloadADDelegate> delegate);
    void onRequest(const std::shared_ptr<WQHttpTaskRequest>& request, const WQJson& response) override;
    void onRequest(const std::shared_ptr<WQHttpTaskRequest>& request, const WQError& error) override;
    // Keeps a copy of a server answer for starts without a server (on the worker).
    void dumpADConfig(const std::shared_ptr<const WQJson>& response);
    // The kept copy, or none, handed to `done` at a later drain (read and parsed on the worker).
    void loadAdConfig(std::function<void(std::shared_ptr<const WQJson>)> done);
    void makeAdConfig(const std::string& key, const std::string& kind, const std::string& now, WQJson& info);
    // Applies an answer whole, at once.
    void load(const WQJson& response);
    // Applies an answer a few placements per task; `done` follows the last of them.
    void loadInSlices(std::shared_ptr<const WQJson> response, std::function<void()> done);
    WQJson getFromLVPROMO(const std::string& key) const;

    // Registry of adapters.
    std::shared_ptr<IWQSDKAD> loadSDK(const std::string& name);
    std::shared_ptr<IWQSDKAD> getSDK(const std::string& name) const;
    void registerSDK(const std::shared_ptr<IWQSDKAD>& sdk, const std::string& name);
    void loadSDK(const std::string& name,
                 const WQADConfigPtr& config);  // made and preloaded on the SDK thread

    // Preload events.
    void onPreloadSuccess(const std::string& scenes);
    void onPreloadFailed(const std::string& text, const WQOptionalError& error);
    void onCPADLoaded(const std::string& name);
    void onVideoADLoaded(const std::string& name);

    // Choice.
    bool couldShow(const std::string& scene);
    bool couldShowAndReport(const std::string& scene) { return couldShow(scene); }
    std::shared_ptr<IWQSDKAD> levelAD(const WQSDKADConfig& config);
    std::shared_ptr<IWQSDKAD> randomAD(const WQSDKADConfig& config);
    void updateLevelAD(int32_t index, bool success);

    // Show.
    void show(const std::string& scene);
    void sdk(const std::shared_ptr<IWQSDKAD>& adapter, const std::string& scene,
             const std::optional<std::string>& error);
    void onADAwardSuccess(const std::string& name);
    void onADAwardFailed(const std::string& name, const WQOptionalError& error);
    void onEnterBackground();

    // Reports of the host.
    void reportADPreShow(const std::string& scene, bool isAuto);
    void reportADPreShow(const std::string& scene) { reportADPreShow(scene, false); }
    void reportADRejected(const std::string& scene);
    std::optional<std::string> getCPImagePath(const std::string& scene);
    void showCPView(const std::string& scene);
    void reportCPClick(const std::string& scene);
    void reportCPClose(const std::string& scene);
    void reportAD(const std::string& scene, int status);

    std::optional<std::string> getCPID(const std::string& scene) const;
    static std::string getADKeyByScene(const std::string& scene, const std::string& cpid) {
        return scene + "#" + cpid;
    }

    // Cross-promotion counts.
    void loadWQSDKADCount();
    void dumpWQSDKADCount();
    uint64_t countWQCPAD(const std::string& key);
    void setWqcpad(const std::string& key, uint64_t count);
    uint64_t wqcpadCount(const std::string& key) const;

    bool isPreloading = false;
    bool hasPreloaded = false;
    bool hasCallPreShow = false;
    bool hasCallShowCPView = false;
    bool hasCallReportCPClick = true;
    bool hasCallReportCPClose = true;
    bool adIsPlaying = false;
    int32_t adLevelIndex = -1;
    std::shared_ptr<IWQSDKAD> adSDK;
    WQADConfigPtr adConfig;
    std::vector<std::pair<std::string, std::shared_ptr<IWQSDKAD>>> adSDKMap;  // in order of registration
    std::map<std::string, std::shared_ptr<WQSDKADWqcpad>> wqcpSDKMap;
    std::map<std::string, WQADConfigPtr> adConfigMap;
    std::unique_ptr<WQSDKADRecord> adRecord;
    std::shared_ptr<WQPreloadADDelegate> preloadDelegate;
    std::shared_ptr<WQADDelegate> adDelegate;
    std::shared_ptr<WQRewardVideoADDelegate> rewardVideoAdDelegate;
    std::optional<std::string> countryId;
    WQJson wqcpadCountMap;  // null or key -> count
    double startShowADTimestamp = 0;

private:
    // One answer being applied.
    struct LoadRun {
        std::shared_ptr<const WQJson> answer;  // kept alive while sliced
        const WQJson* info = nullptr;
        WQJson::const_iterator next, end;
        bool levelInForce = false;
        bool levelPreloaded = false;
        bool cellular = false;            // asked once an answer: asking the system costs a syscall
        std::vector<std::string> loaded;  // network names, in order
    };
    LoadRun beginLoad(const WQJson& response);
    void loadEntry(LoadRun& run, const std::string& key, const WQJson& entry);
    void loadSlice(const std::shared_ptr<LoadRun>& run, uint64_t generation, std::function<void()> done);
    // The answer after its "info" check: kept, applied, then the preload delegate hears it.
    void accept(const std::shared_ptr<WQHttpTaskRequest>& request, std::shared_ptr<const WQJson> response);
    void fallBack(const std::shared_ptr<WQHttpTaskRequest>& request, const WQError& error,
                  const std::shared_ptr<const WQJson>& kept);
    std::string keptCopyPath() const;
    void logPreloadBanner(const std::vector<std::string>& loaded) const;
    void fail(const std::string& scene, const std::string& text);
    void failShow(const std::string& text);
    WQADCallback showCallback(const std::shared_ptr<IWQSDKAD>& adapter, const std::string& scene,
                              const WQADConfigPtr& config, const std::string& cpid);
    void onShowEvent(WQADEvent event, const std::string& name, const WQOptionalError& error,
                     const std::shared_ptr<IWQSDKAD>& adapter, const std::string& scene,
                     const WQADConfigPtr& config, const std::string& cpid);
    WQJson baseMetadata(const std::string& platform, const std::string& scene, const WQSDKADConfig* config,
                        const std::string& cpid) const;
    const WQJson* weightsFor(const WQSDKADConfig& config) const;
    bool isCandidate(const std::string& name, const WQJson& weight, const WQSDKADConfig& config,
                     std::shared_ptr<IWQSDKAD>* adapter) const;

    std::shared_ptr<int> _alive = std::make_shared<int>(0);  // work posted for later holds it weakly
    uint64_t _loadGeneration = 0;                            // a newer answer stops an older one
};

// The current local time as "yyyy-MM-dd HH:mm:ss".
std::string wqLocalTimeText(double secondsSince1970);
