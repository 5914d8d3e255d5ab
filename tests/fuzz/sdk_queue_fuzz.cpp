// Fuzz target for the ad SDK's retry queues as a crash, a full disk or another program may
// leave them: the bytes are the queue's database file. The queue opens it (a damaged file is
// set aside and the queue starts afresh), hands out and removes what rows it finds, keeps a
// new one and takes it back.

#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "ads/core/WQRetryQueue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::scratchFolder() + "queue.db";
    for (const char* end : {"", "-wal", "-shm", "-journal", ".bad", ".bad-wal", ".bad-shm", ".bad-journal"})
        std::remove((path + end).c_str());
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
