// "3. Edit Data" through the real program in tmux at 80 x 25: a grade and
// a count edited, the editor left, the set processed again, and the
// analysis tables read back with python3-dbfread.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/text/text.h"
#include "support/dbf_tools.h"
#include "support/set_tables.h"
#include "support/landmarks.h"
#include "support/tmux.h"
#include "analysis/processing.h"
#include "fileset/datamp.h"
#include "platform/term/screen.h"

namespace fs = std::filesystem;
using namespace settest;

namespace {

using Rows = dbftest::ReadRows;

// The live rows of a table (or those marked deleted) as python3-dbfread
// reads them: field name to value, blanks stripped.
Rows read_rows(const std::string& file, bool deleted = false) {
    Rows rows = dbftest::dbfread_rows(file, deleted);
    for (auto& r : rows)
        for (auto& [name, value] : r) value = trim(value);
    return rows;
}

class RealEditor : public dbftest::InTempDir {};

}  // namespace

// A complete set SPM01 of two candidates, both failing Bahasa Melayu,
// in the current directory with the subject master; no table left open.
void make_complete_set() {
    const WorkingFileSet set = file_set_of("SPM01");
    std::vector<Values> results, candidates;
    for (const char* calon : {"0001", "0002"}) {
        results.push_back({{"No_Pusat", "AB123"}, {"No_Calon", calon}, {"No_Kelas", "5A"},
                           {"NAMA_CAL", std::string("CALON ") + calon}, {"Jantina", "1"},
                           {"Keturunan", "1"}, {"Kehadiran", "H"}, {"MP_1103", "9"},
                           {"Bil_A1", "0"}, {"Bil_G9", "1"}, {"Jum_Lulus", "0"},
                           {"LULUS_SEMU", "2"}, {"Lulus_BM", "2"}, {"Jum_MP", "1"}});
        candidates.push_back({{"No_Pusat", "AB123"}, {"No_Calon", calon}, {"Kehadiran", "H"}});
    }
    OpenSet open;
    open.files = set;
    create_into(open.results, "SPM01.DBF", WORKFAIL, result_layout({"1103"}), results);
    create_into(open.candidates, set.candidate_file, TM_SPM, candidate_layout(), candidates);
    create_into(open.classes, set.class_file, KELAS_NO, class_layout(), {{{"No_Kelas", "5A"}}});
    create_into(open.subjects, set.subject_file, MP_WORKFAIL, subject_layout(),
                {{{"KOD_MP", "1103"}, {"NAMA_MP", "BAHASA MELAYU"}}});
    // Complete: its analysis tables filled, as the first processing leaves them.
    std::string err;
    ASSERT_TRUE(rebuild_analysis(open, &err)) << err;
    ASSERT_TRUE(write_subject_master());
    ASSERT_TRUE(open.close(&err)) << err;
}

// The program in tmux with SPM01 open in "3. Edit Data".
void open_editor(tmuxtest::Tmux& s, bool exec = false) {
    s.start("tmux-256color", exec);
    ASSERT_TRUE(s.into_set_dialog('2', "SPM01"));
    ASSERT_TRUE(s.wait_for(landmark::EDIT_DATA));
    s.keys("3");
    ASSERT_TRUE(s.wait_for(4, "Record 1/2"));
    ASSERT_TRUE(s.wait_for(5, "NO_PUSAT NO_CALON"));
}

// In the directory `here`, a complete set SPM01 opened in the editor,
// the keys sent one by one until the row shows the text (the change then
// on disk), then the program ended by the signal (0: its terminal
// closed, the tmux server gone) and waited for.
void changed_then_ended(const fs::path& here, const std::vector<std::string>& keys, int row,
                        const std::string& shown, int signal) {
    fs::create_directory(here);
    fs::current_path(here);
    make_complete_set();
    tmuxtest::Tmux s(here);
    open_editor(s, true);
    for (const std::string& k : keys) s.keys(k);
    ASSERT_TRUE(s.wait_for(row, shown));
    const pid_t pid = s.pid();
    ASSERT_GT(pid, 1);
    if (signal) ASSERT_EQ(kill(pid, signal), 0);
    else tmuxtest::run(s.tmux + "kill-server");
    for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(kill(pid, 0), 0) << "the program is still running";
}

TEST_F(RealEditor, EditsAGradeAndACountAndTheSetIsProcessedAgain) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    make_complete_set();
    const WorkingFileSet set = file_set_of("SPM01");
    tmuxtest::Tmux s(dir_);
    open_editor(s);

    // Bil_A1 (the twelfth column) of the first candidate becomes 1; Enter
    // moves on to Bil_A2, and fifteen columns on is MP_1103: grade 1.
    s.keys("Right", 11);
    s.keys("1");
    s.keys("Enter");
    ASSERT_TRUE(s.wait_for(5, "BIL_A2"));
    s.keys("Right", 15);
    ASSERT_TRUE(s.wait_for(5, "MP_1103"));
    s.keys("1");
    ASSERT_TRUE(s.wait_for(5, "JUM_MP"));  // typing the grade moved one column right
    s.keys("Escape");
    bool reported = false;
    for (int i = 0; i < 200 && !reported; ++i) {
        for (int r = 10; r <= 18; ++r)
            if (s.row(r).find("Data sudah diproses semula !") != std::string::npos) reported = true;
        if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(reported);
    s.keys("Enter");
    ASSERT_TRUE(s.wait_for(landmark::CLOSE_SET));
    s.keys("5");
    ASSERT_TRUE(s.wait_for(landmark::END));
    s.keys("3");
    for (int i = 0; i < 100 && s.row(13).find("3. Tamat") != std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const auto results_now = read_rows("SPM01.DBF");
    ASSERT_EQ(results_now.size(), 2u);
    EXPECT_EQ(results_now[0].at("BIL_A1"), "1");
    EXPECT_EQ(results_now[0].at("MP_1103"), "1");
    EXPECT_EQ(results_now[1].at("MP_1103"), "9");

    bool found_total = false;
    for (const auto& r : read_rows(set.grade_file)) {
        if (r.at("KOD_MP") != "1103" || r.at("KETURUNAN") != "Jumlah") continue;
        found_total = true;
        EXPECT_EQ(r.at("A1"), "1");
        EXPECT_EQ(r.at("G9"), "1");
    }
    EXPECT_TRUE(found_total);
    std::map<std::string, std::string> a1_rows;
    for (const auto& r : read_rows(set.a1count_file)) a1_rows[r.at("BIL_A")] = r.at("JUMLAH");
    EXPECT_EQ(a1_rows["01(A1)/1MP"], "1");
    EXPECT_EQ(a1_rows["00(A1)/1MP"], "1");
}

// Each change is on disk the moment the editor waits for the next key:
// the program killed there with SIGKILL, python3-dbfread finds it.
TEST_F(RealEditor, EveryChangeSurvivesAKillWhileTheEditorIsOpen) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    struct Case {
        const char* name;
        // Keys after the editor opened, each sent alone, then what the
        // screen shows once the last change was stored and the next key read.
        std::vector<std::string> keys;
        int row;
        std::string shown;
        std::size_t live, deleted;
        std::function<void(const Rows& live, const Rows& deleted)> check;
    };
    const Case cases[] = {
        // The name: Enter, End, typed on, Enter; then Down.
        {"a name", {"Right", "Right", "Right", "Enter", "End", "-l ' BARU'", "Enter", "Down"},
         4, "Record 2/2", 2, 0,
         [](const Rows& live, const Rows&) {
             EXPECT_EQ(live[0].at("NAMA_CAL"), "CALON 0001 BARU");
             EXPECT_EQ(live[1].at("NAMA_CAL"), "CALON 0002");
         }},
        // Down past the last record: a new one, its first two fields typed
        // full; then the help screen.
        {"a new candidate", {"Down", "Down", "-l JA103", "-l 0009", "F2"}, 5, "Bantuan", 3, 0,
         [](const Rows& live, const Rows&) {
             EXPECT_EQ(live[0].at("NO_CALON"), "0001");
             EXPECT_EQ(live[2].at("NO_PUSAT"), "JA103");
             EXPECT_EQ(live[2].at("NO_CALON"), "0009");
         }},
        {"a Del mark", {"Down", "DC"}, 4, "<Deleted>", 1, 1,
         [](const Rows&, const Rows& deleted) { EXPECT_EQ(deleted[0].at("NO_CALON"), "0002"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        changed_then_ended(fs::path(dir_) / (std::string("k") + std::to_string(&c - cases)), c.keys,
                           c.row, c.shown, SIGKILL);
        const std::string file = fileio::resolve("SPM01.DBF");
        EXPECT_EQ(dbftest::header_count(file), c.live + c.deleted);
        const Rows live = read_rows(file), deleted = read_rows(file, true);
        ASSERT_EQ(live.size(), c.live);
        ASSERT_EQ(deleted.size(), c.deleted);
        c.check(live, deleted);
        fs::current_path(dir_);
    }
}

namespace {

// "Data sudah diproses semula !" answered, then from the main menu the
// set closed and the program ended.
void processed_then_leave(tmuxtest::Tmux& s) {
    ASSERT_TRUE(s.wait_for_in(10, 18, "Data sudah diproses semula !"));
    s.keys("Enter");
    ASSERT_TRUE(s.wait_for(landmark::CLOSE_SET));
    s.keys("5");
    ASSERT_TRUE(s.wait_for(landmark::END));
    s.keys("3");
    EXPECT_EQ(s.exit_status(), "0");
}

// The set opened again from the start menu: the processing run that the
// editor session was cut short of comes first, then the main menu; the
// program left from there.
void open_again_and_leave(tmuxtest::Tmux& s) {
    s.start();
    ASSERT_TRUE(s.into_set_dialog('2', "SPM01"));
    processed_then_leave(s);
}

// Right n times (cell by cell), then the key.
std::vector<std::string> rights_then(int n, const std::string& key) {
    std::vector<std::string> keys(std::size_t(n), "Right");
    keys.push_back(key);
    return keys;
}

// The total row of subject 1103 in the subject grade table.
std::map<std::string, std::string> bm_total(const WorkingFileSet& set) {
    for (const auto& r : read_rows(set.grade_file))
        if (r.at("KOD_MP") == "1103" && r.at("KETURUNAN") == "Jumlah") return r;
    ADD_FAILURE() << "no total row of 1103";
    return {};
}

}  // namespace

// An editor session cut short after a change, however it ends: the set
// opened again is processed first, so its analyses count what the result
// table holds, and a record marked deleted is gone.
TEST_F(RealEditor, ASessionCutShortIsFinishedWhenTheSetIsOpenedAgain) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    struct Ending {
        const char* name;
        int signal;  // 0: the terminal closed (the tmux server ends)
    };
    const Ending endings[] = {{"SIGKILL", SIGKILL}, {"SIGHUP", SIGHUP},   {"SIGTERM", SIGTERM},
                              {"SIGINT", SIGINT},   {"SIGQUIT", SIGQUIT}, {"terminal closed", 0}};
    struct Change {
        const char* name;
        std::vector<std::string> keys;  // after the editor opened
        int row;
        std::string shown;  // once the change is on disk
    };
    const Change changes[] = {
        // MP_1103 of the first candidate becomes 1 (1A): the cursor moves on.
        {"a grade", rights_then(27, "1"), 5, "JUM_MP"},
        {"a Del mark", {"Down", "DC"}, 4, "<Deleted>"},
    };
    const WorkingFileSet set = file_set_of("SPM01");
    int n = 0;
    for (const Change& c : changes)
        for (const Ending& e : endings) {
            SCOPED_TRACE(std::string(c.name) + ", " + e.name);
            const fs::path here = fs::path(dir_) / ("s" + std::to_string(n++));
            changed_then_ended(here, c.keys, c.row, c.shown, e.signal);
            {
                tmuxtest::Tmux s(here);
                open_again_and_leave(s);
            }
            const Rows live = read_rows("SPM01.DBF"), deleted = read_rows("SPM01.DBF", true);
            EXPECT_TRUE(deleted.empty());
            const auto total = bm_total(set);
            if (std::string(c.name) == "a grade") {
                ASSERT_EQ(live.size(), 2u);
                EXPECT_EQ(live[0].at("MP_1103"), "1");
                EXPECT_EQ(total.at("A1"), "1");
                EXPECT_EQ(total.at("G9"), "1");
            } else {
                ASSERT_EQ(live.size(), 1u);
                EXPECT_EQ(total.at("DAFTAR"), "1");
                EXPECT_EQ(total.at("G9"), "1");
            }
            for (const auto& entry : fs::directory_iterator("."))
                EXPECT_FALSE(entry.path().extension() == ".BASI") << entry.path();
            fs::current_path(dir_);
        }
}

// A result table kept private stays so: leaving the editor without a
// change writes nothing at all, and the pack that removes a record gives
// the new file the old one's permissions.
TEST_F(RealEditor, TheResultTableKeepsItsPermissionsAndAnUnchangedOneIsNotWritten) {
    if (!tmuxtest::available()) GTEST_SKIP() << "tmux missing";
    make_complete_set();
    fs::permissions("SPM01.DBF", fs::perms::owner_read | fs::perms::owner_write);
    struct stat before{};
    ASSERT_EQ(stat("SPM01.DBF", &before), 0);
    const std::string bytes = dbftest::read_file("SPM01.DBF");
    auto leave = [](tmuxtest::Tmux& s) {
        s.keys("Escape");
        ASSERT_TRUE(s.wait_for(landmark::CLOSE_SET));
        s.keys("5");
        ASSERT_TRUE(s.wait_for(landmark::END));
        s.keys("3");
        EXPECT_EQ(s.exit_status(), "0");
    };
    {
        tmuxtest::Tmux s(dir_);
        open_editor(s);
        s.keys("Down");
        ASSERT_TRUE(s.wait_for(4, "Record 2/2"));
        leave(s);
    }
    struct stat after{};
    ASSERT_EQ(stat("SPM01.DBF", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(dbftest::read_file("SPM01.DBF"), bytes);
    {
        tmuxtest::Tmux s(dir_);
        open_editor(s);
        s.keys("Down");
        s.keys("DC");
        ASSERT_TRUE(s.wait_for(4, "<Deleted>"));
        s.keys("Escape");
        processed_then_leave(s);
    }
    ASSERT_EQ(stat("SPM01.DBF", &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // packed: a new file
    EXPECT_EQ(after.st_mode & 07777, 0600u);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(read_rows("SPM01.DBF").size(), 1u);
}
