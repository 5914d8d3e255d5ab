// The own cross-promotion offer: picture download and cache, show limit, the presenter's
// tap and close, and the picture's drawn size.

#include <png.h>
#include <zlib.h>
#include <sys/stat.h>

#include <dirent.h>

#include <cstring>
#include <random>

#include "AdLayerTest.h"
#include "UnreadableFiles.h"
#include "ads/ad/WQPictureCache.h"
#include "ads/ad/WQSDKADWqcpad.h"
#include "ads/core/WQDigest.h"
#include "ads/core/WQPng.h"
#include "core/files/KeptCopies.h"

namespace wqtest {
namespace {

// libpng's simplified API is called twice: with a null buffer it only reports the size needed,
// then it writes into a string of that size. The generator has a fixed seed, so equal arguments
// give equal bytes, and tests can compare a cached file with a fresh makePng() call. Without noise
// all the pixels are the same and the file stays tiny whatever its dimensions.
std::string makePng(int w, int h, bool noise = false) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(size_t(w) * h * 4, 0x80);
    std::mt19937 random(7);
    if (noise)  // nothing to compress: the file weighs what its pixels do
        for (unsigned char& p : pixels) p = static_cast<unsigned char>(random());
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    return out;
}

// Bytes of the regular files in a folder (temporary ones included).
int64_t folderBytes(const std::string& folder) {
    int64_t total = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            struct stat st;
            // Checking for a regular file also drops the "." and ".." entries. A file that
            // vanishes between readdir() and stat() is skipped.
            if (stat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                total += st.st_size;
        }
        closedir(d);
    }
    return total;
}

// Counts the entries of Linux's /proc/self/fd. That includes ".", ".." and the descriptor
// opendir() itself holds, so only the difference between two calls means anything.
int openFiles() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// Keeps the two callbacks so that a test can play the user by calling tap() or close(). The next
// present() replaces them along with the picture, while the counters go on adding up.
struct Presenter : WQCPADPresenter {
    int presented = 0, dismissed = 0;
    WQCPADPicture picture;
    std::function<void()> tap, close;
    void present(const WQCPADPicture& p, std::function<void()> onTap,
                 std::function<void()> onClose) override {
        ++presented;
        picture = p;
        tap = std::move(onTap);
        close = std::move(onClose);
    }
    void dismiss() override { ++dismissed; }
};

// Takes a cross-promotion offer from configuration to screen. configure() hands over the offers;
// each picture is fetched from the TLS server, checked, written to the cache folder and kept as
// the offer's imageData, after which show() passes it to the presenter. The plain server answers
// the SDK's own requests, and the TLS one serves pictures, because those are accepted only over
// https. Tests that need other settings call install() and knowSites() again and then make a new
// WQSDKAD.
class WQSDKADCrossPromotion : public AdLayerTest {
protected:
    void SetUp() override {
        AdLayerTest::SetUp();
        ca = std::make_unique<TestCA>(dir);
        tls = std::make_unique<TestServer>(*ca);
        WQSettings s = serverSettings();
        s.caFile = ca->caFile();
        // Downloads stop at 65,536 bytes. The tests of oversized and unreadable pictures count on
        // this value; those that install settings of their own do not have it.
        s.maxBodyBytes = 64 * 1024;
        install(s);
        knowSites();
        WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
        // The delegates belong to the WQSDKAD just created, so they are set after the replacement.
        ad().adDelegate = heard;
        ad().rewardVideoAdDelegate = heard;
        presenter = std::make_shared<Presenter>();
        WQRuntime::get().setCPADPresenter(presenter);
        tls->answer("/p.png", 200, makePng(40, 20));
    }
    // Keys in extra are written last and replace the defaults, so {{"scene", "cp1"}} turns the
    // same offer into one for another scene.
    WQJson offer(const std::string& img, const WQJson& extra = WQJson::object()) {
        WQJson c = {{"type", "1"},
                    {"isab", 1},
                    {"scene", "cp"},
                    {"img", img},
                    {"url", "https://store.example/app/id123456?mt=8"},
                    {"toappid", "123456"}};
        for (const auto& [k, v] : extra.items()) c[k] = v;
        return c;
    }
    // The name is the MD5 of the img text exactly as the offer gives it. Surrounding spaces and
    // line breaks count, so pass the untrimmed text.
    std::string cacheFile(const std::string& img) {
        return dir + "caches/WQSDKCache/" + wqMD5Hex(img) + ".png";
    }

    // Declared before tls and therefore destroyed after it, so the authority outlives the server
    // that was built from it.
    std::unique_ptr<TestCA> ca;
    std::unique_ptr<TestServer> tls;
    std::shared_ptr<Presenter> presenter;
};

// The space and line break around the address must not disturb the download, yet the cache file
// and the show count are both keyed by the hash of the untrimmed text. Trimming in one place only
// would make the lookups miss.
TEST_F(WQSDKADCrossPromotion, APictureIsDownloadedCheckedCachedAndShown) {
    const std::string img = tls->base() + "/p.png";
    configure({{"info", {{"cp", offer(" " + img + "\n")}}}});
    ASSERT_TRUE(pumpUntil([&] { return ad().couldShow("cp"); }));
    EXPECT_EQ(readFile(cacheFile(" " + img + "\n")), makePng(40, 20));
    EXPECT_EQ(counters("cp_adloaded").size(), 1u);
    ad().show("cp");
    settle();
    ASSERT_EQ(presenter->presented, 1);
    EXPECT_EQ(presenter->picture.width, 40);
    EXPECT_EQ(ad().wqcpadCount(wqMD5Hex(" " + img + "\n")), 1u);
    // A tap opens the store page and leaves the offer up; closing then earns the reward.
    presenter->tap();
    settle();
    EXPECT_EQ(openedURLs, (std::vector<std::string>{"https://store.example/app/id123456?mt=8"}));
    EXPECT_EQ(presenter->dismissed, 0);
    presenter->close();
    settle();
    EXPECT_EQ(presenter->dismissed, 1);
    // The award comes with the close, not with the tap. The click is reported under the scene's
    // name, the other events under the network's.
    EXPECT_EQ(heard->calls,
              (std::vector<std::string>{"showSuccess:wqcpad", "click:cp", "award:wqcpad", "close:wqcpad"}));
    EXPECT_EQ(counters("cp_adview").size(), 1u);
    EXPECT_EQ(counters("cp_adclick").size(), 1u);
    // Closing without a tap refuses it.
    heard->calls.clear();
    // The tap from the first show must not carry over: each show has to earn its reward afresh.
    ad().show("cp");
    settle();
    presenter->close();
    settle();
    EXPECT_EQ(heard->calls,
              (std::vector<std::string>{"showSuccess:wqcpad", "awardFailed:wqcpad:user close ad:500",
                                        "close:wqcpad"}));
    auto cp = ad().wqcpSDKMap.at("cp");
    EXPECT_EQ(cp->storeId.value_or(""), "123456");
}

// A limit of 0 means no limit, so even 50 earlier shows do not stop the offer. With a limit of 3,
// two earlier shows still allow one more and three do not.
TEST_F(WQSDKADCrossPromotion, ShowLimitAndMissingPictures) {
    struct Case {
        const char* limit;
        uint64_t count;
        bool shows;
    } cases[] = {{"0", 0, true}, {"0", 50, true}, {"3", 2, true}, {"3", 3, false}};
    const std::string img = tls->base() + "/p.png";
    configure({{"info", {{"cp", offer(img, {{"showlimit", "0"}})}}}});
    ASSERT_TRUE(pumpUntil([&] { return ad().wqcpSDKMap.at("cp")->imageData.has_value(); }));
    auto cp = ad().wqcpSDKMap.at("cp");
    for (const Case& c : cases) {
        cp->adconfig->showlimit = std::stoull(c.limit);
        // Replaces the whole count map with one entry under the picture's hash, the key by which
        // shows are counted.
        ad().wqcpadCountMap = WQJson{{wqMD5Hex(img), c.count}};
        EXPECT_EQ(cp->couldShowAD(*cp->adconfig), c.shows) << c.limit << " " << c.count;
    }
    // No picture: event 5 without an error.
    cp->imageData.reset();
    std::string codes;
    cp->show(&ad(), cp->adconfig, [&](int32_t code, const std::string&, const WQOptionalError& e) {
        // The mark makes an unexpected error visible: "5!" would fail the comparison with "5".
        codes += std::to_string(code) + (e ? "!" : "");
    });
    EXPECT_EQ(codes, "5");
}

// Each bad picture gets an offer and a scene of its own, cp0 to cp4, so one refusal cannot hide
// another. For each, neither a picture in memory nor a cache file may remain.
TEST_F(WQSDKADCrossPromotion, PicturesComeOnlyOverHttpsAsWholePngsWithinTheCap) {
    tls->answer("/notpng", 200, "GIF89a....");
    tls->answer("/huge.png", 200, std::string(100 * 1024, 'x'));  // beyond the body cap
    // The first 60 bytes keep a valid signature and header, so a check of the beginning alone
    // would let this through.
    tls->answer("/cut.png", 200, makePng(40, 20).substr(0, 60));
    // A valid picture, so that only the plain http address can be the reason for refusing it.
    server.answer("/plain.png", 200, makePng(4, 4));
    struct Case {
        std::string img;
    } cases[] = {{tls->base() + "/notpng"},
                 {tls->base() + "/huge.png"},
                 {tls->base() + "/cut.png"},
                 {server.base() + "/plain.png"},
                 {"ftp://x/p.png"}};
    WQJson info = WQJson::object();
    for (size_t i = 0; i < std::size(cases); ++i)
        info["cp" + std::to_string(i)] = offer(cases[i].img, {{"scene", "cp" + std::to_string(i)}});
    configure({{"info", info}});
    // Nothing is expected to arrive, so there is no condition to wait for; settling lets the
    // downloads run to their end.
    settle();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].img);
        EXPECT_FALSE(ad().wqcpSDKMap.at("cp" + std::to_string(i))->imageData);
        struct stat st;
        EXPECT_NE(stat(cacheFile(cases[i].img).c_str(), &st), 0);
    }
    // The address must be refused before a request is made, not after the answer.
    EXPECT_EQ(server.count("/plain.png"), 0u);
    EXPECT_TRUE(logHas("cross-promotion picture"));
}

TEST_F(WQSDKADCrossPromotion, ACachedPictureThatDoesNotDecodeIsReplaced) {
    const std::string img = tls->base() + "/p.png";
    // The test makes the folder because nothing has been cached yet. mkdir() would fail on an
    // existing one, so the ASSERT also confirms a fresh start.
    ASSERT_EQ(mkdir((dir + "caches/WQSDKCache").c_str(), 0700), 0);
    writeFile(cacheFile(img), makePng(40, 20).substr(0, 50));  // half written
    configure({{"info", {{"cp", offer(img)}}}});
    ASSERT_TRUE(pumpUntil([&] { return ad().wqcpSDKMap.at("cp")->imageData.has_value(); }));
    // A needless second download would show up in the count below.
    settle();
    EXPECT_EQ(tls->count("/p.png"), 1u);
    EXPECT_EQ(readFile(cacheFile(img)), makePng(40, 20));
    EXPECT_EQ(ad().getCPImagePath("cp").value_or(""), cacheFile(img));
    // A later start finds the good copy and asks nothing.
    WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
    configure({{"info", {{"cp", offer(img)}}}});
    EXPECT_TRUE(ad().wqcpSDKMap.at("cp")->imageData);
    // The count is still 1, so the picture came from the cache file and not from the server.
    EXPECT_EQ(tls->count("/p.png"), 1u);
}

TEST_F(WQSDKADCrossPromotion, AnAnswerListingThousandsOfOffersStaysBounded) {
    // The body cap stays at the value from serverSettings(); under the fixture's 64 KiB these
    // pictures would be refused.
    WQSettings s = serverSettings();
    s.caFile = ca->caFile();
    s.maxTransfers = 16;  // the transport's own cap out of the way: the pictures' bound shows alone
    install(s);
    knowSites();
    server.answer("/api_client.php", 200, "");
    WQSDK::setSDKConfig(1024 * 1024, "CacheSizeLimit");  // a few pictures fill it
    WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
    presenter = std::make_shared<Presenter>();
    WQRuntime::get().setCPADPresenter(presenter);
    // Random pixels do not compress, so the file weighs about 300 x 300 x 4 = 360,000 bytes. Two
    // of them fit into the 1,048,576 byte cache; three, at 1,080,000, do not, so the limit is
    // really put to work.
    const std::string picture = makePng(300, 300, true);
    ASSERT_GT(picture.size(), 300000u);
    tls->answer("/n.png", 200, picture);
    tls->hold("/n.png");
    // Taken while the servers are already running, so that their own descriptors are not charged
    // to the downloads.
    const int filesBefore = openFiles();
    WQJson info = WQJson::object();
    for (int i = 0; i < 2000; ++i) {
        const std::string scene = "cp" + std::to_string(i);
        // The server answers by path and ignores the query, but the differing i makes each
        // address, and so each cache file, a separate one.
        info[scene] = offer(tls->base() + "/n.png?i=" + std::to_string(i), {{"scene", scene}});
    }
    // The offers are handed over directly, as if a request had just been answered with them.
    ad().onRequest(std::make_shared<WQHttpTaskRequest>(), WQJson{{"info", info}});
    // Until no download is left: the SDK settles with its running downloads held by the
    // server, then one answer goes. Every picture lands between two looks at the cache.
    int64_t mostCached = 0;
    int mostFiles = 0;
    size_t mostRunning = 0;
    for (int answered = 0;; ++answered) {
        settle(*tls);
        ASSERT_FALSE(HasFatalFailure());
        mostCached = std::max(mostCached, folderBytes(dir + "caches/WQSDKCache"));
        mostFiles = std::max(mostFiles, openFiles());
        mostRunning = std::max(mostRunning, tls->held("/n.png"));
        // After settling, a download still running would be held by the server; none held means
        // that none is left.
        if (tls->held("/n.png") == 0) break;
        // There are 2000 offers, so more answers than that would mean pictures are being asked for
        // again and again.
        ASSERT_LT(answered, 2000) << "downloads never end";
        // One answer at a time, so that the cache and the open files are measured after each
        // single picture.
        tls->releaseOne("/n.png");
    }
    EXPECT_EQ(tls->count("/n.png"), 8u);  // one answer asks for a few new pictures only
    EXPECT_EQ(mostRunning, 2u);           // a few at once
    EXPECT_LE(mostCached, 1024 * 1024);   // the cache within its limit at every step
    EXPECT_LE(folderBytes(dir + "caches/WQSDKCache"), 1024 * 1024);
    // The margin covers connections and files in use for a moment. One descriptor per offer would
    // exceed it many times over.
    EXPECT_LE(mostFiles, filesBefore + 24);
    // Every offer that has a picture shows it; only a few pictures are held in memory.
    int shows = 0;
    for (const auto& [scene, cp] : ad().wqcpSDKMap) {
        if (!cp->imageData) continue;
        ad().show(scene);
        settle();
        // An offer counts only if the presenter was really reached. Otherwise close() would call
        // the callback left from an earlier show.
        if (presenter->presented > shows) {
            shows = presenter->presented;
            presenter->close();
            settle();
        }
    }
    // In line with the two pictures that fit into the cache.
    EXPECT_GE(shows, 2);
    EXPECT_LE(WQRuntime::get().object<WQPictureCache>().inMemory(), 3u);
}

// A picture of one colour is tiny on the wire but large in memory: 4096 x 4096 pixels at 4 bytes
// each take 67,108,864 bytes, which is why the size in the header has to be judged before
// decoding. The bound itself is allowed: 64 x 32 passes, while 65 x 32 and 64 x 33 do not.
TEST_F(WQSDKADCrossPromotion, APictureLargerThanTheViewShowsIsRefusedBeforeItIsDecodedOrCached) {
    struct Case {
        const char* name;
        int w, h;
        int mostW, mostH;  // 0: the settings' own
        bool accepted;
    } cases[] = {
        {"4096 x 4096 in 65 KB", 4096, 4096, 0, 0, false},
        {"at the bound", 64, 32, 64, 32, true},
        {"one wider", 65, 32, 64, 32, false},
        {"one taller", 64, 33, 64, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WQSettings s = serverSettings();
        s.caFile = ca->caFile();
        if (c.mostW) s.maxPictureWidth = c.mostW;
        if (c.mostH) s.maxPictureHeight = c.mostH;
        install(s);
        knowSites();
        server.answer("/api_client.php", 200, "");
        WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
        // With the size in the address, each case has its own cache file and cannot be served by
        // the one before it.
        const std::string img = tls->base() + "/" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png";
        tls->answer("/" + std::to_string(c.w) + "x" + std::to_string(c.h) + ".png", 200, makePng(c.w, c.h));
        // The log is searched once per case, so a refusal left from the previous one must not be
        // found.
        clearLog();
        configure({{"info", {{"cp", offer(img)}}}});
        settle();
        EXPECT_EQ(ad().wqcpSDKMap.at("cp")->imageData.has_value(), c.accepted);
        struct stat st;
        EXPECT_EQ(stat(cacheFile(img).c_str(), &st) == 0, c.accepted);
        EXPECT_EQ(logHas("picture size out of range"), !c.accepted);
    }
}

// The cached file is a sound PNG, only larger than the present limit. The bound therefore has to
// be applied to cached files as well as to downloads.
TEST_F(WQSDKADCrossPromotion, ACachedPictureBeyondTheBoundIsDroppedAndFetchedAgain) {
    WQSettings s = serverSettings();
    s.caFile = ca->caFile();
    s.maxPictureWidth = 64;
    s.maxPictureHeight = 32;
    install(s);
    knowSites();
    server.answer("/api_client.php", 200, "");
    WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
    const std::string img = tls->base() + "/p.png";
    tls->answer("/p.png", 200, makePng(64, 32));
    ASSERT_EQ(mkdir((dir + "caches/WQSDKCache").c_str(), 0700), 0);
    writeFile(cacheFile(img), makePng(640, 320));  // kept by a build that allowed more
    configure({{"info", {{"cp", offer(img)}}}});
    settle();
    EXPECT_TRUE(logHas("cached cross-promotion picture"));
    EXPECT_EQ(tls->count("/p.png"), 1u);
    ASSERT_TRUE(ad().wqcpSDKMap.at("cp")->imageData);
    // The width shows that the offer holds the fetched picture and not the cached one of 640.
    EXPECT_EQ(ad().wqcpSDKMap.at("cp")->imageData->width, 64);
    EXPECT_EQ(readFile(cacheFile(img)), makePng(64, 32));
}

// Whatever lies at the cache path, reading it must neither block nor go on without end. The entry
// is moved aside with its kind unchanged, and the picture is downloaded in its place.
TEST_F(WQSDKADCrossPromotion, ACachedPictureNoReadCanTakeWholeIsKeptAsideAndFetchedAgain) {
    // The fixture's downloads stop at 64 KiB: no picture the SDK cached is longer. The sparse
    // file stays within the cache's limit, which would otherwise clear it with the rest.
    const size_t bound = WQRuntime::get().settings().maxBodyBytes;
    ASSERT_EQ(mkdir((dir + "caches/WQSDKCache").c_str(), 0700), 0);
    size_t fetched = 0;
    std::string img;
    expectReadsCounted();
    for (const UnreadableFile& file : unreadableFiles(1 << 20)) {
        SCOPED_TRACE(file.name);
        // A new address each round gives a new cache name, so the copy kept aside has number 1
        // every time.
        img = tls->base() + "/p.png?" + std::to_string(fetched);
        ASSERT_EQ(file.make(cacheFile(img)), 0);
        WQSDK::sharedInstance().wqsdkad = std::make_unique<WQSDKAD>();
        clearLog();
        // The bytes read are limited to 65,536 + 1 + 65,536 = 131,073. One byte past the bound is
        // enough to tell that a file is too long; the second 64 KiB is room for the download.
        const uint64_t before = bytesReadSoFar();
        ad().onRequest(std::make_shared<WQHttpTaskRequest>(), WQJson{{"info", {{"cp", offer(img)}}}});
        const bool ended = pumpUntil([&] {
            // Looked up with find(), because at() would throw if the offer were not in the map
            // yet.
            const auto cp = ad().wqcpSDKMap.find("cp");
            return cp != ad().wqcpSDKMap.end() && cp->second->imageData.has_value();
        });
        // If the read is stuck on a pipe, it has to be let go before the ASSERT leaves the test.
        // That is why the result is kept first and judged afterwards.
        if (!ended) releasePipe(cacheFile(img));
        ASSERT_TRUE(ended) << "the read of the cached picture waited";
        settle();
        // The download itself counts too: a few KB with its TLS.
        EXPECT_LE(bytesReadSoFar() - before, bound + 1 + 64 * 1024);
        // The increment serves twice: it gives the count expected now and the number in the next
        // round's address.
        EXPECT_EQ(tls->count("/p.png"), ++fetched);
        EXPECT_EQ(kindAt(ge2d::files::damagedCopyName(cacheFile(img), 1)), file.kind);
        EXPECT_EQ(readFile(cacheFile(img)), makePng(40, 20));
        EXPECT_TRUE(logHas(file.said));
    }
    // Stored again from memory over what no read took: kept aside, not removed.
    std::remove(cacheFile(img).c_str());
    // img still holds the last round's address, so the pipe takes the place of the picture that
    // round stored.
    ASSERT_EQ(mkfifo(cacheFile(img).c_str(), 0600), 0);
    EXPECT_EQ(ad().getCPImagePath("cp").value_or(""), cacheFile(img));
    // Number 2, since the last round already used number 1 for this name; an earlier copy must not
    // be overwritten.
    EXPECT_EQ(kindAt(ge2d::files::damagedCopyName(cacheFile(img), 2)), mode_t(S_IFIFO));
    EXPECT_EQ(readFile(cacheFile(img)), makePng(40, 20));
}

// A PNG with one more chunk right after its IHDR chunk (which ends at byte 33); `length`
// other than the data's size declares more than follows.
std::string withChunk(const std::string& png, const char* type, const std::string& data, uint32_t length) {
    // PNG stores a chunk's length in four bytes, highest first: 0x7fffffff becomes 7f ff ff ff.
    std::string chunk = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    chunk += std::string(type, 4) + data;
    // 33 bytes are the 8-byte signature and the IHDR chunk: 4 for its length, 4 for its type, 13
    // of data and 4 of checksum.
    std::string out = png.substr(0, 33) + chunk;
    // With a false length the file ends here, without checksum or further chunks. For empty data
    // that makes 33 + 8 = 41 bytes.
    if (data.size() != length) return out;
    // A PNG checksum covers the type and the data but not the length, so it starts 4 bytes in and
    // runs over 4 + data.size() bytes.
    const uint32_t crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), uInt(4 + data.size())));
    out += std::string{char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    return out + png.substr(33);
}

// wqDecodePng() and wqLooksLikeWholePng() differ on one row: a text chunk over the limit makes
// decoding fail, while the file still looks whole. Its declared length, 7 + 1 + 307,200 = 307,208,
// matches its data, so only the size can be at fault.
TEST(WQPngTest, OnlyWholePicturesWithinTheLimitsPass) {
    const std::string whole = makePng(40, 20);
    struct Case {
        const char* name;
        std::string bytes;
        bool decodes, looksWhole;
        // Part of the expected reason; an empty text means that the reason is not checked.
        const char* why;
    } cases[] = {
        {"whole", whole, true, true, ""},
        {"not a PNG", "GIF89a", false, false, "not a PNG"},
        {"cut short", whole.substr(0, whole.size() - 20), false, false, ""},
        {"41 bytes declaring a 2 GB text chunk", withChunk(whole, "tEXt", "", 0x7fffffff), false, false,
         "chunk tEXt runs past the end of the data"},
        {"text chunk over the chunk limit",
         withChunk(whole, "tEXt", "Comment" + std::string(1, '\0') + std::string(300 * 1024, 'x'),
                   300 * 1024 + 8),
         false, true, "chunk data is too large"},
        {"wider than allowed", makePng(kWQMaxPictureSide + 1, 1), false, false, "picture size out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        std::string why;
        EXPECT_EQ(wqDecodePng(c.bytes, &w, &h, &why), c.decodes) << why;
        if (c.decodes) {
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(40, 20));
        }
        if (*c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
        EXPECT_EQ(wqLooksLikeWholePng(c.bytes, &w, &h, &why), c.looksWhole);
    }
    // The caller's bound, checked before any decoding.
    int w = 0, h = 0;
    std::string why;
    // A bound equal to the picture's size passes; one less on either side is refused, by both
    // functions.
    EXPECT_TRUE(wqDecodePng(whole, &w, &h, &why, 40, 20)) << why;
    EXPECT_FALSE(wqDecodePng(whole, &w, &h, &why, 39, 20));
    EXPECT_NE(why.find("picture size out of range: 40x20, at most 39x20"), std::string::npos) << why;
    EXPECT_FALSE(wqLooksLikeWholePng(whole, &w, &h, &why, 40, 19));
}

// The smaller of the two ratios is applied to both sides. For 2000 x 1000 in 1024 x 768 they are
// 0.512 and 0.768, so 0.512 gives 1024 x 512; for 500 x 2000 the height decides with 0.384, giving
// 192 x 768. A picture that already fits, such as 300 x 200, is not enlarged.
TEST(WQScaleImageSizeTest, BothSidesShrinkByTheSameFactor) {
    struct Case {
        double w, h, frameW, frameH, outW, outH;
    } cases[] = {
        {2000, 1000, 1024, 768, 1024, 512},
        {2000, 500, 1024, 768, 1024, 256},
        {500, 2000, 1024, 768, 192, 768},
        {300, 200, 1024, 768, 300, 200},
    };
    for (const Case& c : cases) {
        double w = 0, h = 0;
        wqScaleImageSize(c.w, c.h, c.frameW, c.frameH, &w, &h);
        // Compares within a few units in the last place, since the scaled sides come from a
        // division and need not be exact.
        EXPECT_DOUBLE_EQ(w, c.outW) << c.w << "x" << c.h;
        EXPECT_DOUBLE_EQ(h, c.outH) << c.w << "x" << c.h;
    }
}

}  // namespace
}  // namespace wqtest
