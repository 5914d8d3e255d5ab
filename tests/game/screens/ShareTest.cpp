// Sharing a run's map: the image rendered once a screen and written as
// "best_share_image.png", our stand-in share sheet (phone: modal, tablet: a popover at
// (360, 0)) and the panel it shows, a second press while the image is being written, and a
// write that fails.

#include <algorithm>
#include <memory>

#include "core/files/FileUtils.h"
#include "game/data/GameData.h"
#include "game/stage/GameStage.h"
#include "game/stage/Tower.h"
#include "game/screens/ScreenFixture.h"
#include "game/display/zuDisplay.h"
#include "game/screens/SharePanel.h"
#include "renderer/Renderer.h"
#include "renderer/image/Image.h"
#include "scene/Sprite.h"
#include "text/Label.h"
#include "ui/Scale9Sprite.h"

namespace screen_test {
namespace {

using Pixel = std::array<int, 3>;

class ShareTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        if (HasFatalFailure()) return;
        writable = ge2d::FileUtils::getInstance()->getWritablePath();
        ge2d::FileUtils::getInstance()->setWritablePath(folder);
        zuAgent::SetSettings(kolva::GameSettings{});
        zuAgent::ClearShareJournal();
    }
    void TearDown() override {
        ge2d::FileUtils::getInstance()->setWritablePath(writable);
        zuAgent::SetSettings(kolva::GameSettings{});
        zuAgent::ClearShareJournal();
        ScreenTest::TearDown();
    }
    // Draws the frame's queued commands (the image's save among them), then a frame of the
    // scheduler (the texture let go).
    void drawFrame() {
        director->getRenderer()->render();
        frames(1);
    }
    std::string shareFile() const { return folder + gamedefaults::kBestShareImage; }
    SharePanel* shownSheet() const {
        return dynamic_cast<SharePanel*>(director->getRunningScene()->getChildByName(SharePanel::kName));
    }

    std::string writable;
};

// How wide the sheet draws a line of its place: in the place's face and size.
SharePanel::Measure placeMeasure(SharePanel* sheet) {
    const int size = static_cast<int>(sheet->GetPlaceLabel()->getTTFConfig().fontSize);
    return [size](const std::string& line) {
        return zuDisplay::GetInstance()->NewLabel(line, size)->getContentSize().width;
    };
}

// The RGB of a pixel, rows from the top.
Pixel pixelAt(ge2d::Image* image, int x, int y) {
    const int bytes = static_cast<int>(image->getDataLen() / (image->getWidth() * image->getHeight()));
    const unsigned char* p = image->getData() + (static_cast<size_t>(y) * image->getWidth() + x) * bytes;
    return {p[0], p[1], p[2]};
}

TEST_F(ShareTest, TheMapIsWrittenOnceAndSharedAsAModalSheetOnAPhone) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    data->GetRunState().runCoins = 10000;
    bool noWay = false;
    const int column = 2, row = 2;
    ASSERT_TRUE(stage->BuildTower(column, row, 2, 1, noWay));

    // A quick second press finds the image being written and does nothing.
    zuAgent::ShareEx();
    EXPECT_TRUE(zuAgent::IsShareInProgress());
    zuAgent::ShareEx();
    EXPECT_TRUE(zuAgent::GetShareJournal().empty());
    drawFrame();
    EXPECT_FALSE(zuAgent::IsShareInProgress());
    ASSERT_EQ(zuAgent::GetShareJournal().size(), 1u);
    EXPECT_EQ(zuAgent::GetShareJournal()[0].path, shareFile());
    EXPECT_EQ(zuAgent::GetShareJournal()[0].presentation, "modal");

    ge2d::Image* image = new ge2d::Image();
    std::unique_ptr<ge2d::Image, void (*)(ge2d::Image*)> hold(image, [](ge2d::Image* i) { i->release(); });
    ASSERT_TRUE(image->initWithImageFile(shareFile())) << "no share image at " << shareFile();
    EXPECT_EQ(image->getWidth(), 720);
    EXPECT_EQ(image->getHeight(), 1020);
    EXPECT_EQ(pixelAt(image, 3, 3), (Pixel{255, 255, 245})) << "the share image's background";
    // The board sits 9 points in, its bottom 40 points below the stage's; rows from the top.
    const float boardY = stage->getPositionY() - 40;
    auto cellPixel = [&](int c, int r) {
        const int x = static_cast<int>(9 + CellCentre(c));
        const int y = static_cast<int>(1020 - (boardY + CellCentre(r)));
        return pixelAt(image, x, y);
    };
    const Pixel tower = cellPixel(column, row), empty = cellPixel(column + 2, row);
    EXPECT_NE(tower, empty) << "no tower drawn on its cell";
    EXPECT_NE(tower, (Pixel{255, 255, 245}));
    EXPECT_NE(empty, (Pixel{255, 255, 245})) << "no tile under the board's cells";

    // Pressed again later: the screen renders no second image; the one written is shared.
    zuAgent::ShareEx();
    ASSERT_EQ(zuAgent::GetShareJournal().size(), 2u);
    EXPECT_EQ(zuAgent::GetShareJournal()[1].path, shareFile());
}

TEST_F(ShareTest, ATabletShowsAPopoverAndAnImageThatDoesNotLoadShowsNothing) {
    kolva::GameSettings tablet;
    tablet.idiom = kolva::GameSettings::Idiom::Tablet;
    zuAgent::SetSettings(tablet);
    // No play screen and no image written yet: nothing to share.
    zuAgent::ShareEx();
    EXPECT_TRUE(zuAgent::GetShareJournal().empty());
    std::ofstream(shareFile(), std::ios::binary) << "\x89PNG\r\n\x1a\n broken";
    zuAgent::ShareImageFile(shareFile());
    EXPECT_TRUE(zuAgent::GetShareJournal().empty());

    ASSERT_NE(startRun(kLevelMap), nullptr);
    zuAgent::ShareEx();
    drawFrame();
    ASSERT_EQ(zuAgent::GetShareJournal().size(), 1u);
    EXPECT_EQ(zuAgent::GetShareJournal()[0].presentation, "popover at (360, 0, 0, 0)");
}

TEST_F(ShareTest, TheSheetShowsThePictureAndItsPlaceUntilATapOrTheBackKey) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    auto shown = [this] {
        return dynamic_cast<SharePanel*>(director->getRunningScene()->getChildByName(SharePanel::kName));
    };
    zuAgent::ShareEx();
    EXPECT_EQ(shown(), nullptr) << "a sheet before the picture was written";
    drawFrame();
    SharePanel* sheet = shown();
    ASSERT_NE(sheet, nullptr) << "the share showed nothing";
    EXPECT_GE(sheet->getLocalZOrder(), 200) << "under the result panels";
    ASSERT_NE(sheet->GetPicture(), nullptr);
    EXPECT_EQ(sheet->GetPicture()->getContentSize(), ge2d::Size(720, 1020));
    const ge2d::Rect picture = sheet->GetPicture()->getBoundingBox();
    EXPECT_LE(picture.size.width, 720 * 0.62f);
    EXPECT_LE(picture.size.height, 1280 * 0.45f) << "the picture leaves no room for its place";
    // The place in full when it fits the room above the close words (five lines); a deeper
    // checkout's is held to its ends (the case below).
    const std::string place = sheet->GetPlaceLabel()->getString();
    const size_t lines = static_cast<size_t>(std::count(place.begin(), place.end(), '\n')) + 1;
    const SharePanel::Measure measure = placeMeasure(sheet);
    const std::string whole = SharePanel::PathLines(shareFile(), measure, SharePanel::kPlaceWidth);
    const size_t wholeLines = static_cast<size_t>(std::count(whole.begin(), whole.end(), '\n')) + 1;
    EXPECT_EQ(place, SharePanel::PathLines(shareFile(), measure, SharePanel::kPlaceWidth, lines));
    EXPECT_GE(lines, std::min<size_t>(wholeLines, 5)) << "a place that fits is cut:\n" << place;

    // A tap anywhere closes it; the back key closes the next one.
    touch("down", 20, 20);
    touch("up", 20, 20);
    EXPECT_EQ(shown(), nullptr);
    zuAgent::ShareEx();
    ASSERT_NE(shown(), nullptr) << "the picture written before is not shown again";
    EXPECT_TRUE(backKey());
    EXPECT_EQ(shown(), nullptr);
}

TEST_F(ShareTest, APlaceDeepInFoldersKeepsItsEndsClearOfTheCloseWords) {
    std::string deep = folder;
    for (int i = 0; i < 8; ++i) {
        deep += "a-folder-named-at-some-length-" + std::to_string(i) + "/";
        ASSERT_TRUE(ge2d::FileUtils::getInstance()->createDirectory(deep)) << deep;
    }
    ge2d::FileUtils::getInstance()->setWritablePath(deep);
    ASSERT_NE(startRun(kLevelMap), nullptr);
    zuAgent::ShareEx();
    drawFrame();
    auto* sheet = dynamic_cast<SharePanel*>(director->getRunningScene()->getChildByName(SharePanel::kName));
    ASSERT_NE(sheet, nullptr) << "the share showed nothing";
    ge2d::Label* place = sheet->GetPlaceLabel();
    const std::string& shown = place->getString();
    EXPECT_NE(shown.find("\u2026"), std::string::npos) << shown;
    const std::string whole = SharePanel::PathLines(deep + gamedefaults::kBestShareImage, placeMeasure(sheet),
                                                    SharePanel::kPlaceWidth);
    EXPECT_EQ(shown.substr(0, shown.find('\n')), whole.substr(0, whole.find('\n'))) << "the path's start";
    const std::string end = "\n" + std::string(gamedefaults::kBestShareImage);
    ASSERT_GE(shown.size(), end.size());
    EXPECT_EQ(shown.substr(shown.size() - end.size()), end) << "the file's name is not shown";

    // Every other word on the sheet sits clear of the place.
    const ge2d::Rect box = place->getBoundingBox();
    int others = 0;
    for (ge2d::Node* child : sheet->getChildren()) {
        auto* label = dynamic_cast<ge2d::Label*>(child);
        if (!label || label == place) continue;
        ++others;
        EXPECT_FALSE(box.intersectsRect(label->getBoundingBox()))
            << "\"" << label->getString() << "\" under the place";
    }
    EXPECT_EQ(others, 3) << "the title, the saved words and the close words";
}

TEST(SharePlace, LongPathsBreakAfterTheirSlashes) {
    const struct {
        const char* path;
        size_t width, most;
        const char* lines;
    } cases[] = {
        {"/a/b.png", 20, 0, "/a/b.png"},
        {"/home/player/.local/share/kolva/best.png", 14, 0, "/home/player/\n.local/share/\nkolva/best.png"},
        {"/averyveryverylongfolder/x.png", 10, 0, "/\naveryveryv\nerylongfol\nder/x.png"},
        // A line holds bytes, but a folder's name is cut between its characters; a line
        // narrower than a character still takes one.
        {"/游戏截图文件夹/x.png", 10, 0, "/\n游戏截\n图文件\n夹/x.png"},
        {"/中/", 2, 0, "/\n中\n/"},
        {"", 10, 0, ""},
        // Held to a number of lines: the first, an ellipsis, the last ones.
        {"/home/player/.local/share/kolva/best.png", 14, 3, "/home/player/\n.local/share/\nkolva/best.png"},
        {"/a/b/c/d/e/f/g/h.png", 5, 5, "/a/b/\nc/d/\ne/f/\ng/\nh.png"},
        {"/a/b/c/d/e/f/g/h.png", 5, 4, "/a/b/\n\u2026\ng/\nh.png"},
        {"/a/b/c/d/e/f/g/h.png", 5, 3, "/a/b/\n\u2026\nh.png"},
        {"/a/b/c/d/e/f/g/h.png", 5, 2, "g/\nh.png"},
        {"/a/b/c/d/e/f/g/h.png", 5, 1, "h.png"},
    };
    // Here a byte is as wide as a point.
    const SharePanel::Measure bytes = [](const std::string& line) { return static_cast<float>(line.size()); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + std::string(" most ") + std::to_string(c.most));
        EXPECT_EQ(SharePanel::PathLines(c.path, bytes, static_cast<float>(c.width), c.most), c.lines);
    }
}

// The place breaks where its drawn letters reach the width, not after a count of bytes: a
// folder of wide letters keeps inside the panel's rim in each language's face, and the whole
// path is there, line after line.
class SharePlaceWidthTest : public ShareTest {
protected:
    LanguageApp app;
    void TearDown() override {
        ShareTest::TearDown();
        zuDisplay::DestroyInstance();  // it read this test's language
    }
};

TEST_F(SharePlaceWidthTest, AFolderOfWideLettersStaysInsideThePanel) {
    const std::string wide = folder + std::string(46, 'W') + "/";
    ASSERT_TRUE(ge2d::FileUtils::getInstance()->createDirectory(wide)) << wide;
    for (const ScreenLanguage& language : kScreenLanguages) {
        SCOPED_TRACE(language.name);
        ASSERT_NO_FATAL_FAILURE(useLanguage(app, language.type));
        ge2d::FileUtils::getInstance()->setWritablePath(wide);
        ASSERT_NE(startRun(kLevelMap), nullptr);
        zuAgent::ShareEx();
        drawFrame();
        SharePanel* sheet = shownSheet();
        ASSERT_NE(sheet, nullptr) << "the share showed nothing";
        ge2d::ui::Scale9Sprite* back = nullptr;
        for (ge2d::Node* child : sheet->getChildren())
            if (auto* panel = dynamic_cast<ge2d::ui::Scale9Sprite*>(child)) back = panel;
        ASSERT_NE(back, nullptr) << "no panel behind the sheet";
        // Inside the rim: the panel less its corners' widths.
        const ge2d::Rect panel = back->getBoundingBox();
        const float left = panel.getMinX() + back->getTopLeftSize().width;
        const float right = panel.getMaxX() - back->getBottomRightSize().width;
        ASSERT_LT(left, right);
        ge2d::Label* place = sheet->GetPlaceLabel();
        const ge2d::Rect box = place->getBoundingBox();
        EXPECT_GE(box.getMinX(), left) << "over the rim on the left:\n" << place->getString();
        EXPECT_LE(box.getMaxX(), right) << "over the rim on the right:\n" << place->getString();
        // The path whole, line after line, each no wider than the sheet lets it be; what is
        // shown is those lines, held to its ends when there are more than the room takes.
        const SharePanel::Measure measure = placeMeasure(sheet);
        const std::string path = wide + gamedefaults::kBestShareImage;
        const std::string whole = SharePanel::PathLines(path, measure, SharePanel::kPlaceWidth);
        std::string joined;
        for (size_t start = 0; start <= whole.size();) {
            size_t end = whole.find('\n', start);
            if (end == std::string::npos) end = whole.size();
            const std::string line = whole.substr(start, end - start);
            EXPECT_LE(measure(line), SharePanel::kPlaceWidth) << line;
            joined += line;
            start = end + 1;
        }
        EXPECT_EQ(joined, path) << "the place is not whole:\n" << whole;
        const std::string shown = place->getString();
        const size_t lines = static_cast<size_t>(std::count(shown.begin(), shown.end(), '\n')) + 1;
        EXPECT_EQ(shown, SharePanel::PathLines(path, measure, SharePanel::kPlaceWidth, lines));
        sheet->Close();
        leave();
    }
}

// A folder's name holds bytes that are not UTF-8 (a Latin-1 name, a stray byte): the sheet
// still shows the place, each bad sequence as U+FFFD and the rest as it is, whichever result
// panel it was opened from and in every language. A label shows nothing of a text that is
// not UTF-8 whole.
TEST_F(SharePlaceWidthTest, APlaceNotInUtf8ShowsWhatIsAfterEveryResult) {
    const std::string odd = folder + "Bilder-\xE9t\xE9-\xFF-\u9648/";
    const std::string bad = "\uFFFD";
    ASSERT_TRUE(ge2d::FileUtils::getInstance()->createDirectory(odd)) << odd;
    const std::string place =
        folder + "Bilder-" + bad + "t" + bad + "-" + bad + "-\u9648/" + gamedefaults::kBestShareImage;
    const struct {
        const char* what;
        bool daily;
        int lives;
        const char* button;
    } results[] = {
        {"a win", false, 18, "btn_share_2.png"},
        {"a loss", false, 0, "btn_share_2.png"},
        {"the daily result", true, 0, "btn_share_1.png"},
    };
    for (const ScreenLanguage& language : kScreenLanguages) {
        ASSERT_NO_FATAL_FAILURE(useLanguage(app, language.type));
        ge2d::FileUtils::getInstance()->setWritablePath(odd);
        for (const auto& result : results) {
            SCOPED_TRACE(std::string(language.name) + ", " + result.what);
            ASSERT_NE(startRun(result.daily ? dailyMap() : kLevelMap), nullptr);
            data->GetRunState().lives = result.lives;
            game->FinishRun();
            seconds(1.5f);  // the panel popped in
            ge2d::Node* share = hud->GetResultPanel()->getChildByName(result.button);
            ASSERT_NE(share, nullptr) << "no share button on the result panel";
            tapNode(share);
            drawFrame();
            SharePanel* sheet = shownSheet();
            ASSERT_NE(sheet, nullptr) << "the share showed nothing";
            ge2d::Label* label = sheet->GetPlaceLabel();
            const std::string shown = label->getString();
            const size_t lines = static_cast<size_t>(std::count(shown.begin(), shown.end(), '\n')) + 1;
            EXPECT_EQ(shown,
                      SharePanel::PathLines(place, placeMeasure(sheet), SharePanel::kPlaceWidth, lines));
            EXPECT_NE(shown.find("-" + bad + "-\u9648/"), std::string::npos) << shown;
            EXPECT_GT(label->getContentSize().width, 0) << "the place is not drawn";
            sheet->Close();
            leave();
        }
    }
}

TEST_F(ShareTest, AFailedWriteSharesNothingAndEndsTheShare) {
    ASSERT_NE(startRun(kLevelMap), nullptr);
    ge2d::FileUtils::getInstance()->setWritablePath(folder + "missing/");
    zuAgent::ShareEx();
    ASSERT_TRUE(zuAgent::IsShareInProgress());
    drawFrame();
    EXPECT_FALSE(zuAgent::IsShareInProgress());
    EXPECT_TRUE(zuAgent::GetShareJournal().empty());
    // Nothing was ever written: a later press finds no image either.
    zuAgent::ShareEx();
    EXPECT_TRUE(zuAgent::GetShareJournal().empty());
}

}  // namespace
}  // namespace screen_test
