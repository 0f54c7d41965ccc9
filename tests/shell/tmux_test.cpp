// Drives the real program in tmux at exactly 80 x 25, as a user would.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/landmarks.h"
#include "support/tmux.h"

using tmuxtest::Tmux;

TEST(RealTerminal, BannerStartMenuAndEscEndTheProgram) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    Tmux t;
    t.start("tmux-256color");
    ASSERT_TRUE(t.wait_for(landmark::BANNER));
    EXPECT_EQ(t.at(9, 22, 34), U"\u2551     Penganalisa Keputusan      \u2551");
    EXPECT_EQ(t.at(5, 17, 1), U"\u2588");

    t.keys("x");
    ASSERT_TRUE(t.wait_for(landmark::NEW_SET));
    EXPECT_EQ(t.at(13, 32, 14), U" 3. Tamat     ");

    t.keys("Escape");
    EXPECT_EQ(t.exit_status(), "0");
}

// The movement keys arrive as the same keys whatever the terminal type.
TEST(RealTerminal, MenuKeysUnderEachTerminalType) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    for (const char* term : {"xterm-256color", "tmux-256color", "screen-256color"}) {
        SCOPED_TRACE(term);
        Tmux t;
        t.start(term);
        ASSERT_TRUE(t.wait_for(landmark::BANNER));
        t.keys("x");
        ASSERT_TRUE(t.wait_for(landmark::NEW_SET));
        // End then Home leaves entry 1: Enter opens the new-set dialog, not the end.
        t.keys("End");
        t.keys("Home");
        t.keys("Enter");
        ASSERT_TRUE(t.wait_for(landmark::NEW_NAME));
        t.keys("Escape");  // back from the dialog to the start menu
        ASSERT_TRUE(t.wait_for(landmark::NEW_SET));
        // Down twice reaches "3. Tamat".
        t.keys("Down");
        t.keys("Down");
        t.keys("Enter");
        EXPECT_EQ(t.exit_status(), "0");
    }
}
