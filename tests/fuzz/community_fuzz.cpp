// Fuzz target for what the community service hands the game: a list of rewards (one
// "id<TAB>name<TAB>amount" a line after a "--" line) and the paid-id file before it. What is
// paid must be "coin" or "stamina" within its bound, with a valid id paid neither before nor
// twice in the list; the written paid list must read back with every paid id in it.

#include <cstdint>
#include <set>
#include <string>

#include "FuzzSupport.h"
#include "game/screens/zuCommunity.h"

namespace {

std::vector<CommunityReward> readList(const std::string& text) {
    std::vector<CommunityReward> list;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) continue;
        CommunityReward item;
        item.id = line.substr(0, a);
        item.name = line.substr(a + 1, b - a - 1);
        // Any 32-bit amount, from the digits' value wrapped.
        uint32_t value = 0;
        for (char c : line.substr(b + 1))
            value = value * 10 + static_cast<uint32_t>(static_cast<unsigned char>(c) % 10);
        item.amount = static_cast<int32_t>(value);
        list.push_back(item);
    }
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t split = text.find("--\n");
    const std::string paidText = split == std::string::npos ? "" : text.substr(0, split);
    const std::vector<CommunityReward> list =
        readList(split == std::string::npos ? text : text.substr(split + 3));

    const std::vector<std::string> paid = community::ParsePaidIds(paidText);
    for (const std::string& id : paid)
        if (!community::IsRewardId(id)) fuzz::broken("a paid id read back is malformed");
    std::vector<std::string> refused;
    const std::set<std::string> paidSet(paid.begin(), paid.end());
    const std::vector<CommunityReward> pay = community::CheckRewards(list, paidSet, &refused);
    if (pay.size() + refused.size() != list.size()) fuzz::broken("an item neither paid nor refused");
    std::set<std::string> seen;
    for (const CommunityReward& item : pay) {
        const int bound = item.name == "coin"      ? community::kMaxCoins
                          : item.name == "stamina" ? community::kMaxStamina
                                                   : 0;
        if (item.amount < 1 || item.amount > bound) fuzz::broken("a paid amount outside its bound");
        if (paidSet.count(item.id) || !seen.insert(item.id).second) fuzz::broken("an id paid twice");
    }
    const std::vector<std::string> after = community::ParsePaidIds(community::FormatPaidIds(paid, pay));
    const std::set<std::string> afterSet(after.begin(), after.end());
    for (const CommunityReward& item : pay)
        if (!afterSet.count(item.id)) fuzz::broken("a paid id is not remembered");
    return 0;
}
