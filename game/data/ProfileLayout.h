#pragma once
// Byte offsets of the 259-byte profile "kolva.data" (little-endian; integers at odd
// offsets are unaligned, so they are read and written byte by byte).

namespace profile {
constexpr int kBestScore = 0;          // 4 bytes
constexpr int kSoundOff = 5;           // 1: sound off
constexpr int kRated = 6;              // 'o' once rated
constexpr int kUnlockTip = 8;          // 0 not due, 1 due, 2 shown
constexpr int kUnratedDailyRuns = 9;   // 4 bytes
constexpr int kLevelStateBase = 12;    // level k (1..200) at 12 + k
constexpr int kTickets = 213;          // signed byte
constexpr int kTicketCap = 214;        // signed byte
constexpr int kTicketTime = 215;       // 4 bytes, last grant, epoch seconds
constexpr int kCoins = 223;            // 4 bytes
constexpr int kTowerTierBase = 227;    // kind 1..3 at 227 + kind
constexpr int kUpgradeStepBase = 237;  // kind 1..3 at 237 + kind
constexpr int kTip2Count = 247;
constexpr int kTip1Count = 248;
constexpr unsigned char kRatedMark = 'o';
}  // namespace profile
