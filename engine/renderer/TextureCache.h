#pragma once
// TextureCache: one Texture2D per image file, keyed by the file's full path, loaded on the
// main thread or through one loader thread that decodes images while the main thread
// turns finished images into textures once per frame (a scheduled completion step).
//
// Index: loading (sync, from an image, async); unbinding callbacks; lookup and removal;
// nine-patch insets; shutdown of the loader; reports.
//
// Threads: every public operation runs on the main thread. The loader thread only takes
// requests (under the request mutex) and hands decoded images back (under the response
// mutex); it never touches the texture map.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "core/base/Ref.h"

namespace ge2d {

class Image;
class Scheduler;
class Texture2D;

class TextureCache : public Ref {
public:
    // Finished asynchronous loads are completed by `scheduler`; by default the director's.
    TextureCache();
    explicit TextureCache(Scheduler* scheduler);
    ~TextureCache() override;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    virtual std::string getDescription() const;

    // The cached or newly loaded texture, or null when the file is missing, does not
    // decode or cannot become a texture (then nothing is cached).
    Texture2D* addImage(const std::string& path);
    // The texture stored under key, else a new one made from the image and stored there;
    // null (nothing stored) when the image cannot become a texture.
    Texture2D* addImageFromImage(Image* image, const std::string& key);
    // Decodes on the loader thread; callback (may be empty) gets the texture or null on the
    // main thread. A cached or missing file calls back at once.
    virtual void addImageAsync(const std::string& path, const std::function<void(Texture2D*)>& callback);
    // Empties the callbacks of queued requests for that file; they still load and cache.
    virtual void unbindImageAsync(const std::string& filename);
    virtual void unbindAllImageAsync();

    Texture2D* getTextureForKey(const std::string& key) const;
    std::string getTextureFilePath(Texture2D* texture) const;
    void removeTextureForKey(const std::string& key);
    void removeAllTextures();

    // Records the cap insets of a ".9.png" image as the texture's own.
    void parseNinePatchImage(Image* image, Texture2D* texture, const std::string& path);

    // Stops the loader thread and waits for it; the owner calls it before the last release.
    void waitForQuit();

    std::string getCachedTextureInfo() const;

    // The completion step, scheduled while asynchronous requests are pending.
    void addImageAsyncCallback(float dt);

    bool hasLoadingThread() const { return _loadingThread != nullptr; }
    size_t getTextureCount() const { return _textures.size(); }

private:
    struct AsyncStruct {
        std::string filename;
        std::function<void(Texture2D*)> callback;
        Image* image = nullptr;
        bool loadSuccess = false;
    };

    void loadImage();
    // A texture from a decoded image, or null (released) when the upload fails.
    Texture2D* makeTexture(Image* image);
    Texture2D* completeRequest(AsyncStruct* request);
    void destroyRequest(AsyncStruct* request);

    std::unique_ptr<std::thread> _loadingThread;
    std::deque<AsyncStruct*> _asyncStructQueue;
    std::deque<AsyncStruct*> _requestQueue;
    std::deque<AsyncStruct*> _responseQueue;
    std::mutex _requestMutex;
    std::mutex _responseMutex;
    std::condition_variable _sleepCondition;
    bool _needQuit = false;
    int _asyncRefCount = 0;
    Scheduler* _scheduler = nullptr;
    std::unordered_map<std::string, Texture2D*> _textures;
};

}  // namespace ge2d
