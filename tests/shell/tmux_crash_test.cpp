// The real program in tmux at 80 x 25: a new set made from two sample
// centres, candidates keyed by send-keys, the program killed with SIGKILL
// after some saves. Opened again, the entry resumes after the last saved
// candidate, and python3-dbfread reads every table of the set.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text.h"
#include "support/dbf_tools.h"
#include "support/crash_trials.h"
#include "support/landmarks.h"
#include "support/tmux.h"
#include "support/sample_board.h"

namespace {

// Waits for the form of a candidate other than `previous`.
std::string next_form(tmuxtest::Tmux& t, const std::string& previous) {
    for (int i = 0; i < 200; ++i) {
        const std::string c = t.form_candidate();
        if (!c.empty() && c != previous && t.row(8).find("Kehadiran:") != std::string::npos) return c;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "no form of a new candidate; row 5 shows \"" << t.row(5) << "\"";
    return {};
}

class RealCrash : public dbftest::InTempDir {};

}  // namespace

TEST_F(RealCrash, KilledAfterSomeSavesTheSetResumesAfterTheLastSavedCandidate) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    ASSERT_TRUE(write_sample_board(".", 2, 6, 77));
    constexpr int SAVES = 5;
    std::map<std::string, std::string> keyed;  // candidate to attendance and grades
    std::vector<std::string> order;
    {
        tmuxtest::Tmux t(dir_);
        t.start("tmux-256color", true);
        ASSERT_TRUE(t.new_set("SPM01", false, {"PUSAT1/", "PUSAT2/"}));
        std::string candidate;
        for (int i = 0; i <= SAVES; ++i) {
            candidate = next_form(t, candidate);
            ASSERT_FALSE(candidate.empty());
            order.push_back(candidate);
            if (i == SAVES) break;  // the form after the last save: that save is on disk
            const int n = t.subjects_on_form();
            std::string grades;
            for (int g = 0; g < n; ++g) grades += "123456789T"[(i * 3 + g) % 10];
            t.text("H" + grades);
            ASSERT_TRUE(t.wait_for(landmark::EDIT_QUESTION));
            t.text("T");
            keyed[candidate] = "H " + (grades.empty() ? std::string("-") : grades);
        }
        const pid_t pid = t.pid();
        ASSERT_GT(pid, 1);
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // Every table of the set reads in python3-dbfread; the saved
    // candidates are in the candidate table with their grades, the one on
    // screen at the kill is not keyed.
    const std::vector<std::string> files = crashtrial::set_files("SPM01");
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const dbftest::ReadTable r = dbftest::dbfread(fileio::resolve(f));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.live.size() + r.deleted.size(), dbftest::header_count(fileio::resolve(f)));
    }
    EXPECT_EQ(dbftest::dbfread(fileio::resolve(files[1])).live.size(), 12u);  // the candidate table
    for (const std::string& p : crashtrial::check_saves("SPM01", keyed)) ADD_FAILURE() << p;
    for (const auto& r : crashtrial::read_table(files[1]).rows)
        EXPECT_EQ(trim(r.at("KEHADIRAN")).empty(), keyed.count(crashtrial::key_of(r)) == 0)
            << crashtrial::key_of(r);

    // Opened again: the entry resumes at the candidate after the last saved one.
    {
        tmuxtest::Tmux t(dir_);
        t.start();
        ASSERT_TRUE(t.into_set_dialog('2', "SPM01"));
        ASSERT_TRUE(t.wait_for_in(10, 18, "Fail data belum lengkap."));
        t.keys("Enter");
        EXPECT_EQ(next_form(t, ""), order[SAVES]);
        t.keys("Escape");
        ASSERT_TRUE(t.wait_for_in(10, 18, "Hendak berhenti input data ?"));
        t.keys("Enter");
        ASSERT_TRUE(t.wait_for(landmark::END));
        t.keys("3");
        EXPECT_EQ(t.exit_status(), "0");
    }
    for (const std::string& f : files) EXPECT_TRUE(dbftest::dbfread(fileio::resolve(f)).ok) << f;
    for (const std::string& p : crashtrial::check_saves("SPM01", keyed)) ADD_FAILURE() << p;
}
