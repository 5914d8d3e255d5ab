// TextureCache: synchronous loads, images made in memory, and the loader thread with its
// completion step driven by the director's scheduler. Runs under ThreadSanitizer too
// (scripts/tsan).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "ImageTestSupport.h"
#include "core/base/Scheduler.h"
#include "director/Director.h"
#include "core/files/FileUtils.h"
#include "core/util/Configuration.h"
#include "renderer/Texture2D.h"
#include "renderer/TextureCache.h"
#include "renderer/image/Image.h"
#include "support/GLTestFixture.h"
#include "support/TestEnv.h"

namespace ge2d::test {
namespace {

// Uncached asynchronous loads complete inside Scheduler::update, and nothing here calls that in
// the background: a test queues requests, can check the state before any of them completes, and
// then drives frames through runFramesUntil or its own update call. Each test gets a new cache,
// and _dir is the one search path, so bare names resolve to files the test wrote there. FileUtils
// is shared by the whole process, so TearDown has to undo what SetUp changes in it.
class TextureCacheTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        // Comes after GLTest::SetUp because querying GL limits needs a current context. The tests
        // with an oversized image build on the limit read here.
        Configuration::getInstance()->gatherGPUInfo();
        _dir = scratchDir();
        FileUtils::getInstance()->purgeCachedEntries();
        FileUtils::getInstance()->setSearchPaths({_dir});
        // The fixture owns this one reference and gives it back in TearDown.
        _cache = new TextureCache(Director::getInstance()->getScheduler());
    }

    void TearDown() override {
        // The loader thread has to end before the cache it works for is released. This also runs
        // for tests that never started a loader, and a second time after the test that quits by
        // itself, so waitForQuit must accept both.
        _cache->waitForQuit();
        _cache->release();
        FileUtils::getInstance()->setSearchPaths({});
        FileUtils::getInstance()->purgeCachedEntries();
    }

    // A w x h PNG in the test's folder; returns its full path.
    std::string writePng(const std::string& name, int w, int h) {
        std::string path = _dir + name;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only compile in functions that
        // return void. A failed write is recorded and the test goes on.
        EXPECT_TRUE(makeImageWithImageMagick(patternRGBA(w, h, true), w, h, "", "PNG32:" + path));
        return path;
    }

    std::string writeFile(const std::string& name, const Bytes& bytes) {
        writeFileBytes(_dir + name, bytes);
        return _dir + name;
    }

    // Runs frames until the condition holds or a generous frame budget runs out.
    bool runFramesUntil(const std::function<bool()>& done) {
        Scheduler* scheduler = Director::getInstance()->getScheduler();
        // The condition is tested before the first update, so a condition that already holds runs
        // no frame. With a 1 ms sleep a frame, the budget is at least 20 seconds, and the sleep
        // gives the loader thread time to work.
        for (int frame = 0; frame < 20000 && !done(); ++frame) {
            scheduler->update(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Asks once more so that the result of the last frame counts. The condition can thus run
        // twice in the same state and must have no side effects.
        return done();
    }

    bool completionScheduled() const {
        // The timer is identified by selector and target together, so a step scheduled for another
        // cache does not count.
        return Director::getInstance()->getScheduler()->isScheduled(
            GE_SCHEDULE_SELECTOR(TextureCache::addImageAsyncCallback), _cache);
    }

    std::string _dir;
    TextureCache* _cache = nullptr;
};

TEST_F(TextureCacheTest, LoadsEachFileOnceByItsFullPath) {
    std::string full = writePng("hero.png", 4, 3);
    Texture2D* texture = _cache->addImage("hero.png");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 4);
    EXPECT_EQ(_cache->addImage(full), texture) << "a bare name and its full path are one entry";
    EXPECT_EQ(_cache->getTextureForKey("hero.png"), texture);
    EXPECT_EQ(_cache->getTextureFilePath(texture), full);
    EXPECT_EQ(_cache->getDescription(), "<TextureCache | Number of textures = 1>");
    // addImage hands out a borrowed pointer: the test must not release it, nor use it once the
    // entry has been removed below.
    EXPECT_EQ(texture->getReferenceCount(), 1u) << "the cache holds the one reference";

    _cache->removeTextureForKey("hero.png");
    EXPECT_EQ(_cache->getTextureForKey(full), nullptr);
    EXPECT_EQ(_cache->getTextureCount(), 0u);
    _cache->removeTextureForKey("hero.png");  // nothing left: no effect
}

TEST_F(TextureCacheTest, FilesThatCannotBecomeTexturesAreNotCached) {
    int maxSize = Configuration::getInstance()->getMaxTextureSize();
    // The eight-byte PNG signature is whole, but the three bytes after it are too few even for the
    // four-byte length of a first chunk. The file looks like a PNG and fails in decoding.
    writeFile("broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0});
    // An uncompressed Targa one pixel wider than the GL takes.
    writeFile("wide.tga", makeTGA(3, maxSize + 1, 1, 8, 0, Bytes(static_cast<size_t>(maxSize + 1), 7)));
    for (const char* name : {"missing.png", "broken.png", "wide.tga"}) {
        EXPECT_EQ(_cache->addImage(name), nullptr) << name;
    }
    EXPECT_EQ(_cache->getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, StoresImagesMadeInMemoryUnderTheirKey) {
    Bytes pixels(2 * 2 * 4, 255);
    Image* image = new Image();
    ASSERT_TRUE(image->initWithRawData(pixels.data(), 0, 2, 2, 8, false));
    Texture2D* texture = _cache->addImageFromImage(image, "/white");
    ASSERT_NE(texture, nullptr);
    // The key is looked up before the image is needed, so a null image is fine when the entry
    // exists.
    EXPECT_EQ(_cache->addImageFromImage(nullptr, "/white"), texture);
    EXPECT_EQ(_cache->getTextureForKey("/white"), texture);
    image->release();

    // Never initialised, so it has no pixels to make a texture from, and its key must stay free.
    Image* empty = new Image();
    EXPECT_EQ(_cache->addImageFromImage(empty, "/empty"), nullptr);
    EXPECT_EQ(_cache->getTextureForKey("/empty"), nullptr);
    empty->release();
}

TEST_F(TextureCacheTest, NinePatchFilesCarryTheirCapInsets) {
    // 10 x 10: top row marks 3..5, left column marks 2..6.
    Bytes pixels(10 * 10 * 4, 0);
    // The marks are opaque pixels on a transparent border; only the alpha byte is set. Column 3 of
    // the top row is byte 3 * 4 + 3 = 15, and row 2 of the left column is byte 2 * 10 * 4 + 3 =
    // 83.
    for (int x : {3, 4, 5}) pixels[x * 4 + 3] = 255;
    for (int y : {2, 3, 4, 5, 6}) pixels[(y * 10) * 4 + 3] = 255;
    ASSERT_TRUE(makeImageWithImageMagick(pixels, 10, 10, "", "PNG32:" + _dir + "panel.9.png"));
    writePng("plain.png", 10, 10);

    Texture2D* panel = _cache->addImage("panel.9.png");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->hasNinePatchInfo());
    // Origin is the first marked column and row, size the number of marks: columns 3..5 give x 3
    // and width 3, rows 2..6 give y 2 and height 5.
    EXPECT_EQ(panel->getSpriteFrameCapInset(nullptr), Rect(3, 2, 3, 5));
    EXPECT_FALSE(_cache->addImage("plain.png")->hasNinePatchInfo());
}

TEST_F(TextureCacheTest, AsyncLoadsCompleteOnTheMainThreadInRequestOrder) {
    writePng("a.png", 3, 3);
    writePng("b.png", 5, 2);
    EXPECT_FALSE(completionScheduled()) << "nothing pending";

    std::vector<std::pair<std::string, Texture2D*>> calls;
    std::thread::id mainThread = std::this_thread::get_id();
    auto record = [&](const std::string& tag) {
        // The tag is copied because the parameter is gone when the callback runs. The vector and
        // thread id are held by reference and outlive the frames run below. The vector needs no
        // lock as long as the thread check holds.
        return [&, tag](Texture2D* t) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            calls.emplace_back(tag, t);
        };
    };
    // Two requests for the same uncached file decode twice; the second completion finds
    // the texture the first one cached.
    _cache->addImageAsync("a.png", record("a1"));
    _cache->addImageAsync("b.png", record("b"));
    _cache->addImageAsync("a.png", record("a2"));
    EXPECT_TRUE(_cache->hasLoadingThread());
    EXPECT_TRUE(completionScheduled());
    ASSERT_TRUE(runFramesUntil([&] { return calls.size() == 3; }));

    ASSERT_EQ(calls[0].first, "a1");
    ASSERT_EQ(calls[1].first, "b");
    ASSERT_EQ(calls[2].first, "a2");
    ASSERT_NE(calls[0].second, nullptr);
    EXPECT_EQ(calls[2].second, calls[0].second);
    EXPECT_EQ(calls[1].second->getPixelsWide(), 5);
    EXPECT_EQ(_cache->getTextureCount(), 2u);
    EXPECT_FALSE(completionScheduled()) << "the step unschedules itself when idle";
}

TEST_F(TextureCacheTest, CachedAndMissingFilesCallBackAtOnce) {
    writePng("ready.png", 2, 2);
    Texture2D* ready = _cache->addImage("ready.png");
    Texture2D* got = nullptr;
    bool called = false;
    _cache->addImageAsync("ready.png", [&](Texture2D* t) {
        got = t;
        called = true;
    });
    // No frame has run since the request, so the callback must have been made inside addImageAsync
    // itself.
    EXPECT_TRUE(called);
    EXPECT_EQ(got, ready);

    called = false;
    // Starts from a non-null value, so the null seen below must come from the callback.
    got = ready;
    _cache->addImageAsync("missing.png", [&](Texture2D* t) {
        got = t;
        called = true;
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(got, nullptr);
    EXPECT_FALSE(_cache->hasLoadingThread()) << "neither request needs the loader";
    EXPECT_FALSE(completionScheduled());
}

TEST_F(TextureCacheTest, UnboundRequestsStillLoadAndCache) {
    writePng("one.png", 2, 2);
    writePng("two.png", 2, 2);
    int calls = 0;
    _cache->addImageAsync("one.png", [&](Texture2D*) { ++calls; });
    _cache->addImageAsync("two.png", [&](Texture2D*) { ++calls; });
    _cache->addImageAsync("two.png", nullptr);
    // Takes away the callback but not the load: one.png must still end up in the cache.
    _cache->unbindImageAsync("one.png");
    // Two textures alone would not do as the condition: two.png is cached by its first request
    // while its second may still be pending. Waiting for the idle step as well covers all three.
    ASSERT_TRUE(runFramesUntil([&] { return _cache->getTextureCount() == 2 && !completionScheduled(); }));
    EXPECT_EQ(calls, 1) << "only two.png's first callback was left bound";

    writePng("three.png", 2, 2);
    _cache->addImageAsync("three.png", [&](Texture2D*) { ++calls; });
    _cache->unbindAllImageAsync();
    ASSERT_TRUE(runFramesUntil([&] { return !completionScheduled(); }));
    EXPECT_EQ(calls, 1);
    EXPECT_NE(_cache->getTextureForKey("three.png"), nullptr);
}

TEST_F(TextureCacheTest, FailedAsyncLoadsCallBackWithNullAndCacheNothing) {
    int maxSize = Configuration::getInstance()->getMaxTextureSize();
    writeFile("junk.png", Bytes(64, 0x42));
    // One row at 8 bits a pixel, hence maxSize + 1 bytes of data. The file itself is complete;
    // only its width is too much.
    writeFile("wide.tga", makeTGA(3, maxSize + 1, 1, 8, 0, Bytes(static_cast<size_t>(maxSize + 1), 7)));
    std::vector<Texture2D*> results;
    for (const char* name : {"junk.png", "wide.tga"})
        _cache->addImageAsync(name, [&](Texture2D* t) { results.push_back(t); });
    // Waits on the callbacks, because the texture count stays 0 throughout and could not show the
    // end.
    ASSERT_TRUE(runFramesUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results[0], nullptr);
    EXPECT_EQ(results[1], nullptr) << "a texture without a size is no result";
    EXPECT_EQ(_cache->getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, ManyRequestsWhileTheLoaderComesAndGoes) {
    const int files = 4, rounds = 12;
    for (int f = 0; f < files; ++f) writePng("f" + std::to_string(f) + ".png", 3 + f, 2);
    // A file already cached when asked for calls back at once; every other request waits
    // for the completion step. Which requests hit the cache depends on how far the loader
    // got, so the queued ones are recorded as they are made.
    std::vector<int> order, queued;
    int expected = 0;
    for (int round = 0; round < rounds; ++round) {
        // Requests arrive while the loader may be about to sleep; none may be missed.
        for (int f = 0; f < files; ++f) {
            const std::string name = "f" + std::to_string(f) + ".png";
            // The answer still holds at the request below: textures are stored by the completion
            // step on this same thread, and no frame runs in between.
            const bool cached = _cache->getTextureForKey(name) != nullptr;
            const size_t before = order.size();
            int id = expected++;
            _cache->addImageAsync(name, [&order, id](Texture2D* t) {
                EXPECT_NE(t, nullptr);
                order.push_back(id);
            });
            if (cached) {
                ASSERT_EQ(order.size(), before + 1) << "a cached file calls back at once";
                ASSERT_EQ(order.back(), id);
            } else {
                ASSERT_EQ(order.size(), before) << "an uncached file waits for the completion step";
                queued.push_back(id);
            }
        }
        Director::getInstance()->getScheduler()->update(1.0f / 60);
        // Empties the cache after rounds 0, 3, 6 and 9, so that later rounds ask for uncached
        // files again and both paths keep being used.
        if (round % 3 == 0) _cache->removeAllTextures();
    }
    // Round 0 starts with an empty cache and runs no frame between its requests, so at least its
    // four ids are here and the order check below has something to compare.
    ASSERT_FALSE(queued.empty());
    ASSERT_TRUE(runFramesUntil([&] { return static_cast<int>(order.size()) == expected; }));
    std::vector<int> completed;
    // The full order need not be ascending: a request that hits the cache calls back ahead of
    // older ones still queued. Only the queued ids are compared.
    for (int id : order)
        if (std::find(queued.begin(), queued.end(), id) != queued.end()) completed.push_back(id);
    EXPECT_EQ(completed, queued) << "queued callbacks run in request order";
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // There are exactly 4 * 12 = 48 entries, so ids 0 to 47 in sorted order rule out both a lost
    // and a doubled callback.
    for (int i = 0; i < expected; ++i) ASSERT_EQ(sorted[i], i) << "every request calls back exactly once";
}

TEST_F(TextureCacheTest, QuittingWithRequestsPendingLeavesNothingBehind) {
    writePng("late.png", 64, 64);
    // No frame runs before the quit, so none of the eight can complete, however fast the loader
    // decodes.
    for (int i = 0; i < 8; ++i) _cache->addImageAsync("late.png", nullptr);
    _cache->waitForQuit();
    EXPECT_TRUE(completionScheduled()) << "the requests were never completed";
    // TearDown releases the cache: the pending requests and the timer go with it.
}

TEST_F(TextureCacheTest, ReportsWhatItHolds) {
    writePng("r.png", 16, 8);
    Texture2D* t = _cache->addImage("r.png");
    ASSERT_NE(t, nullptr);
    char first[512];
    // 16 * 8 pixels at 4 bytes are 512 bytes, which is 0 in whole KB and 0.00 in MB. The GL name
    // differs between runs, so it is read from the texture. A very long scratch path would be cut
    // at 511 characters and fail the comparison.
    std::snprintf(first, sizeof(first), "\"%s\" rc=1 id=%u 16 x 8 @ 32 bpp => 0 KB\n",
                  (_dir + "r.png").c_str(), t->getName());
    EXPECT_EQ(_cache->getCachedTextureInfo(),
              std::string(first) + "TextureCache dumpDebugInfo: 1 textures, for 0 KB (0.00 MB)\n");
}

}  // namespace
}  // namespace ge2d::test
