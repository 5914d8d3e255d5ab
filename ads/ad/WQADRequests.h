#pragma once
// The two requests of the ad layer: the advert configuration of every placement, and the
// check for a newer promotion list.

#include <memory>
#include <optional>
#include <string>

#include "ads/core/WQHttpTaskRequest.h"

class WQSDKAD;

class WQADPreloadRequest : public WQHttpTaskRequest {
public:
    explicit WQADPreloadRequest(WQSDKAD* ad) : wqSDKAD(ad) {}

    WQSDKAD* wqSDKAD;
    std::string scene;
    std::string userRegisterTime;
    WQJson wqcpadCountMap;  // key -> show count

    WQParams getParameters() override;
    std::optional<std::string> baseURL() override;
    // A larger answer is refused whole: the cached or fallback configuration takes over.
    size_t maxAnswerBytes() const override;

    // The answer, kept here and handed to the delegate by reference: an answer of thousands
    // of placements is never copied on the SDK's thread.
    std::shared_ptr<const WQJson> answer;

protected:
    void deliverSuccess(WQJson decoded) override;
};

class WQLVPromoPListRequest : public WQHttpTaskRequest {
public:
    std::optional<std::string> url;
    std::string version;

    WQParams getParameters() override;
    std::optional<std::string> baseURL() override;
    // The answer's "data" (null without one); keeps its "url" and "version".
    WQJson parseResult(const WQJson& answer) override;
};
