#pragma once
// The pictures of the own cross-promotion offers, bounded whatever a configuration answer
// lists: the cache folder ("WQSDKCache") stays under its limit at every write, the oldest
// files going first; downloads run a few at once, and one answer may ask for only a few new
// ones; a picture wider or taller than the settings allow is refused before it is decoded,
// accepted or cached; each download is checked by decoding on the HTTP worker, and the cache
// is read and written on the SDK's worker, never on the SDK's thread; and only a few
// pictures are held in memory, for the offers being shown. A picture lives in the cache
// file; an offer keeps only its facts.

#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ads/core/WQCPADPresenter.h"

namespace ge2d::files {
class OwnFiles;
}

struct WQCPADPictureInfo {
    int width = 0, height = 0;
};

class WQPictureCache {
public:
    // On the SDK's thread: the picture's facts, or none when it cannot be had.
    using Done = std::function<void(const std::optional<WQCPADPictureInfo>&)>;

    // A new configuration answer: the downloads it may ask for are counted from here.
    void beginAnswer();
    // The picture stored under a name, at a later drain: from the cache when a whole one is
    // there (no download), else downloaded from the URL (https only) when the answer may
    // still ask for one; none when it cannot be had. Calls for a name already on its way wait
    // for it.
    void fetch(const std::string& name, const std::string& url, Done done);
    // The picture's bytes for drawing: from memory, else from the cache file (then held in
    // memory, the least recently used going beyond the settings' count). None when gone.
    std::optional<WQCPADPicture> picture(const std::string& name);
    // Writes bytes under a name through a temporary file, first removing the oldest files
    // until the folder with them stays within the limit; false when they cannot be kept. A
    // file at the name that a read of the cache could not take whole (longer than a picture
    // may be, not a regular file) is kept aside instead of replaced; false when it cannot be.
    bool store(const std::string& name, const std::string& bytes);
    // The same for a path in the cache folder, on any thread (the worker's, for downloads);
    // `mostPicture` is the most of a cached picture read; `ownFiles` the runtime's.
    static bool storeFile(ge2d::files::OwnFiles& ownFiles, const std::string& path, const std::string& bytes,
                          int64_t limit, size_t mostPicture);

    size_t inMemory() const { return _memory.size(); }

private:
    struct Download {
        std::string name, url;
    };
    void download(const std::string& name, const std::string& url);
    void startDownloads();
    void finish(const std::string& name, const std::optional<WQCPADPictureInfo>& info);
    void remember(const std::string& name, WQCPADPicture picture);

    size_t _answerDownloads = 0;
    bool _answerRefusalLogged = false;
    std::deque<Download> _queue;
    size_t _active = 0;
    std::map<std::string, std::vector<Done>> _waiting;         // name -> who waits for it
    std::list<std::pair<std::string, WQCPADPicture>> _memory;  // most recently used first
};
