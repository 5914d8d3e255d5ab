// The screens' record of outside services: what installing it keeps and replaces, the
// random source a replay relies on, and the layer's reset.

#include <gtest/gtest.h>

#include <vector>

#include "core/util/Utils.h"
#include "game/screens/ScreenRoutes.h"
#include "game/screens/ShellServices.h"
#include "game/screens/zuAgent.h"

namespace {

class ShellServicesTest : public ::testing::Test {
protected:
    void TearDown() override { ResetShellLayer(); }
};

TEST_F(ShellServicesTest, InstallingReplacesTheServicesAndKeepsTheRunOnScreen) {
    ShellServices& shell = ShellServices::Get();
    RunOnScreen& run = RunOnScreen::Get();
    auto* game = reinterpret_cast<zuGame*>(&shell);  // any address: only compared
    zuAgent::SetCurrentGame(game);
    run.pendingAdSlot = 2;
    int scores = 0;
    ShellServices mine;
    mine.uptime = [] { return 42; };
    mine.reportScore = [&scores](int) { ++scores; };
    ShellServices::Install(mine);
    EXPECT_EQ(zuAgent::GetSystemUptime(), 42);
    zuAgent::ReportScore(5);
    EXPECT_EQ(scores, 1);
    // Unset services take their defaults rather than staying empty.
    ASSERT_TRUE(shell.bootTime && shell.uniform);
    EXPECT_EQ(shell.ads, nullptr);
    // The run on screen and its pending advert are not services: they stay.
    EXPECT_EQ(zuAgent::GetCurrentGame(), game);
    EXPECT_EQ(run.pendingAdSlot, 2);
    // A second install replaces the score report and the uptime with the defaults again.
    ShellServices::Install(ShellServices{});
    EXPECT_FALSE(shell.reportScore);
    EXPECT_NE(zuAgent::GetSystemUptime(), 42);
}

// Decorations draw from the engine's shared generator, which --seed sets: the same seed, the
// same numbers, so a replay's screens are the same.
TEST_F(ShellServicesTest, TheDefaultRandomSourceFollowsTheSeed) {
    std::vector<float> draws[2];
    for (std::vector<float>& d : draws) {
        ge2d::RandomHelper::getEngine().seed(7);
        for (int i = 0; i < 50; ++i) d.push_back(ShellServices::Get().uniform());
    }
    EXPECT_EQ(draws[0], draws[1]);
    for (float u : draws[0]) {
        EXPECT_GE(u, 0.0f);
        EXPECT_LT(u, 1.0f);
    }
    EXPECT_NE(draws[0].front(), draws[0].back());
}

TEST_F(ShellServicesTest, TheLayersResetLeavesNoRunNoServiceAndNoRoute) {
    ShellServices& shell = ShellServices::Get();
    zuAgent::SetCurrentGame(reinterpret_cast<zuGame*>(&shell));
    RunOnScreen::Get().pendingAdSlot = 3;
    shell.reportScore = [](int) {};
    ScreenRoutes::Get().openMainMenu = [](bool) {};
    ResetShellLayer();
    EXPECT_EQ(zuAgent::GetCurrentGame(), nullptr);
    EXPECT_EQ(RunOnScreen::Get().pendingAdSlot, 0);
    EXPECT_FALSE(shell.reportScore);
    EXPECT_FALSE(ScreenRoutes::Get().openMainMenu);
    EXPECT_TRUE(shell.uniform && shell.uptime);
}

}  // namespace
