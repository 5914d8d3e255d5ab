#pragma once
// An SDK test with a loopback server that plays every endpoint: the site test names the
// server itself as public, social and counter site.

#include "SdkTestEnv.h"
#include "TestServer.h"
#include "ads/WQSDK.h"
#include "ads/core/WQSDKUtil.h"

namespace wqtest {

class SdkServerTest : public SdkTest {
protected:
    // The site answer naming `base` for all three sites.
    static std::string siteAnswer(const std::string& base, int server = 1) {
        return "{\"optcode\":\"true\",\"server\":" + std::to_string(server) +
               ",\"list\":[{\"id\":1,\"lvpublic\":\"" + base + "\",\"social\":\"" + base +
               "\",\"counter\":\"" + base + "\"}]}";
    }
    // Settings whose North America host is the server; sites already known when `known`.
    WQSettings serverSettings() const {
        WQSettings s = settings();
        s.northAmericaHost = server.base();
        return s;
    }
    void knowSites() {
        WQSDKUtil::setWqPulibcSite(server.base());
        WQSDKUtil::setWqSocialSite(server.base());
        WQSDKUtil::setWqCounterSite(server.base());
    }
    void answerEverything() {
        server.answer("/area.php", 200, siteAnswer(server.base()));
        server.answer("/api_open.php", 200,
                      "{\"optcode\":\"true\",\"user\":{\"id\":4711,\"join_date\":\"2024-01-02 "
                      "10:20:30\",\"is_new\":1}}");
        server.answer("/api_client.php", 200, "ok");
        server.answer("/api.php", 200, "{\"optcode\":\"false\"}");
    }

    // Metadata of each counter of that name the server received, in order.
    std::vector<WQJson> counters(const std::string& name) const {
        std::vector<WQJson> out;
        for (const auto& r : server.requests("/api_client.php")) {
            const WQJson body = WQJson::parse(r.body, nullptr, false);
            if (wqjson::text(body, "counterid") == name)
                out.push_back(WQJson::parse(body["metadata"].get<std::string>(), nullptr, false));
        }
        return out;
    }

    TestServer server;
};

}  // namespace wqtest
