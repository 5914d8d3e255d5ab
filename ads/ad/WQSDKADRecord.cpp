/*
 * Keeps the list of networks still to be shown in the preference store. The constructor loads the
 * stored object, resets it when the level data carries a new stamp, then refills the list if its
 * cycle has run out. After that adList() gives the names left and recordAD() removes one by
 * position and stores the rest. Both read the same array, so an index is good only until the next
 * removal or refill.
 */
#include "ads/ad/WQSDKADRecord.h"

#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKUtil.h"

WQJson WQSDKRecord::load() {
    const std::optional<std::string> text = WQRuntime::get().preferences().getString(_className);
    if (!text) return nullptr;
    WQSDKUtil::debug("%s : %s", _className.c_str(), text->c_str());
    WQJson value;
    std::string why;
    // Unparsable text and valid JSON that is not an object both end as null, and initRecord() then
    // starts from an empty record.
    if (!wqjson::parse(*text, &value, &why) || !value.is_object()) {
        WQSDKUtil::warn("WQSDKRecord load ERROR : %s", why.empty() ? "not an object" : why.c_str());
        return nullptr;
    }
    return value;
}

std::string WQSDKRecord::dump(const WQJson& value) {
    const std::string text = wqjson::compact(value);
    WQRuntime::get().preferences().setString(_className, text);
    return text;
}

WQSDKADRecord::WQSDKADRecord(const WQJson& level) : WQSDKRecord("WQSDKADRecord") {
    initRecord(level);
    refresh();
}

void WQSDKADRecord::initRecord(const WQJson& level) {
    record = WQJson::object();
    const WQJson stored = load();
    if (stored.is_object()) record = stored;
    if (wqjson::has(record, "show_list") && !record["show_list"].is_array()) record.erase("show_list");
    const WQJson& list = wqjson::member(level, "level");
    adLevelList = list.is_array() ? list : WQJson();
    if (!wqjson::has(level, "lastTime")) return;
    const WQJson& lastTime = level["lastTime"];
    // An equal stamp means the same list, so the progress and start time of the stored cycle
    // survive a restart.
    if (wqjson::has(record, "lastTime") && record["lastTime"] == lastTime) return;
    record["lastTime"] = lastTime;
    record.erase("show_list");
    if (adLevelList.is_array()) record["show_list"] = adLevelList;
    record.erase("start_time");
    record.erase("duration");
    const WQJson& duration = wqjson::member(level, "duration");
    if (duration.is_number())
        record["duration"] = duration;
    else if (duration.is_string())
        record["duration"] = std::strtod(duration.get<std::string>().c_str(), nullptr);
    else
        record["duration"] = 0;
    dump(record);
}

void WQSDKADRecord::refresh() {
    const WQJson& duration = wqjson::member(record, "duration");
    const WQJson& start = wqjson::member(record, "start_time");
    if (!wqjson::isScalar(duration) || !wqjson::isScalar(start)) return;
    const int64_t d = wqjson::integer(duration), s = wqjson::integer(start);
    if (d < 1 || s < 1) return;
    const int64_t now = int64_t(WQRuntime::get().clock().now());
    // With start 1000 and duration 600, time 1599 leaves the record alone and 1600 refills the
    // list.
    if (now - s < d) return;
    WQSDKUtil::debug("Refresh because %lld - %lld = %lld >= %lld", (long long)now, (long long)s,
                     (long long)(now - s), (long long)d);
    record.erase("start_time");
    record.erase("show_list");
    if (adLevelList.is_array() && !adLevelList.empty()) {
        record["show_list"] = adLevelList;
        dump(record);
    }
}

bool WQSDKADRecord::isHasADToShow() const {
    const WQJson& list = wqjson::member(record, "show_list");
    return adLevelList.is_array() && !adLevelList.empty() && list.is_array() && !list.empty();
}

std::vector<std::string> WQSDKADRecord::adList() const {
    std::vector<std::string> names;
    if (!isHasADToShow()) return names;
    for (const WQJson& entry : record["show_list"]) {
        // Entries without the "third_" prefix keep their place as names no adapter has.
        const std::string key = wqjson::text(entry);
        // "third_vungle" gives "vungle"; a key of 6 characters or fewer gives an empty name.
        // Dropping such an entry would shift the positions that recordAD() erases by.
        names.push_back(key.size() > 6 ? key.substr(6) : std::string());
    }
    return names;
}

void WQSDKADRecord::recordAD(int64_t index) {
    // The cycle starts with its first recorded ad, not when the list arrives; later ones keep that
    // time.
    if (!wqjson::has(record, "start_time")) record["start_time"] = WQRuntime::get().clock().now();
    WQJson& list = record["show_list"];
    if (list.is_array() && index >= 0 && size_t(index) < list.size()) list.erase(size_t(index));
    dump(record);
    WQSDKUtil::debug("remove from show list at %lld", (long long)index);
}
