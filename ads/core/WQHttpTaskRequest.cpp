/*
 * Turns a request object into a GET with its parameters in the query and brings the outcome to a
 * delegate. run waits for a site, the HTTP worker parses and judges the answer in decideAnswer,
 * and deliverAnswer hands it on the executor to parseResult and then the delegate. Subclasses
 * supply the parameters and pick the result out of the answer. The site test is its own delegate,
 * and the social site it stores is where the default baseURL points the other requests.
 */
#include "ads/core/WQHttpTaskRequest.h"

#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKContext.h"
#include "ads/core/WQSDKUtil.h"
#include "ads/core/WQTransportPolicy.h"
#include "core/base/Macros.h"

// ---- base ----------------------------------------------------------------------------

void WQHttpTaskRequest::run() {
    // The callback shares ownership, so the request outlives the wait even if the caller lets go
    // of it. It must therefore already be held by a shared_ptr.
    auto self = shared_from_this();
    WQSDKUtil::waitBestSiteFor([self] { self->runWithoutWaitBestSite(); });
}

std::vector<std::string> WQHttpTaskRequest::jsonHeaders() {
    return {"User-Agent: WQSDK", "Content-Type: application/json", "Accept: application/json"};
}

void WQHttpTaskRequest::runWithoutWaitBestSite() {
    const std::optional<std::string> base = baseURL();
    if (!base) {
        // Delivered directly: the delegate is called before this method returns, not from a later
        // drain.
        deliverFailure({"testSite not ready", 502});
        return;
    }
    WQHttpRequest http;
    // The base URLs built here already end in a question mark, so the query is appended as it
    // stands.
    http.url = wqSiteWithScheme(*base) + assembleParameters();
    http.headers = jsonHeaders();
    http.carriesSecret = carriesSecret();
    http.maxBodyBytes = maxAnswerBytes();
    http.timeoutMs = timeoutMs();
    // The answer is parsed on the HTTP worker: a large one would stall the frame.
    http.digest = [](WQHttpResponse& response) { response.digested = decideAnswer(response); };
    auto self = shared_from_this();
    WQRuntime::get().http().send(std::move(http),
                                 [self](WQHttpResponse& response) { self->deliverAnswer(response); });
}

WQParams WQHttpTaskRequest::getParameters() {
    const WQSDKContext& sdk = WQSDKContext::shared();
    return {{"appid", sdk.appID},   {"publisherid", sdk.publisherID},  {"channelid", sdk.channelID},
            {"deviceid", sdk.udid}, {"version", WQSDKUtil::version()}, {"platform", "ios"}};
}

std::string WQHttpTaskRequest::assembleParameters() {
    return wqAssembleQuery(getParameters());
}

std::optional<std::string> WQHttpTaskRequest::baseURL() {
    // Read at send time rather than stored, so a request uses the site in force when it goes out.
    const std::optional<std::string> social = WQSDKUtil::wqSocialSite();
    if (!social) return std::nullopt;
    return *social + "/api_open.php?";
}

WQAnswerOutcome WQHttpTaskRequest::decideAnswer(const WQHttpResponse& response) {
    // Judged in order: transport, HTTP status, JSON, then the server's own verdict. The first that
    // fails decides the error.
    WQAnswerOutcome out;
    if (response.error) {
        out.error = *response.error;
        return out;
    }
    if (response.status != 200) {
        out.error = {"HTTP错误", int(response.status)};
        return out;
    }
    std::string why;
    if (!wqjson::parse(response.body, &out.decoded, &why)) {
        out.error = {"无法解析返回结果: " + why, wqerror::kBadAnswer};
        return out;
    }
    const WQJson& optcode = wqjson::member(out.decoded, "optcode");
    // Only the text "true" counts as success; a JSON boolean true is treated as a failure.
    if (optcode.is_string() && optcode.get<std::string>() == "true") {
        out.success = true;
        return out;
    }
    const WQJson& message = wqjson::member(out.decoded, "message");
    const WQJson& errcode = wqjson::member(out.decoded, "errcode");
    // Each field has its own fallback: an answer of {"optcode":"false"} alone gives the domain
    // "unknow" and the code -1.
    out.error.domain = message.is_string() ? message.get<std::string>() : "unknow";
    out.error.code = wqjson::isScalar(errcode) ? int(wqjson::integer(errcode)) : -1;
    // Frees the parsed tree here, on the worker for a body that arrived, instead of carrying it to
    // the SDK's thread.
    out.decoded = nullptr;
    return out;
}

void WQHttpTaskRequest::deliverFailure(const WQError& error) {
    if (delegate) delegate->onRequest(shared_from_this(), error);
}

void WQHttpTaskRequest::deliverAnswer(WQHttpResponse& response) {
    // A body that arrived was decided on the worker; only a transport failure is decided here.
    auto* decided = std::any_cast<WQAnswerOutcome>(&response.digested);
    GE_ASSERT(decided || response.error, "an answer's body reached the SDK's thread undecided");
    WQAnswerOutcome outcome = decided ? std::move(*decided) : decideAnswer(response);
    if (!outcome.success) {
        // Transport failures and refusals were already logged by the HTTP client, so only an
        // answer that was judged a failure is warned about.
        if (!response.error) WQSDKUtil::warn("request failed: %s", outcome.error.description().c_str());
        deliverFailure(outcome.error);
        return;
    }
    deliverSuccess(std::move(outcome.decoded));
}

void WQHttpTaskRequest::deliverSuccess(WQJson decoded) {
    // Runs before the delegate is called, so a subclass can set its own fields here and the
    // delegate will find them filled.
    WQJson result = parseResult(decoded);
    // The delegate must copy what it wants to keep: result is moved away right after this call.
    if (delegate) delegate->onRequest(shared_from_this(), result);
    // Whatever a server sent (up to the body limit) costs as much to free as it cost to
    // parse: the worker frees it, as it parsed it.
    WQRuntime::get().worker().post([answer = std::move(decoded), result = std::move(result)] {});
}

// ---- user tasks ----------------------------------------------------------------------

WQParams WQUserTaskRequest::getParameters() {
    WQParams p = WQHttpTaskRequest::getParameters();
    p.emplace_back("wqid", WQSDKContext::shared().wqid);
    return p;
}

WQJson WQUserTaskRequest::parseResult(const WQJson& answer) {
    const WQJson& user = wqjson::member(answer, "user");
    // A null result still reaches the delegate as a success, so delegates have to expect it.
    if (!user.is_object()) return nullptr;
    WQJson result = WQJson::object();
    // Each field is copied only when it is a scalar. {"user":{"id":"7"}} gives an object with id
    // and no userRegisterDate.
    if (wqjson::isScalar(wqjson::member(user, "id"))) result["id"] = wqjson::text(user, "id");
    if (wqjson::isScalar(wqjson::member(user, "join_date")))
        result["userRegisterDate"] = wqjson::text(user, "join_date");
    return result;
}

WQParams WQPlatformRegisterTaskRequest::getParameters() {
    WQParams p = WQUserTaskRequest::getParameters();
    p.insert(p.end(), {{"c", "user"}, {"a", "register"}, {"username", userName}, {"password", userPassword}});
    return p;
}

WQParams WQPartnerRegisterTaskRequest::getParameters() {
    WQParams p = WQUserTaskRequest::getParameters();
    // Shares c and a with the platform registration; type and the p_ fields are what set a
    // partner's request apart.
    p.insert(p.end(),
             {{"c", "user"}, {"a", "register"}, {"type", "parter"}, {"p_uid", puid}, {"p_parter", partner}});
    return p;
}

WQParams WQPlatformLoginTaskRequest::getParameters() {
    WQParams p = WQUserTaskRequest::getParameters();
    p.insert(p.end(), {{"c", "user"}, {"a", "login"}, {"username", userName}, {"password", userPassword}});
    return p;
}

WQParams WQPartnerLoginTaskRequest::getParameters() {
    WQParams p = WQUserTaskRequest::getParameters();
    p.insert(p.end(),
             {{"c", "user"}, {"a", "login"}, {"p_uid", puid}, {"p_parter", partner}, {"type", "parter"}});
    return p;
}

WQParams WQPartnerBindTaskRequest::getParameters() {
    WQParams p = WQUserTaskRequest::getParameters();
    // The partner registration's parameters plus info and setserver; the reply's is_new then tells
    // parseResult how to set isnew.
    p.insert(p.end(), {{"c", "user"},
                       {"a", "register"},
                       {"type", "parter"},
                       {"p_uid", puid},
                       {"p_parter", partner},
                       {"info", "true"},
                       {"setserver", "1"}});
    return p;
}

WQJson WQPartnerBindTaskRequest::parseResult(const WQJson& answer) {
    const WQJson& isNew = wqjson::member(wqjson::member(answer, "user"), "is_new");
    // A missing, non-scalar or other value than 1 makes it false, also when an earlier answer had
    // set it.
    isnew = wqjson::isScalar(isNew) && wqjson::integer(isNew) == 1;
    return WQUserTaskRequest::parseResult(answer);
}

// ---- site test -----------------------------------------------------------------------

WQSiteTestRequest::WQSiteTestRequest(std::string h, bool forced)
    : host(std::move(h)), isTesting(forced), time(int64_t(WQRuntime::get().clock().now() * 1000)) {
    // Answers come back to the onRequest overloads below. time holds the start in milliseconds, as
    // the clock counts seconds.
    delegate = this;
}

int64_t WQSiteTestRequest::getTime() const {
    // A test made at clock 12.0 and asked at 12.25 gives 250.
    return int64_t(WQRuntime::get().clock().now() * 1000) - time;
}

long WQSiteTestRequest::timeoutMs() const {
    return WQRuntime::get().settings().siteTestTimeoutMs;
}

std::optional<std::string> WQSiteTestRequest::baseURL() {
    // Uses the host under test and never returns nullopt, so a test can run before any site is
    // known.
    return host + "/area.php?";
}

WQParams WQSiteTestRequest::getParameters() {
    // Replaces the base class's list instead of extending it; only these two parameters are sent.
    return {{"p_parter", "default"}, {"p_uid", WQSDKContext::shared().udid}};
}

// Collects usable entries into an object keyed by their lvpublic site. If the answer's server
// matches an entry's id, that entry's sites are stored at once and the loop ends. With server 3
// and usable entries 1, 3 and 5, the result holds only entry 1. Without a list the result is null.
WQJson WQSiteTestRequest::parseResult(const WQJson& answer) {
    const WQJson& list = wqjson::member(answer, "list");
    if (!list.is_array() || list.empty()) return nullptr;
    const WQJson& server = wqjson::member(answer, "server");
    WQJson result = WQJson::object();
    for (const WQJson& entry : list) {
        if (!entry.is_object()) continue;
        const std::string lvpublic = wqjson::text(entry, "lvpublic");
        const std::string social = wqjson::text(entry, "social");
        const std::string counter = wqjson::text(entry, "counter");
        const bool hasBoth = !lvpublic.empty() && !social.empty();
        // One address that is not acceptable drops the whole entry, so a site is never stored from
        // a partly accepted one. An absent counter is allowed.
        if (hasBoth && (!WQSDKUtil::isAcceptableSite(lvpublic) || !WQSDKUtil::isAcceptableSite(social) ||
                        (!counter.empty() && !WQSDKUtil::isAcceptableSite(counter)))) {
            WQSDKUtil::warn("site answer from %s names a site that is not allowed; entry ignored",
                            host.c_str());
            continue;
        }
        if (wqjson::isScalar(server) && wqjson::isScalar(wqjson::member(entry, "id")) &&
            wqjson::integer(server) == wqjson::integer(entry, "id") && hasBoth) {
            WQSDKUtil::debug("choose default server : %lld", (long long)wqjson::integer(server));
            // Set before deliverSuccess calls onRequest, which then takes its first branch and
            // skips the comparison of sites.
            isTesting = true;
            WQSDKUtil::setWqPulibcSite(lvpublic);
            WQSDKUtil::setWqSocialSite(social);
            if (!counter.empty()) WQSDKUtil::setWqCounterSite(counter);
            return result;
        }
        if (!hasBoth) continue;
        WQJson site = {{"lvpublic", lvpublic}, {"social", social}};
        if (!counter.empty()) site["counter"] = counter;
        result[lvpublic] = site;
    }
    return result;
}

void WQSiteTestRequest::onRequest(const std::shared_ptr<WQHttpTaskRequest>&, const WQJson& result) {
    WQSDKUtil::debug("Test Host %s [%lld] ms", host.c_str(), (long long)getTime());
    // Found only when the answer lists the tested host under exactly the text in host.
    const WQJson& entry = wqjson::member(result, host.c_str());
    WQSiteState& st = WQRuntime::get().object<WQSiteState>();
    if (isTesting) {
        if (entry.is_object()) {
            // Only sites still unset are filled, so a server chosen in parseResult, or an earlier
            // answer, is not overwritten.
            if (!st.publicSite) WQSDKUtil::setWqPulibcSite(wqjson::text(entry, "lvpublic"));
            if (!st.socialSite) WQSDKUtil::setWqSocialSite(wqjson::text(entry, "social"));
            if (!st.counterSite && wqjson::has(entry, "counter"))
                WQSDKUtil::setWqCounterSite(wqjson::text(entry, "counter"));
        }
        WQSDKUtil::doTestSiteCallback();
    } else if (!st.retest) {
        // The tested host is taken directly only if no site is set yet and isSameSite accepts the
        // answer. The null test comes before isSameSite, so that call always gets a real object.
        if (st.socialSite || st.publicSite || result.is_null() || !WQSDKUtil::isSameSite(host, result)) {
            // Set before the new round starts, so further unforced answers skip this branch and do
            // not start another.
            st.retest = true;
            WQSDKUtil::testBestSite(true, nullptr);
        } else {
            WQSDKUtil::setWqPulibcSite(wqjson::text(entry, "lvpublic"));
            WQSDKUtil::setWqSocialSite(wqjson::text(entry, "social"));
            if (wqjson::has(entry, "counter")) WQSDKUtil::setWqCounterSite(wqjson::text(entry, "counter"));
            WQSDKUtil::doTestSiteCallback();
        }
    }
    // Reached from every branch, also when an unforced answer was ignored because of a retest.
    // isTesting may have been turned on by parseResult since the request was made.
    WQSDKUtil::aTestSiteFinished(isTesting);
}

void WQSiteTestRequest::onRequest(const std::shared_ptr<WQHttpTaskRequest>&, const WQError& error) {
    // A failed host changes no site; it only reports that its test is over.
    WQSDKUtil::aTestSiteFinished(isTesting);
    WQSDKUtil::debug("Test Host %s ERROR : %s", host.c_str(), error.description().c_str());
}
