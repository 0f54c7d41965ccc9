// 100 000 random keys through the whole program on a demo working
// directory: no crash, no hang, the screen always whole, the menus over
// an untouched background, F2 leaving the screen as it was.
#include <gtest/gtest.h>

#include "support/random_keys.h"
#include "support/temp_dir.h"

TEST(RandomKeys, AHundredThousandKeysThroughTheWholeProgram) {
    WorkDir dir("raporix-keys", true);
    std::string why;
    ASSERT_TRUE(randomkeys::make_demo_here(10, 2001, &why)) << why;
    const randomkeys::Outcome o = randomkeys::feed_in_child(9, 100000, 10);
    EXPECT_EQ(o.failure, "");
    EXPECT_EQ(o.keys, 100000);
    EXPECT_GE(o.checks, o.keys);
    // The keys got deep: every kind of screen was waited at, reports printed.
    for (int k = 0; k < randomkeys::SEEN_KINDS; ++k)
        EXPECT_GT(o.seen[std::size_t(k)], 0) << randomkeys::seen_name(k);
    EXPECT_GT(o.program_runs, 1);
    EXPECT_GT(randomkeys::printed_files(), 0);
    std::printf("%ld kekunci, %ld semakan, program dimulakan %ld kali, %ld fail cetakan\n", o.keys, o.checks,
                o.program_runs, randomkeys::printed_files());
}
