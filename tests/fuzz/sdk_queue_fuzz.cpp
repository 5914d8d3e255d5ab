// Fuzz target for the ad SDK's retry queues as a crash, a full disk or another program may
// leave them: a database file and the journals beside it. The queue checks them as found (a
// damaged set is kept aside whole and the queue starts afresh), hands out and removes what
// rows it finds, keeps a new one and takes it back.
//
// The bytes: one byte saying which journals follow (bit 1: a write-ahead log "-wal", bit 2: a
// rollback journal "-journal"), each of those as a four-byte little-endian length and its
// bytes (cut short where the input ends), then the database file.

#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "ads/core/WQRetryQueue.h"

namespace {

// The next framed file: its length, then its bytes; what the input holds of them.
std::string takeFramed(const uint8_t** data, size_t* size) {
    uint32_t length = 0;
    for (int i = 0; i < 4 && *size > 0; ++i, ++*data, --*size) length |= uint32_t(**data) << (8 * i);
    const size_t taken = length < *size ? length : *size;
    std::string bytes(reinterpret_cast<const char*>(*data), taken);
    *data += taken;
    *size -= taken;
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::scratchFolder() + "queue.db";
    for (const char* end : {"", "-wal", "-shm", "-journal"})
        for (const char* copy : {"", ".bad", ".bad.2"}) std::remove((path + copy + end).c_str());
    const uint8_t journals = size > 0 ? data[0] : 0;
    if (size > 0) ++data, --size;
    if (journals & 1) {
        const std::string wal = takeFramed(&data, &size);
        fuzz::writeFile(path + "-wal", wal.data(), wal.size());
    }
    if (journals & 2) {
        const std::string journal = takeFramed(&data, &size);
        fuzz::writeFile(path + "-journal", journal.data(), journal.size());
    }
    fuzz::writeFile(path, data, size);
    WQRetryQueue queue(path, {"content"}, 4);
    if (!queue.available()) return 0;
    // The file holds at most a few pages: every row it can have is handed out in turn.
    for (uint32_t i = 0; i <= queue.count(); ++i) {
        const auto row = queue.take();
        if (!row) break;
        if (row->values.size() != 1) fuzz::broken("a row without its one column");
        if (i % 2)
            queue.requeue(row->id);
        else
            queue.remove(row->id);
    }
    const int64_t kept = queue.push({"{\"counterid\":\"fresh\"}"});
    if (kept >= 0) queue.remove(kept);
    return 0;
}
