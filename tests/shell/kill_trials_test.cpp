// A short run of the kill trials (tools/kill_trials runs them at length):
// editor sessions killed at a chosen file operation, plain and with a
// cut of the power, and eksport and ringkasan runs killed mid-way.
#include <gtest/gtest.h>

#include "support/kill_trials.h"

TEST(KillTrials, EditorSessionsAndSubcommandsKilledLeaveNothingStaleOrBehind) {
    for (bool power_cut : {false, true}) {
        SCOPED_TRACE(power_cut ? "power cut" : "kill");
        killtrial::Config c;
        c.seed = power_cut ? 7 : 3;
        c.editor_trials = 12;
        c.subcommand_trials = power_cut ? 0 : 8;
        c.power_cut = power_cut;
        const killtrial::Summary s = killtrial::run_trials(c);
        for (const std::string& f : s.failures) ADD_FAILURE() << f;
        EXPECT_GT(s.killed, 0);
        EXPECT_GT(s.reprocessed, 0);
        EXPECT_EQ(s.analyses_checked, c.editor_trials);
        EXPECT_EQ(s.outputs_checked, c.subcommand_trials);
    }
}
