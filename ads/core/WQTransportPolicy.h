#pragma once
// Which URLs the SDK may talk to, decided before any transfer, as a pure function so it
// can be checked without traffic:
//  - https always;
//  - plain http only to a loopback address (127.0.0.0/8 or [::1]) and only when the test
//    setting allows it, and never for a request that carries a secret;
//  - no user name or password inside the URL, no blanks or control characters.
// A site given without a scheme becomes https.

#include <string>
#include <vector>

struct WQUrlParts {
    std::string scheme;  // lower case
    std::string host;    // lower case, without brackets for IPv6
    std::string port;
    std::string rest;  // path and query, "" or starting with "/" or "?"
    bool userInfo = false;
};

// Splits an absolute URL; false when it has no "scheme://" or no host.
bool wqSplitUrl(const std::string& url, WQUrlParts* parts);

struct WQPolicyVerdict {
    bool allowed = false;
    std::string reason;  // why not, for the log and the error
};

WQPolicyVerdict wqCheckTransportPolicy(const std::string& url, bool allowLoopbackHttp, bool carriesSecret);

// "https://" in front of a site that does not begin with "http".
std::string wqSiteWithScheme(const std::string& site);

bool wqIsLoopbackHost(const std::string& host);

// True when the host of the URL (or of a site without scheme) is on the list; hosts are
// compared without case, ports ignored.
bool wqHostAllowed(const std::string& urlOrSite, const std::vector<std::string>& allowList);

// A URL as the log shows it: scheme, host, port and path only (no query, where identifiers
// travel, no user part); "(not a URL)" when it has no host.
std::string wqUrlForLog(const std::string& url);

// Text from outside made safe for one log line: control bytes and DEL become "\xNN".
std::string wqEscapeForLog(const std::string& text);
