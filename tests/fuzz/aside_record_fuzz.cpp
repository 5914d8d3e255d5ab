// Fuzz target for the record a set-aside leaves beside its file: the bytes are the record. What
// reads as one writes back the same; and a start that finds it beside a database and its log
// ends or drops it without losing a byte of either, or touching anything but the set's names.
// A record that names a place of its file outside the scratch folder is only decoded.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "core/files/AsideRecord.h"
#include "core/files/KeptCopies.h"

namespace {

// Whether some name of the folder holds these bytes.
bool heldSomewhere(const std::string& folder, const std::string& bytes) {
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file() && fuzz::readFile(entry.path()) == bytes) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ge2d::files::AsideRecord record;
    std::string why;
    if (ge2d::files::decodeAsideRecord(text, &record, &why)) {
        ge2d::files::AsideRecord again;
        if (!ge2d::files::decodeAsideRecord(ge2d::files::encodeAsideRecord(record), &again, &why) ||
            ge2d::files::encodeAsideRecord(again) != ge2d::files::encodeAsideRecord(record))
            fuzz::broken("a record read does not write back the same");
    } else if (why.empty()) {
        fuzz::broken("a record refused without a reason");
    }

    const std::string folder = fuzz::scratchFolder() + "set/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string path = folder + "q.db";
    fuzz::writeFile(path, "the database", 12);
    fuzz::writeFile(path + "-wal", "its log", 7);
    fuzz::writeFile(folder + "other", "another file", 12);
    // A record says where its file is: one that names a place outside the scratch folder is not
    // ended here, so that no input reaches a file of the machine's.
    if (!record.at.empty() && (record.at.rfind(folder, 0) != 0 || record.at.find("/..") != std::string::npos))
        return 0;
    fuzz::writeFile(ge2d::files::asideRecordName(path), data, size);
    ge2d::files::finishSetAside(path, {"-wal"}, "FUZZ", [](const std::string&, const std::string&) {});
    if (!heldSomewhere(folder, "the database") || !heldSomewhere(folder, "its log"))
        fuzz::broken("a byte of the set was lost");
    if (fuzz::readFile(folder + "other") != "another file")
        fuzz::broken("a file outside the set was touched");
    return 0;
}
