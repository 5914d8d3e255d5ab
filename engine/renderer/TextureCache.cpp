/*
 * Maps full file paths, or keys chosen by the caller, to textures and holds a reference to each
 * until it is removed. A synchronous load resolves the path, decodes and uploads in one call. An
 * asynchronous load puts its request on two queues: one stays with the main thread so that
 * callbacks can be unbound, the other feeds the loader thread, which passes the decoded request on
 * to the response queue. A scheduled step empties that queue, makes the textures, calls back and
 * frees the requests. The count of pending requests decides when that step is scheduled and
 * unscheduled.
 */
#include "renderer/TextureCache.h"

#include <cstdio>

#include "core/base/MissJournal.h"
#include "core/base/Scheduler.h"
#include "core/files/FileUtils.h"
#include "core/util/ThreadName.h"
#include "renderer/RenderServices.h"
#include "renderer/Texture2D.h"
#include "renderer/image/Image.h"
#include "renderer/image/NinePatchImageParser.h"

namespace ge2d {

namespace {

// snprintf cuts a report line that does not fit, so a very long path loses the end of its line,
// including the line break.
constexpr size_t kInfoLineSize = 4096;

}  // namespace

TextureCache::TextureCache() : TextureCache(renderServices().scheduler) {}

// The scheduler is stored as a plain pointer and not retained here. It has to outlive the cache
// while requests are pending, since the destructor unschedules through it.
TextureCache::TextureCache(Scheduler* scheduler) : _scheduler(scheduler) {
    _textures.max_load_factor(1.0f);
}

TextureCache::~TextureCache() {
    // A cache dropped without waitForQuit must still not leave a joinable thread behind.
    if (_loadingThread) waitForQuit();
    if (_asyncRefCount > 0)
        _scheduler->unscheduleSelector(GE_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallback), this);
    // The loader has been joined by now, so no locks are needed. It finishes the request in hand
    // before it quits, so each pending request sits in exactly one of these two queues.
    // _asyncStructQueue holds the same pointers and must not be freed as well. Callbacks of
    // dropped requests are not called.
    for (AsyncStruct* request : _responseQueue) {
        if (request->image) request->image->release();
        delete request;
    }
    for (AsyncStruct* request : _requestQueue) {
        if (request->image) request->image->release();
        delete request;
    }
    removeAllTextures();
}

std::string TextureCache::getDescription() const {
    char text[64];
    std::snprintf(text, sizeof(text), "<TextureCache | Number of textures = %d>",
                  static_cast<int>(_textures.size()));
    return text;
}

Texture2D* TextureCache::makeTexture(Image* image) {
    auto* texture = new (std::nothrow) Texture2D();
    if (texture && !texture->initWithImage(image)) {
        texture->release();
        texture = nullptr;
    }
    return texture;
}

Texture2D* TextureCache::addImage(const std::string& path) {
    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        recordMiss("TEXTURE", path);
        return nullptr;
    }
    auto found = _textures.find(fullPath);
    if (found != _textures.end()) return found->second;

    auto* image = new (std::nothrow) Image();
    if (!image) return nullptr;
    Texture2D* texture = image->initWithImageFile(fullPath) ? makeTexture(image) : nullptr;
    if (texture) {
        // The map takes over the reference the texture was created with; removal releases it. A
        // caller that wants to keep the texture beyond that has to retain it.
        _textures.emplace(fullPath, texture);
        parseNinePatchImage(image, texture, path);
    } else {
        recordMiss("TEXTURE", path);
    }
    image->release();
    return texture;
}

Texture2D* TextureCache::addImageFromImage(Image* image, const std::string& key) {
    // The key is looked up before the image is used, so a null image still returns a texture
    // already stored under the key.
    auto found = _textures.find(key);
    if (found != _textures.end()) return found->second;
    Texture2D* texture = image ? makeTexture(image) : nullptr;
    if (texture) _textures.emplace(key, texture);
    return texture;
}

void TextureCache::addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback) {
    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    auto found = _textures.find(fullPath);
    if (found != _textures.end()) {
        if (callback) callback(found->second);
        return;
    }
    if (fullPath.empty() || !FileUtils::getInstance()->isFileExist(fullPath)) {
        recordMiss("TEXTURE", path);
        if (callback) callback(nullptr);
        return;
    }
    if (!_scheduler) {
        logMessage("TEXTURE: cannot load \"%s\" in the background (no scheduler to finish it)", path.c_str());
        if (callback) callback(nullptr);
        return;
    }
    if (!_loadingThread) {
        {
            // The flag is cleared before the thread starts, or the new loader could see an old
            // quit request and end at once.
            std::lock_guard<std::mutex> lock(_requestMutex);
            _needQuit = false;
        }
        _loadingThread = std::make_unique<std::thread>(&TextureCache::loadImage, this);
    }
    // Only the step from no pending requests to one schedules the completion; further requests
    // share it until the count is back at 0.
    if (_asyncRefCount == 0)
        _scheduler->scheduleSelector(GE_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallback), this, 0,
                                     Scheduler::kRepeatForever, 0, false);
    ++_asyncRefCount;

    auto* request = new AsyncStruct();
    request->filename = fullPath;
    request->callback = callback;
    request->image = new Image();
    // This queue is used on the main thread only and needs no lock. It keeps the request within
    // reach of the unbind methods while the loader has it.
    _asyncStructQueue.push_back(request);
    {
        std::lock_guard<std::mutex> lock(_requestMutex);
        _requestQueue.push_back(request);
    }
    _sleepCondition.notify_one();
}

void TextureCache::loadImage() {
    nameThisThread("kolva-texload");
    for (;;) {
        AsyncStruct* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(_requestMutex);
            // The condition is tested under the lock, so a wake-up without cause goes back to
            // sleep and a request queued before the wait began is not missed.
            _sleepCondition.wait(lock, [this] { return _needQuit || !_requestQueue.empty(); });
            // Quitting goes before waiting work: requests still queued are not decoded, and the
            // destructor frees them.
            if (_needQuit) return;
            request = _requestQueue.front();
            _requestQueue.pop_front();
        }
        // Decoding runs without either mutex held, so the main thread can queue and complete other
        // requests meanwhile.
        request->loadSuccess = request->image->initWithFullPath(request->filename);
        std::lock_guard<std::mutex> lock(_responseMutex);
        _responseQueue.push_back(request);
    }
}

Texture2D* TextureCache::completeRequest(AsyncStruct* request) {
    // The file may have been cached since the request was made, by addImage or by an earlier
    // request for the same file. Two requests for one file are both decoded, but the second gets
    // the first one's texture and its own image is dropped.
    auto found = _textures.find(request->filename);
    if (found != _textures.end()) return found->second;
    if (!request->loadSuccess) return nullptr;
    Texture2D* texture = makeTexture(request->image);
    if (!texture) return nullptr;
    parseNinePatchImage(request->image, texture, request->filename);
    _textures.emplace(request->filename, texture);
    return texture;
}

void TextureCache::destroyRequest(AsyncStruct* request) {
    request->image->release();
    delete request;
    --_asyncRefCount;
}

void TextureCache::addImageAsyncCallback(float /*dt*/) {
    std::unique_lock<std::mutex> lock(_responseMutex);
    while (!_responseQueue.empty()) {
        AsyncStruct* request = _responseQueue.front();
        _responseQueue.pop_front();
        // The one loader keeps request order, so the oldest queued request is this one.
        _asyncStructQueue.pop_front();
        // The lock is released during the upload and the callback so that the loader can hand in
        // more images; the loop then picks those up too. The request has already left
        // _asyncStructQueue, so a callback that unbinds all requests does not clear itself while
        // it runs.
        lock.unlock();
        Texture2D* texture = completeRequest(request);
        if (request->callback) request->callback(texture);
        // The count drops only after the callback. If the last request's callback queues another
        // load, the count goes from 1 to 2 and back to 1, so the step stays scheduled and is not
        // scheduled twice.
        destroyRequest(request);
        lock.lock();
    }
    lock.unlock();
    if (_asyncRefCount == 0)
        _scheduler->unscheduleSelector(GE_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallback), this);
}

void TextureCache::unbindImageAsync(const std::string& filename) {
    std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filename);
    // Callbacks are read and written on the main thread only, while the loader uses the other
    // fields, so clearing one here needs no lock even during its decode.
    for (AsyncStruct* request : _asyncStructQueue)
        if (request->filename == fullPath) request->callback = nullptr;
}

void TextureCache::unbindAllImageAsync() {
    for (AsyncStruct* request : _asyncStructQueue) request->callback = nullptr;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    auto found = _textures.find(key);
    // The key is tried as given first, which finds full paths and the keys of addImageFromImage;
    // only then is it resolved as a file name.
    if (found == _textures.end()) found = _textures.find(FileUtils::getInstance()->fullPathForFilename(key));
    return found == _textures.end() ? nullptr : found->second;
}

// Searches all entries, so the cost grows with the cache. For a texture added through
// addImageFromImage the result is its key, which need not be a path.
std::string TextureCache::getTextureFilePath(Texture2D* texture) const {
    for (const auto& entry : _textures)
        if (entry.second == texture) return entry.first;
    return "";
}

void TextureCache::removeTextureForKey(const std::string& key) {
    auto found = _textures.find(key);
    if (found == _textures.end()) found = _textures.find(FileUtils::getInstance()->fullPathForFilename(key));
    if (found == _textures.end()) return;
    // Only the cache's own reference is given up; a texture retained elsewhere lives on, but a
    // later load of the same file makes a second one.
    found->second->release();
    _textures.erase(found);
}

void TextureCache::removeAllTextures() {
    for (auto& entry : _textures) entry.second->release();
    _textures.clear();
}

void TextureCache::parseNinePatchImage(Image* image, Texture2D* texture, const std::string& path) {
    if (!image || !texture || !NinePatchImageParser::isNinePatchImage(path)) return;
    Rect frame(0, 0, static_cast<float>(image->getWidth()), static_cast<float>(image->getHeight()));
    // The insets are read from the image, so this has to run before the image is released.
    NinePatchImageParser parser(image, frame, false);
    texture->addSpriteFrameCapInset(nullptr, parser.parseCapInset());
}

void TextureCache::waitForQuit() {
    {
        // Setting the flag under the mutex keeps it from falling between the loader's test and its
        // sleep, where the notification would be lost. The mutex is free again before the join, as
        // the loader needs it to see the flag.
        std::lock_guard<std::mutex> lock(_requestMutex);
        _needQuit = true;
    }
    _sleepCondition.notify_one();
    // After a join the thread is no longer joinable, so the destructor can call this again after
    // the owner has.
    if (_loadingThread && _loadingThread->joinable()) _loadingThread->join();
}

std::string TextureCache::getCachedTextureInfo() const {
    std::string info;
    char line[kInfoLineSize];
    unsigned long totalBytes = 0;
    for (const auto& entry : _textures) {
        Texture2D* t = entry.second;
        unsigned long bpp = t->getBitsPerPixelForFormat();
        // Multiplies before dividing by 8, so formats under one byte per pixel count correctly: 64
        // x 64 at 4 bpp is 2048 bytes.
        unsigned long bytes = static_cast<unsigned long>(t->getPixelsWide()) * t->getPixelsHigh() * bpp / 8;
        totalBytes += bytes;
        std::snprintf(line, sizeof(line), "\"%s\" rc=%lu id=%lu %lu x %lu @ %ld bpp => %lu KB\n",
                      entry.first.c_str(), static_cast<unsigned long>(t->getReferenceCount()),
                      static_cast<unsigned long>(t->getName()),
                      static_cast<unsigned long>(t->getPixelsWide()),
                      static_cast<unsigned long>(t->getPixelsHigh()), static_cast<long>(bpp), bytes / 1024);
        info += line;
    }
    std::snprintf(line, sizeof(line), "TextureCache dumpDebugInfo: %ld textures, for %lu KB (%.2f MB)\n",
                  static_cast<long>(_textures.size()), totalBytes / 1024, totalBytes / (1024.0 * 1024.0));
    info += line;
    return info;
}

}  // namespace ge2d
