/*
 * Gets cross-promotion pictures by name and tells each waiting caller the picture's size, or
 * nullopt on failure. A fetch first has the worker check the cached file; the outcome is posted
 * back to the executor, which either answers the waiters or queues a download. A good download
 * goes to the in-memory list and, through the worker, to the disk folder. Worker jobs leave the
 * waiting, queue and memory members alone and work on values and references handed to them.
 * beginAnswer has to come before the fetches of each answer, because it restarts the download
 * allowance.
 */
#include "ads/ad/WQPictureCache.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "ads/core/WQOwnFiles.h"
#include "ads/core/WQPng.h"
#include "ads/core/WQRuntime.h"
#include "ads/core/WQSDKUtil.h"
#include "ads/core/WQTransportPolicy.h"
#include "core/base/Log.h"
#include "core/files/FileWrite.h"

namespace {

struct CachedFile {
    std::string name;
    int64_t size;
    struct timespec written;
};

// A folder that cannot be opened gives an empty list. lstat does not follow symbolic links, so a
// link is skipped like any other entry that is not a regular file, and so is a file that vanishes
// during the walk.
std::vector<CachedFile> listFolder(const std::string& folder) {
    std::vector<CachedFile> files;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return files;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat st;
        if (name == "." || name == ".." || lstat((folder + "/" + name).c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        files.push_back({name, int64_t(st.st_size), st.st_mtim});
    }
    closedir(dir);
    return files;
}

// Nanoseconds and then the name break ties, so files written within the same second still have one
// fixed eviction order.
bool olderFirst(const CachedFile& a, const CachedFile& b) {
    if (a.written.tv_sec != b.written.tv_sec) return a.written.tv_sec < b.written.tv_sec;
    if (a.written.tv_nsec != b.written.tv_nsec) return a.written.tv_nsec < b.written.tv_nsec;
    return a.name < b.name;
}

// What the HTTP worker made of a picture's bytes.
struct Checked {
    bool ok = false;
    WQCPADPictureInfo info;
    std::string why;
};

// How a cached picture that cannot be read whole is named in the line that keeps it aside.
constexpr const char* kCachedPicture = "cached cross-promotion picture";

// The most of a cached picture read: every one came as a download, and no download is larger
// than the settings' body limit. One longer than that, or no regular file, is kept aside.
size_t mostPictureBytes(const WQSettings& s) {
    return s.maxBodyBytes;
}

std::optional<std::string> readCached(ge2d::files::OwnFiles& ownFiles, const std::string& path, size_t most) {
    std::string bytes;
    if (!wqReadOwnFile(ownFiles, path, most, kCachedPicture, &bytes)) return std::nullopt;
    return bytes;
}

}  // namespace

void WQPictureCache::beginAnswer() {
    // Downloads already queued for an earlier answer go on; only the allowance and its one-time
    // warning start afresh.
    _answerDownloads = 0;
    _answerRefusalLogged = false;
}

void WQPictureCache::fetch(const std::string& name, const std::string& url, Done done) {
    // A name already under way gets no second disk read or transfer. The later caller shares the
    // first one's result, and its url is not used.
    if (auto waiting = _waiting.find(name); waiting != _waiting.end()) {
        waiting->second.push_back(std::move(done));
        return;
    }
    // Registered before anything can finish: with no cache path and a refused url, finish runs
    // inside this very call, and a callback not yet listed would never be told.
    _waiting[name].push_back(std::move(done));
    const std::optional<std::string> path = WQSDKUtil::wqsdkCachePath(name);
    if (!path) {
        download(name, url);
        return;
    }
    WQRuntime& runtime = WQRuntime::get();
    const WQSettings& s = runtime.settings();
    // Limits and references are taken here so that the job need not ask the runtime from the
    // worker. The bare this means the cache must outlive its posted jobs.
    runtime.worker().post([this, name, url, path = *path, w = s.maxPictureWidth, h = s.maxPictureHeight,
                           most = mostPictureBytes(s), &executor = runtime.executor(),
                           &ownFiles = runtime.ownFiles()] {
        std::optional<WQCPADPictureInfo> cached;
        if (std::optional<std::string> bytes = readCached(ownFiles, path, most)) {
            WQCPADPictureInfo info;
            std::string why;
            // Written whole by this SDK after a full check: its chunks are enough to notice damage.
            if (wqLooksLikeWholePng(*bytes, &info.width, &info.height, &why, w, h)) {
                cached = info;
            } else {
                ge2d::logMessage("WQSDK: cached cross-promotion picture %s dropped (%s)", name.c_str(),
                                 why.c_str());
                // Removed here because the name goes on to a download that may fail, and the
                // damaged file would then be read and dropped again at the next fetch.
                unlink(path.c_str());
            }
        }
        // Waiters and queue are handled on the executor, so only the outcome travels back.
        executor.post([this, name, url, cached] {
            if (cached)
                finish(name, cached);
            else
                download(name, url);
        });
    });
}

void WQPictureCache::download(const std::string& name, const std::string& url) {
    // Checked before the allowance, so a refused url uses none of it.
    if (!wqCheckTransportPolicy(url, false, true).allowed) {
        WQSDKUtil::warn("cross-promotion picture refused: not an https URL");
        finish(name, std::nullopt);
        return;
    }
    const size_t allowed = WQRuntime::get().settings().picturesPerAnswer;
    // Pictures found on disk do not count. With an allowance of 2, the third download of an answer
    // ends with nullopt and a warning, the fourth with nullopt alone.
    if (_answerDownloads >= allowed) {
        if (!_answerRefusalLogged)
            WQSDKUtil::warn("cross-promotion pictures beyond %zu of one answer are not downloaded", allowed);
        _answerRefusalLogged = true;
        finish(name, std::nullopt);
        return;
    }
    // Counted when queued; a transfer that fails later does not give its place back.
    ++_answerDownloads;
    _queue.push_back({name, url});
    startDownloads();
}

void WQPictureCache::startDownloads() {
    WQRuntime& runtime = WQRuntime::get();
    const WQSettings& s = runtime.settings();
    // At least one transfer is allowed even when the setting is 0, otherwise the queue would never
    // move and its waiters would never hear.
    while (!_queue.empty() && _active < std::max<size_t>(1, s.pictureTransfers)) {
        // Copied, because pop_front destroys the queue's element.
        const Download d = _queue.front();
        _queue.pop_front();
        ++_active;
        WQHttpRequest http;
        http.url = d.url;
        // A download gets the full decode, unlike the lighter check for cached files. Any status
        // but 200 leaves ok false and the body undecoded.
        http.digest = [w = s.maxPictureWidth, h = s.maxPictureHeight](WQHttpResponse& response) {
            Checked checked;
            if (response.status == 200)
                checked.ok =
                    wqDecodePng(response.body, &checked.info.width, &checked.info.height, &checked.why, w, h);
            response.digested = std::move(checked);
        };
        const std::string name = d.name;
        runtime.http().send(std::move(http), [this, name](WQHttpResponse& response) {
            // The slot is freed first, so that startDownloads at the end of this callback can fill
            // it again.
            --_active;
            std::optional<WQCPADPictureInfo> info;
            // The pointer form of any_cast gives null instead of throwing when no digest was
            // stored; that counts as a failed download.
            const auto* checked = std::any_cast<Checked>(&response.digested);
            if (response.error || response.status != 200 || !checked) {
                WQSDKUtil::warn("cross-promotion picture download failed (%s)",
                                response.error ? response.error->description().c_str()
                                               : ("HTTP " + std::to_string(response.status)).c_str());
            } else if (!checked->ok) {
                WQSDKUtil::warn("cross-promotion picture from the server refused (%s)", checked->why.c_str());
            } else {
                info = checked->info;
                // Must come before the body is moved into the disk job below, or the memory entry
                // would hold no bytes. It also lets picture() serve the name before the file is
                // written.
                remember(name, WQCPADPicture{response.body, info->width, info->height});
                if (const std::optional<std::string> path = WQSDKUtil::wqsdkCachePath(name)) {
                    WQRuntime& runtime = WQRuntime::get();
                    runtime.worker().post(
                        [path = *path, bytes = std::move(response.body), limit = WQSDKUtil::cacheSizeLimit(),
                         most = mostPictureBytes(runtime.settings()),
                         &ownFiles = runtime.ownFiles()] { storeFile(ownFiles, path, bytes, limit, most); });
                }
            }
            // Reached on success and failure alike; a name left in the waiting map would swallow
            // every later fetch for it.
            finish(name, info);
            startDownloads();
        });
    }
}

void WQPictureCache::finish(const std::string& name, const std::optional<WQCPADPictureInfo>& info) {
    auto it = _waiting.find(name);
    if (it == _waiting.end()) return;
    // Taken out and erased before the calls, so a waiter that fetches the same name again starts a
    // new round instead of changing the vector being walked.
    std::vector<Done> waiters = std::move(it->second);
    _waiting.erase(it);
    for (Done& done : waiters) done(info);
}

void WQPictureCache::remember(const std::string& name, WQCPADPicture picture) {
    // Keeps one entry per name, newest in front. With room for 2, remembering a, b and c leaves c
    // and b; at least one picture is kept even if the setting is 0.
    _memory.remove_if([&name](const auto& entry) { return entry.first == name; });
    _memory.emplace_front(name, std::move(picture));
    const size_t keep = std::max<size_t>(1, WQRuntime::get().settings().picturesInMemory);
    while (_memory.size() > keep) _memory.pop_back();
}

std::optional<WQCPADPicture> WQPictureCache::picture(const std::string& name) {
    for (auto it = _memory.begin(); it != _memory.end(); ++it) {
        if (it->first != name) continue;
        // The hit moves to the front without copying its bytes, so the back of the list stays the
        // least recently used entry.
        _memory.splice(_memory.begin(), _memory, it);
        return _memory.front().second;
    }
    const std::optional<std::string> path = WQSDKUtil::wqsdkCachePath(name);
    if (!path) return std::nullopt;
    const WQSettings& s = WQRuntime::get().settings();
    // Read on the calling thread, unlike in fetch. A file that fails the check gives nullopt but
    // is left in place; fetch is what removes it.
    std::optional<std::string> bytes = readCached(WQRuntime::get().ownFiles(), *path, mostPictureBytes(s));
    WQCPADPicture picture;
    std::string why;
    if (!bytes || !wqLooksLikeWholePng(*bytes, &picture.width, &picture.height, &why, s.maxPictureWidth,
                                       s.maxPictureHeight))
        return std::nullopt;
    picture.png = std::move(*bytes);
    remember(name, picture);
    return picture;
}

bool WQPictureCache::store(const std::string& name, const std::string& bytes) {
    // Writes before returning, and false also covers a name without a cache path. The in-memory
    // list is not touched.
    const std::optional<std::string> path = WQSDKUtil::wqsdkCachePath(name);
    return path && storeFile(WQRuntime::get().ownFiles(), *path, bytes, WQSDKUtil::cacheSizeLimit(),
                             mostPictureBytes(WQRuntime::get().settings()));
}

bool WQPictureCache::storeFile(ge2d::files::OwnFiles& ownFiles, const std::string& path,
                               const std::string& bytes, int64_t most, size_t mostPicture) {
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string name = path.substr(path.rfind('/') + 1);
    // Refused before anything is removed: no eviction could make room for it, and the file already
    // there survives.
    if (int64_t(bytes.size()) > most) {
        ge2d::logMessage("WQSDK: cross-promotion picture %s larger than the cache limit; not cached",
                         name.c_str());
        return false;
    }
    // What is there now was not necessarily read by this run: what no read could take whole
    // is kept aside rather than removed.
    if (!wqMayWriteOver(ownFiles, path, mostPicture, kCachedPicture)) return false;
    unlink(path.c_str());  // replaced: it counts no longer
    std::vector<CachedFile> files = listFolder(folder);
    std::sort(files.begin(), files.end(), olderFirst);
    // Starts with the new picture's size. With a limit of 100, a new picture of 30 and files of
    // 40, 35 and 20 from oldest to newest, the total is 125; dropping the 40 gives 85 and the loop
    // stops.
    int64_t total = int64_t(bytes.size());
    for (const CachedFile& f : files) total += f.size;
    for (const CachedFile& f : files) {
        if (total <= most) break;
        // A file that cannot be removed still counts, so the loop goes on to newer ones.
        if (unlink((folder + "/" + f.name).c_str()) == 0) total -= f.size;
    }
    if (total > most) return false;
    return ge2d::files::writeFileAtomically(path, bytes, "WQSDK", 0600);
}
