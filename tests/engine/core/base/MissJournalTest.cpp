// The miss journal: what the file utilities, the texture cache and the sprite-frame cache
// record when a name cannot be found, and the report the program prints at the end of a run.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/base/MissJournal.h"
#include "core/files/FileUtils.h"
#include "renderer/TextureCache.h"
#include "scene/SpriteFrameCache.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

namespace ge2d::test {
namespace {

std::string describe(const std::vector<MissRecord>& records) {
    std::string text;
    for (const MissRecord& r : records)
        text += r.module + " " + r.name + " x" + std::to_string(r.count) + "\n";
    return text;
}

TEST(MissJournal, EachLookupThatMissesARelativeNameIsCountedUnderItsModule) {
    const std::string dir = scratchDir();
    std::ofstream(dir + "here.txt") << "x";
    std::ofstream(dir + "here.plist") << "<plist><dict/></plist>";
    FileUtils* files = FileUtils::getInstance();
    files->setSearchPaths({dir});
    files->purgeCachedEntries();
    auto* textures = new TextureCache();
    clearMissJournal();

    files->getDataFromFile("gone.txt");
    files->getDataFromFile("gone.txt");
    files->getStringFromFile("here.txt");      // found: nothing recorded
    files->getValueMapFromFile("here.plist");  // found
    files->getValueMapFromFile("gone.plist");
    files->getDataFromFile(dir + "gone_too.txt");  // an absolute path is no resource name
    textures->addImage("gone.png");                // the file layer misses it as well
    SpriteFrameCache::getInstance()->getSpriteFrameByName("gone_frame.png");
    SpriteFrameCache::getInstance()->getSpriteFrameByName("gone_frame.png");

    EXPECT_EQ(describe(missJournal()),
              "FILEUTILS gone.txt x2\n"
              "FILEUTILS gone.plist x1\n"
              "FILEUTILS gone.png x1\n"
              "TEXTURE gone.png x1\n"
              "SPRITEFRAMES gone_frame.png x2\n");

    textures->waitForQuit();
    textures->release();
    SpriteFrameCache::destroyInstance();
    files->setSearchPaths({});
    files->purgeCachedEntries();
    clearMissJournal();
}

TEST(MissJournal, TheReportListsEveryRecordThenTheirNumber) {
    std::vector<std::string> logged;
    {
        LogCapture log;
        clearMissJournal();
        logMissJournal();
        recordMiss("TEXTURE", "a.png");
        recordMiss("TEXTURE", "a.png");
        recordMiss("SPRITEFRAMES", "b.png");
        logMissJournal();
        for (std::string text : log.lines()) {
            while (!text.empty() && text.back() == '\n') text.pop_back();
            logged.push_back(text);
        }
    }
    clearMissJournal();

    EXPECT_EQ(logged, (std::vector<std::string>{"MISSES: 0", "MISS: TEXTURE \"a.png\" (2 times)",
                                                "MISS: SPRITEFRAMES \"b.png\" (1 times)", "MISSES: 2"}));
}

}  // namespace
}  // namespace ge2d::test
