#pragma once
// An error as the SDK hands it to its delegates and completions: a domain text and a code.

#include <optional>
#include <string>

struct WQError {
    std::string domain;
    int code = 0;

    std::string description() const { return domain + " (" + std::to_string(code) + ")"; }
    bool operator==(const WQError& other) const { return domain == other.domain && code == other.code; }
};

using WQOptionalError = std::optional<WQError>;

// Transport failures, numbered as a phone's URL service numbers them.
namespace wqerror {
constexpr int kUnknown = -1;
constexpr int kTimedOut = -1001;
constexpr int kCannotConnect = -1004;
constexpr int kRefusedByPolicy = -1022;
constexpr int kTooLarge = -1103;
constexpr int kUntrustedPeer = -1202;
constexpr int kBadAnswer = 3840;  // the answer is not the JSON it should be
}  // namespace wqerror
