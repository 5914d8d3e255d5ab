/*
 * Delegate callbacks end up as strings in one list, so a test checks which events came and in what
 * order by comparing text. The fixture brings up the server and runtime, then hands one recorder
 * to the ad object as both its general and its rewarded video delegate. A test feeds in a
 * configuration with configure(), drives the ad object, and reads heard->calls.
 */
#pragma once
// An SDK test around the ad layer: sites known, counters accepted by the loopback server,
// delegates that record what they hear, and fakes for the networks.

#include <string>
#include <vector>

#include "FakeBackend.h"
#include "SdkServerTest.h"
#include "ads/ad/WQSDKAD.h"

namespace wqtest {

struct Heard : WQADDelegate, WQRewardVideoADDelegate, WQPreloadADDelegate {
    std::vector<std::string> calls;
    // With domain "net" and code 3, a failed show of "a" reads "showFailed:a:net:3"; without an
    // error it reads "showFailed:a:-".
    static std::string err(const WQOptionalError& e) {
        return e ? ":" + e->domain + ":" + std::to_string(e->code) : std::string(":-");
    }
    void onShowSuccess(const std::string& n) override { calls.push_back("showSuccess:" + n); }
    void onShowFailed(const std::string& n, const WQOptionalError& e) override {
        calls.push_back("showFailed:" + n + err(e));
    }
    void onADComplete(const std::string& n) override { calls.push_back("complete:" + n); }
    void onADClick(const std::string& n) override { calls.push_back("click:" + n); }
    void onADClose(const std::string& n) override { calls.push_back("close:" + n); }
    void onADAwardSuccess(const std::string& n) override { calls.push_back("award:" + n); }
    void onADAwardFailed(const std::string& n, const WQOptionalError& e) override {
        calls.push_back("awardFailed:" + n + err(e));
    }
    void onPreloadSuccess(const std::string& s) override { calls.push_back("preloaded:" + s); }
    void onPreloadFailed(const std::string& t, const WQOptionalError& e) override {
        calls.push_back("preloadFailed:" + t + err(e));
    }
    void onVideoADLoaded(const std::string& n) override { calls.push_back("videoLoaded:" + n); }
    void onCPADLoaded(const std::string& n) override { calls.push_back("cpLoaded:" + n); }
};

class AdLayerTest : public SdkServerTest {
protected:
    // The base SetUp comes first: it makes the folders and the clock that install() needs. The ad
    // object must exist before ad() is used, since ad() dereferences it unchecked.
    void SetUp() override {
        SdkServerTest::SetUp();
        install(serverSettings());
        knowSites();
        server.answer("/api_client.php", 200, "");
        WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
        heard = std::make_shared<Heard>();
        ad().adDelegate = heard;
        ad().rewardVideoAdDelegate = heard;
    }
    WQSDKAD& ad() { return *WQSDK::sharedInstance().wqsdkad; }
    // Feeds a configuration answer as the server would, and lets the adapters be made.
    void configure(const WQJson& response) {
        // The answer goes straight to the handler with a blank request, so the configuration
        // itself needs no transfer. settle() expects nothing pending, so a request held by the
        // server would fail the test here.
        ad().onRequest(std::make_shared<WQHttpTaskRequest>(), response);
        settle();
    }
    std::shared_ptr<Heard> heard;
};

}  // namespace wqtest
