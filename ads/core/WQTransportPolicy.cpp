/*
 * Decides which URLs and hosts may be used, and prepares URLs and text for the log. wqSplitUrl
 * does the parsing for the policy check, the allow-list test and the log form, so these three
 * agree on what the host is. The functions keep no state between calls; a refusal comes back as
 * false or as a verdict with its reason.
 */
#include "ads/core/WQTransportPolicy.h"

#include <algorithm>
#include <cctype>

#include "core/util/Utils.h"

namespace {

// The unsigned char parameter matters: std::tolower is undefined for negative values other than
// EOF, which a plain char above 0x7f can give.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool isDecimalOctet(const std::string& s) {
    // The length limit also keeps std::stoi below from overflowing.
    if (s.empty() || s.size() > 3) return false;
    if (!std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
    return std::stoi(s) <= 255;
}

}  // namespace

// Use the parts only after true: a failure may leave them untouched or half filled. The host comes
// out in lower case and without IPv6 brackets, the port as digits or empty.
bool wqSplitUrl(const std::string& url, WQUrlParts* parts) {
    const size_t sep = url.find("://");
    if (sep == std::string::npos || sep == 0) return false;
    *parts = WQUrlParts{};
    parts->scheme = lower(url.substr(0, sep));
    if (!std::all_of(parts->scheme.begin(), parts->scheme.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; }))
        return false;
    const size_t start = sep + 3;
    // The authority ends here before '@' is looked for, so an '@' in a path or query is not taken
    // for user information.
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos) end = url.size();
    std::string authority = url.substr(start, end - start);
    parts->rest = url.substr(end);
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        parts->userInfo = true;
        authority = authority.substr(at + 1);
    }
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        parts->host = lower(authority.substr(1, close - 1));
        const std::string after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return false;
            parts->port = after.substr(1);
        }
    } else {
        const size_t colon = authority.find(':');
        parts->host = lower(authority.substr(0, colon));
        if (colon != std::string::npos) parts->port = authority.substr(colon + 1);
    }
    if (!std::all_of(parts->port.begin(), parts->port.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    return !parts->host.empty();
}

bool wqIsLoopbackHost(const std::string& host) {
    if (host == "::1") return true;
    // 127.a.b.c, dotted decimal only: names could resolve anywhere.
    std::vector<std::string> octets;
    size_t from = 0;
    while (true) {
        const size_t dot = host.find('.', from);
        octets.push_back(host.substr(from, dot == std::string::npos ? std::string::npos : dot - from));
        if (dot == std::string::npos) break;
        from = dot + 1;
    }
    if (octets.size() != 4) return false;
    if (!std::all_of(octets.begin(), octets.end(), isDecimalOctet)) return false;
    return std::stoi(octets[0]) == 127;
}

WQPolicyVerdict wqCheckTransportPolicy(const std::string& url, bool allowLoopbackHttp, bool carriesSecret) {
    if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
        return {false, "blank or control character in URL"};
    WQUrlParts parts;
    if (!wqSplitUrl(url, &parts)) return {false, "not an absolute URL"};
    if (parts.userInfo) return {false, "credentials inside URL"};
    if (parts.scheme == "https") return {true, ""};
    if (parts.scheme != "http") return {false, "scheme " + parts.scheme + " not allowed"};
    // This comes before the loopback tests, so a secret is refused over http even to this machine
    // with allowLoopbackHttp set.
    if (carriesSecret) return {false, "secret over plain http"};
    if (!wqIsLoopbackHost(parts.host)) return {false, "plain http to a non-loopback host"};
    if (!allowLoopbackHttp) return {false, "plain http not enabled"};
    return {true, ""};
}

std::string wqSiteWithScheme(const std::string& site) {
    if (site.compare(0, 4, "http") == 0) return site;
    return "https://" + site;
}

// The match is on the exact host, with no subdomains; the port of the site is ignored. An empty
// list allows nothing.
bool wqHostAllowed(const std::string& urlOrSite, const std::vector<std::string>& allowList) {
    WQUrlParts parts;
    if (!wqSplitUrl(wqSiteWithScheme(urlOrSite), &parts)) return false;
    for (const std::string& allowed : allowList) {
        std::string host = lower(allowed);
        if (!host.empty() && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        if (host == parts.host) return true;
    }
    return false;
}

std::string wqUrlForLog(const std::string& url) {
    WQUrlParts parts;
    if (!wqSplitUrl(url, &parts)) return "(not a URL)";
    const std::string path = parts.rest.substr(0, parts.rest.find_first_of("?#"));
    const bool v6 = parts.host.find(':') != std::string::npos;
    return parts.scheme + "://" + (v6 ? "[" + parts.host + "]" : parts.host) +
           (parts.port.empty() ? "" : ":" + parts.port) + path;
}

// Bytes from 0x80 up are not selected, so UTF-8 text stays readable.
std::string wqEscapeForLog(const std::string& text) {
    return ge2d::escapeBytes(
        text, [](unsigned char c) { return c < 0x20 || c == 0x7f; }, "\\x");
}
