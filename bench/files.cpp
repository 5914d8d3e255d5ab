// Reading 1,000 small files (100 to 1,100 bytes): through the resource pack, against
// straight from disk with the full-path cache warm, and from disk with the cache purged
// before every pass.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "core/files/FileUtils.h"
#include "core/files/FileUtilsLinux.h"
#include "core/files/ResourcePackBuilder.h"

namespace {

constexpr int kFiles = 1000;

// The files on disk under <root>/disk/res/ and packed in <root>/pack/res/game.data.
struct Corpus {
    // Declared ahead of root, because members are initialised in declaration order and root copies
    // the path from it.
    const bench::ScratchFolder scratch{"ge-bench-files-"};  // removed as the program ends
    std::string root = scratch.path();
    std::vector<std::string> names;

    Corpus() {
        if (root.empty()) std::abort();
        std::filesystem::create_directories(root + "disk/res");
        std::filesystem::create_directories(root + "pack/res");
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "file%04d.csv", i);
            names.emplace_back(name);
            // 37 shares no factor with 1000, so the 1,000 files take each size from 100 to 1,099
            // bytes exactly once; file 28 gets 100 + 1036 % 1000 = 136 bytes, all 'c' (28 % 26 =
            // 2).
            std::string text(static_cast<size_t>(100 + (i * 37) % 1000), static_cast<char>('a' + i % 26));
            FILE* fp = std::fopen((root + "disk/res/" + name).c_str(), "wb");
            std::fwrite(text.data(), 1, text.size(), fp);
            std::fclose(fp);
        }
        ge2d::ResourcePackBuilder builder;
        if (!builder.addFolder(root + "disk/res") || !builder.writeTo(root + "pack/res/game.data"))
            std::abort();
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so writing and
// packing the files is never measured.
Corpus& corpus() {
    static Corpus c;
    return c;
}

ge2d::FileUtils* freshFileUtils(const std::string& resourceRoot, bool withPack) {
    ge2d::FileUtils::destroyInstance();
    ge2d::FileUtilsLinux::setResourceRoot(resourceRoot);
    ge2d::FileUtils* fu = ge2d::FileUtils::getInstance();
    fu->addSearchPath("res/");
    // The pack root holds no loose files, only game.data, so the names can be read there only once
    // the pack is loaded.
    if (withPack) fu->loadResourcePack();
    return fu;
}

// Destroys the FileUtils instance at the end, so fu must not be used after the call.
void readAll(benchmark::State& state, ge2d::FileUtils* fu, bool purgeEachPass) {
    const auto& names = corpus().names;
    for (auto _ : state) {
        // Inside the timed loop, so the purge itself counts towards the pass.
        if (purgeEachPass) fu->purgeCachedEntries();
        for (const auto& n : names) {
            ge2d::ByteBuffer b = fu->getDataFromFile(n);
            benchmark::DoNotOptimize(b.getBytes());
        }
    }
    // One iteration is a pass over the whole corpus: the time reported is per 1,000 files, the
    // item rate per file.
    state.SetItemsProcessed(state.iterations() * kFiles);
    ge2d::FileUtils::destroyInstance();
}

void BM_ReadThroughPack(benchmark::State& state) {
    readAll(state, freshFileUtils(corpus().root + "pack/", true), false);
}

void BM_ReadFromDisk(benchmark::State& state) {
    readAll(state, freshFileUtils(corpus().root + "disk/", false), false);
}

void BM_ReadFromDiskColdLookups(benchmark::State& state) {
    readAll(state, freshFileUtils(corpus().root + "disk/", false), true);
}

BENCHMARK(BM_ReadThroughPack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadFromDisk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadFromDiskColdLookups)->Unit(benchmark::kMicrosecond);

}  // namespace
