#pragma once
// WQSDK: the single entry into the ad-mediation SDK. The host reaches it through static
// methods over one shared instance: start it once, preload adverts, ask whether a
// placement can show one, play it, report offers shown or declined, and hear rewards
// through its delegate. The shared instance keeps the SDK's identity, its configuration
// (the promotion list), the ad layer and the one user task that may run at a time; it
// runs the start-up sequence, event counters and their analytics copies, user tasks,
// heartbeats, and reacts to the application's background and foreground.
//
// Everything runs on the SDK's executor, which the host drains once per frame (drain).
//
// Index: start-up; configuration; adverts; user tasks; counters; analytics; promotion
// list; request delegate; life cycle.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ads/ad/WQSDKDelegates.h"
#include "ads/core/WQExecutor.h"
#include "ads/core/WQHttpTaskRequest.h"
#include "ads/core/WQJson.h"
#include "ads/core/WQSDKContext.h"

class WQSDKAD;

using WQInitCallback = std::function<void(bool)>;

class WQSDK : public WQHttpTaskRequestDelegate {
public:
    static WQSDK& sharedInstance();
    // Runs what is due on the SDK's thread; the host calls it once per frame.
    static size_t drain();

    // Start-up.
    static void initSDK(WQInitCallback callBack);
    static void initSDK(const std::string& plistPath, WQInitCallback callBack);
    static void initSDK(const std::string& appID, const std::string& publisherID,
                        const std::string& channelID, bool useCurl, const std::string& plistPath,
                        WQInitCallback callBack);

    // Configuration.
    static void setSDKConfig(const WQJson& value, const std::string& key);
    static WQJson getSDKConfig(const std::string& key);  // null when absent

    // Adverts.
    static void preloadAd(std::shared_ptr<WQPreloadADDelegate> delegate);
    static void preloadAdOnlyWIFI(std::shared_ptr<WQPreloadADDelegate> delegate);
    static bool couldShowAd(const std::string& placementId);
    static void setADDelegate(std::shared_ptr<WQADDelegate> delegate);
    static void setRewardVideoADDelegate(std::shared_ptr<WQRewardVideoADDelegate> delegate);
    static void showAdScene(const std::string& placementId);
    static void showAd(const std::string& placementId);
    static void reportAdRejected(const std::string& placementId);
    static std::optional<std::string> getCPImagePath(const std::string& placementId);
    static void showCPView(const std::string& placementId);
    static void reportCPClick(const std::string& placementId);
    static void reportCPClose(const std::string& placementId);

    // User tasks (one at a time).
    static void userPlatformRegister(const std::string& userName, const std::string& password, WQTag tag,
                                     WQTaskCallback callBack);
    static void userPartnerRegister(const std::string& puid, const std::string& partner, WQTag tag,
                                    WQTaskCallback callBack);
    static void userPlatformLogin(const std::string& userName, const std::string& password, WQTag tag,
                                  WQTaskCallback callBack);
    static void userPartnerLogin(const std::string& puid, const std::string& partner, WQTag tag,
                                 WQTaskCallback callBack);
    static void userPartnerBind(const std::string& puid, const std::string& partner, WQTag tag,
                                WQTaskCallback callBack);

    // 1 Wi-Fi, 0 cellular, 2 undetermined.
    static int isWIFI();

    // Counters.
    static void sendCounter(const std::string& name, const WQJson& metaData);
    static void sendCounter(const std::string& name, const std::string& metaDataJson);
    static void sendCounter(const std::string& name, const char* metaDataJson) {
        sendCounter(name, std::string(metaDataJson ? metaDataJson : ""));
    }
    static void paymentCounter(const std::string& productId, const std::string& method,
                               const std::string& transactionId, const std::string& currency, float price,
                               int32_t quantity, float amount, int32_t goodsAmount);

    // Analytics.
    static void reyunRegisterUser();
    static void reyunLoggedinUser();
    static void reyunHeartbeat();
    static void reyunSendCounter(const std::string& name, const WQJson& data);
    static void reyunPayment(const WQJson& payment);

    // Promotion list.
    static std::string lvpromoPListPath();
    static void checkLVPromoPList();
    static bool verifyLVPromoPList(const std::string& bytes);
    static void updateLVPromoPList(const std::string& version, const std::string& url);
    // The signature a list needs: the list is hashed without its own "singnature" entry.
    static std::string lvpromoSignature(const std::string& bytes, const std::string& appid,
                                        const std::string& key);

    // Instance side.
    bool runRequest(const std::shared_ptr<WQHttpTaskRequest>& request, WQTaskCallback callback);
    void onRequest(const std::shared_ptr<WQHttpTaskRequest>& request, const WQJson& result) override;
    void onRequest(const std::shared_ptr<WQHttpTaskRequest>& request, const WQError& error) override;
    std::string recallUserID();
    void persistUserID(const std::string& userID);
    std::string recallUserRegisterDate();
    void persistUserRegisterDate(const std::string& date);
    void registerDevice();
    void checkCounter();
    void enterForeground();
    void enterBackground();
    void startWQHeartbeat();
    void stopWQHeartbeat();
    void startReyunHeartbeat();
    void stopReyunHeartbeat();

    WQSDK();
    ~WQSDK() override;

    // The identity and configuration live in the runtime's context, where the layers
    // below the facade read them; these are its fields under the facade's names.
    WQSDKContext& context;
    std::string& appID = context.appID;
    std::string& publisherID = context.publisherID;
    std::string& channelID = context.channelID;
    std::string& udid = context.udid;
    std::string& wqid = context.wqid;  // "" until a user task names the user
    std::string& userRegisterDate = context.userRegisterDate;
    bool& debugEnv = context.debugEnv;
    bool& enableLog = context.enableLog;
    WQJson& wqsdkconf = context.wqsdkconf;
    bool isIniting = false;
    bool hasInited = false;
    uint32_t counterIndex = 1;
    std::shared_ptr<WQHttpTaskRequest> request;  // the running user task
    std::unique_ptr<WQSDKAD> wqsdkad;
    std::optional<WQExecutor::TimerId> wqHeartbeatTimer, reyunHeartbeatTimer;
    // Seconds between analytics heartbeats in force (0: none).
    int64_t reyunHeartbeatSeconds = 0;

private:
    void startUp(const std::string& appID, const std::string& publisherID, const std::string& channelID,
                 const std::string& plistPath, WQInitCallback callBack);
    void onBestSiteTested(WQInitCallback callBack);
    void loadPromotionList(const std::string& path);
    void taskFollowUp(const std::shared_ptr<WQHttpTaskRequest>& request, const WQJson& result);
    static void startUserTask(const std::shared_ptr<WQHttpTaskRequest>& task, WQTag tag,
                              WQTaskCallback callBack);
};
