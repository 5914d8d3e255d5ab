#pragma once
// Event counters: each is a named event with a small metadata object, posted as one JSON
// body to the counter site's "api_client.php". A counter that fails to arrive waits in a
// local SQLite queue ("wqsdk_counter.db" in the caches folder) and is sent again later,
// one per later success, oldest first. A queued row is deleted only once its counter has
// been delivered (status 200), so nothing is lost when a resend fails or the process ends.
// The queue lives on the SDK's worker: queueing, taking and removing return at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ads/core/WQHttpTaskRequest.h"
#include "ads/core/WQRetryQueue.h"

class WQCounterRequest : public WQHttpTaskRequest {
public:
    // A fresh counter with its metadata.
    WQCounterRequest(const std::string& name, const WQJson& metaData);
    // A counter rebuilt from a queued body; `counterid` stays empty when the body is not JSON.
    explicit WQCounterRequest(const std::string& content);

    std::string counterid;
    std::string content;
    bool needRetry = false;
    int32_t reqid = 0;
    int64_t dbid = -1;

    std::optional<std::string> baseURL() override;
    WQParams getParameters() override { return {}; }
    void runWithoutWaitBestSite() override;
};

class WQCounterHelper {
public:
    static WQCounterHelper& getInstance();

    WQCounterHelper();  // the queue "wqsdk_counter.db" in the caches folder

    // Queues a counter whose `needRetry` is set (false for any other); a counter that was
    // queued before moves to the back of the queue. The oldest row makes room when the
    // queue is full.
    bool pushCounter(const std::shared_ptr<WQCounterRequest>& counter);
    // The oldest queued counter not already on its way, or none, handed to `done` at a later
    // drain. The row stays until removeCounter; rows that are not counter bodies are dropped.
    void popCounter(std::function<void(std::shared_ptr<WQCounterRequest>)> done);
    // The counter of this row was delivered.
    void removeCounter(int64_t dbid);
    // The counter of this row failed and was not queued again: it may be popped again.
    void releaseCounter(int64_t dbid);

    bool available() const { return _queue.available(); }
    uint32_t count() const { return _queue.count(); }
    uint32_t countLimit() const { return _queue.limit(); }

private:
    WQAsyncRetryQueue _queue;
};
