// Grade entry, the editor's pack and the processing run when the disk
// refuses a write: an alert in Malay, the tables' files as before the
// refused step, and the next screen: the same candidate's form, or the
// main menu.
#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "support/dbf_tools.h"
#include "support/headless.h"
#include "support/set_tables.h"
#include "entry/editor.h"
#include "entry/open_set_tools.h"
#include "entry/entry.h"
#include "fileset/tables.h"
#include "platform/term/keys.h"
#include "shell/shell.h"

using namespace settest;

namespace {

// The alert box on the screen (its double frame in bright white on red):
// the text inside it as one line, nothing when there is none.
std::optional<std::string> alert(const Screen& s) {
    const Attr frame = make_attr(15, 4);
    for (int top = 0; top < SCREEN_ROWS; ++top)
        for (int left = 0; left < SCREEN_COLS; ++left) {
            if (char_at(s, top, left) != 201 || attr_at(s, top, left) != frame) continue;
            int right = left + 1, bottom = top + 1;
            while (right < SCREEN_COLS - 1 && char_at(s, top, right) != 187) ++right;
            while (bottom < SCREEN_ROWS - 1 && char_at(s, bottom, left) != 200) ++bottom;
            std::string out;
            for (int r = top + 1; r < bottom; ++r) {
                const std::string line = trim(text_at(s, r, left + 1, right - left - 1));
                if (!line.empty()) out += (out.empty() ? "" : " ") + line;
            }
            return out;
        }
    return std::nullopt;
}

// A failure for the n-th operation on one file (1-based), from now on.
class FailNth {
public:
    FailNth(std::string file, int n, int error) : file_(std::move(file)), n_(n), error_(error) {}
    void install() {
        *seen_ = 0;
        fileio::set_fault_hook([file = file_, n = n_, error = error_, seen = seen_](
                                   fileio::Op, const std::string& path) {
            if (path != file && !path.ends_with("/" + file)) return 0;
            return ++*seen == n ? error : 0;
        });
    }
    bool hit() const { return *seen_ >= n_; }

private:
    std::string file_;
    int n_, error_;
    std::shared_ptr<int> seen_ = std::make_shared<int>(0);
};

struct Fault {
    int error;
    const char* why;
};
const Fault FAULTS[] = {{ENOSPC, "cakera penuh"}, {EIO, "ralat cakera"}};

std::vector<int> text(const std::string& s) { return std::vector<int>(s.begin(), s.end()); }

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The subject master and the candidate table, held as an open set holds
// them.
class EntryFault : public dbftest::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        reset_screen();
        create_into(set_.master, "DATAMP.DBF", MP_TM_SPM, subject_layout(),
                    {{{"KOD_MP", "1103"}, {"NAMA_MP", "BAHASA MELAYU"}},
                     {{"KOD_MP", "1449"}, {"NAMA_MP", "MATEMATIK"}}});
        const std::vector<Values> candidates = {
            {{"NAMA_CAL", "ALI"}, {"No_Pusat", "AB123"}, {"No_Calon", "0001"},
             {"M_Pel_1", "1103"}, {"M_Pel_2", "1449"}, {"Jum_MP", "2"}},
            {{"NAMA_CAL", "SITI"}, {"No_Pusat", "AB123"}, {"No_Calon", "0002"},
             {"M_Pel_1", "1103"}, {"Jum_MP", "1"}},
        };
        create_into(set_.candidates, "TMSET.DBF", TM_SPM, candidate_layout(), candidates);
        unkeyed_ = dbftest::read_file("TMSET.DBF");
    }
    void TearDown() override {
        set_.close();
        InTempDir::TearDown();
    }
    // Both candidates unkeyed again, the tables open.
    void restart() {
        set_.close();
        dbftest::write_file("TMSET.DBF", unkeyed_);
        ASSERT_TRUE(db_open("TMSET.DBF", TM_SPM, &set_.candidates));
        ASSERT_TRUE(db_open("DATAMP.DBF", MP_TM_SPM, &set_.master));
    }
    OpenSet set_;
    std::string unkeyed_;
};

}  // namespace

TEST_F(EntryFault, ARefusedSaveSaysWhyKeepsTheFileAndShowsTheSameCandidateAgain) {
    for (const Fault& f : FAULTS) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(f.why) + ", operation " + std::to_string(n));
            restart();
            const std::string before = dbftest::read_file("TMSET.DBF");
            FailNth fail{"TMSET.DBF", n, f.error};
            fail.install();
            HeadlessTerminal term;
            // ALI: H, grades 1 and 2, not edited again: the save.
            const auto keyed = run_keys(term, text("H12T"), [&] { return PROSESDATA(set_, EntryStart::First); });
            fileio::set_fault_hook({});
            EXPECT_FALSE(keyed);
            if (!fail.hit()) {  // a save has fewer operations: each has failed once
                EXPECT_GT(n, 2);
                break;
            }
            const std::string shown = alert(term.final_screen()).value_or("(no alert)");
            EXPECT_EQ(shown.rfind("Data calon ini tidak dapat disimpan. Fail ", 0), 0u) << shown;
            EXPECT_NE(shown.find("TMSET.DBF tidak dapat"), std::string::npos) << shown;
            EXPECT_NE(shown.find(f.why), std::string::npos) << shown;
            EXPECT_EQ(dbftest::read_file("TMSET.DBF"), before);
            set_.candidates->go_top();
            EXPECT_EQ(set_.candidates->get("Kehadiran"), " ");  // the store as the file has it

            // OK: ALI's form again, keyed again, then SITI's form.
            fail.install();
            HeadlessTerminal again;
            EXPECT_FALSE(run_keys(again, text("H12T") + std::vector<int>{K_ENTER} + text("H12T"),
                                  [&] { return PROSESDATA(set_, EntryStart::First); }));
            fileio::set_fault_hook({});
            EXPECT_TRUE(shows(again.final_screen(), 3, 15, "SITI", make_attr(14, 1)));
            EXPECT_EQ(again.final_screen().row, 8);
            set_.close();
            OpenTable saved;
            ASSERT_TRUE(db_open("TMSET.DBF", TM_SPM, &saved));
            EXPECT_EQ(saved->get("Kehadiran") + saved->get("G_PEL_1") + saved->get("G_PEL_2"), "H12");
        }
    }
}

namespace {

// The set as the main menu has it open, three candidates in the result
// table and the analysis tables empty.
class MainMenuFault : public dbftest::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        reset_screen();
        set_ = file_set_of("SPM01");
    }
    void TearDown() override {
        open_.close();
        InTempDir::TearDown();
    }
    void make_set() {
        open_.close();
        std::vector<Values> rows;
        for (const char* calon : {"0001", "0002", "0003"})
            rows.push_back({{"No_Pusat", "AB123"}, {"No_Calon", calon}, {"No_Kelas", "5A"},
                            {"NAMA_CAL", std::string("CALON ") + calon}, {"Jantina", "1"},
                            {"Keturunan", "1"}, {"Kehadiran", "H"}, {"MP_1103", "1"},
                            {"Jum_MP", "1"}, {"Jum_Lulus", "1"}, {"LULUS_SEMU", "1"},
                            {"Lulus_BM", "1"}});
        create_into(open_.results, "SPM01.DBF", WORKFAIL, result_layout({"1103"}), rows);
        create_into(open_.classes, set_.class_file, KELAS_NO, class_layout(), {{{"No_Kelas", "5A"}}});
        create_into(open_.subjects, set_.subject_file, MP_WORKFAIL, subject_layout(),
                    {{{"KOD_MP", "1103"}, {"NAMA_MP", "BAHASA MELAYU"}}});
        open_.files = set_;
        opentest::create_open_analysis_tables(open_);
    }
    WorkingFileSet set_;
    OpenSet open_;        // the set as the main menu holds it
    Settings settings_;   // as the shell hands them to the print menu
};

}  // namespace

TEST_F(MainMenuFault, ARefusedPackSaysWhyKeepsTheTableAndTheMainMenuComesBack) {
    // "3. Edit Data", the second record marked deleted (the mark goes to
    // the disk at once), Esc: the pack.
    const std::vector<int> edit = {'3', K_DOWN, K_DEL, K_ESC};
    make_set();
    int marking = 0;  // the operations on the result table before the pack
    fileio::set_fault_hook([&](fileio::Op, const std::string& path) {
        if (path == "SPM01.DBF" || path.ends_with("/SPM01.DBF")) ++marking;
        return 0;
    });
    HeadlessTerminal marked;
    EXPECT_FALSE(run_keys(marked, {'3', K_DOWN, K_DEL}, [&] { MENU(open_, settings_); }));
    fileio::set_fault_hook({});
    ASSERT_GT(marking, 0);
    for (const Fault& f : FAULTS) {
        for (int n = marking + 1;; ++n) {
            SCOPED_TRACE(std::string(f.why) + ", operation " + std::to_string(n));
            make_set();
            const std::string before = dbftest::read_file("SPM01.DBF");
            FailNth fail{"SPM01.DBF", n, f.error};
            fail.install();
            HeadlessTerminal term;
            EXPECT_FALSE(run_keys(term, edit, [&] { MENU(open_, settings_); }));
            fileio::set_fault_hook({});
            if (!fail.hit()) {
                EXPECT_GT(n, marking + 2);
                break;
            }
            const std::string shown = alert(term.final_screen()).value_or("(no alert)");
            EXPECT_NE(shown.find("SPM01.DBF tidak dapat"), std::string::npos) << shown;
            EXPECT_NE(shown.find(f.why), std::string::npos) << shown;
            EXPECT_EQ(dbftest::dbfread("SPM01.DBF").deleted.size(), 1u);  // as marked, not packed
            EXPECT_EQ(open_.results->reccount(), 3);

            // OK brings the main menu back; the set is still whole.
            open_.results->go_to(2);
            open_.results->recall();
            HeadlessTerminal menu;
            fail.install();
            EXPECT_FALSE(run_keys(menu, edit + std::vector<int>{K_ENTER}, [&] { MENU(open_, settings_); }));
            fileio::set_fault_hook({});
            EXPECT_FALSE(alert(menu.final_screen()));
            EXPECT_EQ(text_at(menu.final_screen(), 9, 31, 20), "  1. Analisis Data  ");
            open_.results->go_to(2);
            open_.results->recall();
            ASSERT_TRUE(open_.results->commit());
            EXPECT_EQ(dbftest::read_file("SPM01.DBF"), before);
        }
    }
    // With the disk taking writes, the same keys pack the table, and the
    // set is processed again without the candidate: OK, the main menu.
    make_set();
    HeadlessTerminal term;
    term.record_frames();
    EXPECT_FALSE(run_keys(term, edit + std::vector<int>{K_ENTER}, [&] { MENU(open_, settings_); }));
    std::string shown;
    for (const Screen& frame : term.frames())
        if (auto a = alert(frame)) shown = *a;
    EXPECT_NE(shown.find("Data sudah diproses semula !"), std::string::npos) << shown;
    EXPECT_EQ(text_at(term.final_screen(), 9, 31, 20), "  1. Analisis Data  ");
    EXPECT_EQ(opentest::column_of(open_.results.get(), "No_Calon"),
              (std::vector<std::string>{"0001", "0003"}));
}

TEST_F(MainMenuFault, ARefusedChangeInTheEditorSaysWhyAndTheTableStaysAsItsFile) {
    struct Case {
        const char* name;
        std::vector<int> keys;  // from the main menu to the refused store
    };
    const Case cases[] = {
        {"a name", {'3', K_RIGHT, K_RIGHT, K_RIGHT, 'Q', K_ENTER}},
        {"a new candidate", {'3', K_CTRL_PGDN, K_DOWN, 'Q', K_ENTER}},
        {"a Del mark", {'3', K_DOWN, K_DEL}},
    };
    for (const Case& c : cases) {
        for (const Fault& f : FAULTS) {
            for (int n = 1;; ++n) {
                SCOPED_TRACE(std::string(c.name) + ", " + f.why + ", operation " + std::to_string(n));
                make_set();
                const std::string before = dbftest::read_file("SPM01.DBF");
                FailNth fail{"SPM01.DBF", n, f.error};
                fail.install();
                HeadlessTerminal term;
                EXPECT_FALSE(run_keys(term, c.keys, [&] { MENU(open_, settings_); }));
                fileio::set_fault_hook({});
                if (!fail.hit()) {
                    EXPECT_GT(n, 2);
                    break;
                }
                const std::string shown = alert(term.final_screen()).value_or("(no alert)");
                EXPECT_EQ(shown.rfind("Perubahan ini tidak dapat disimpan. Fail ", 0), 0u) << shown;
                EXPECT_NE(shown.find("SPM01.DBF tidak dapat"), std::string::npos) << shown;
                EXPECT_NE(shown.find(f.why), std::string::npos) << shown;
                EXPECT_EQ(dbftest::read_file("SPM01.DBF"), before);

                // OK: the editor shows the table as its file has it, with
                // nothing changed to process.
                make_set();
                fail.install();
                HeadlessTerminal again;
                EXPECT_FALSE(run_keys(again, c.keys + std::vector<int>{K_ENTER}, [&] { MENU(open_, settings_); }));
                fileio::set_fault_hook({});
                const Screen& s = again.final_screen();
                EXPECT_FALSE(alert(s));
                EXPECT_EQ(text_at(s, 7, 29, 10), "CALON 0001");
                EXPECT_EQ(text_at(s, 10, 2, 8), repeat(' ', 8));  // no fourth candidate
                EXPECT_EQ(text_at(s, 4, 37, 9), repeat(' ', 9));  // not marked
                EXPECT_EQ(dbftest::read_file("SPM01.DBF"), before);
                EXPECT_EQ(open_.results->reccount(), 3);
                EXPECT_FALSE(DATABARU());
            }
        }
    }
}

TEST_F(MainMenuFault, ARefusedProcessingRunKeepsEveryTableAndTheMainMenuComesBack) {
    make_set();
    const WorkingFileSet& s = set_;
    const std::vector<std::string> files = {"SPM01.DBF",       s.class_file,      s.subject_file,
                                            s.passcount_file,  s.grade_file,      s.a1count_file};
    std::vector<std::string> before;
    for (const std::string& f : files) before.push_back(dbftest::read_file(f));
    // the first write of the first analysis table the run puts in place
    // (its first operation makes the new file aside)
    FailNth fail{s.passcount_file + ".PROSES", 2, ENOSPC};
    fail.install();
    HeadlessTerminal term;
    term.record_frames();
    // "4. Proses Semula", then OK.
    EXPECT_FALSE(run_keys(term, {'4', K_ENTER}, [&] { MENU(open_, settings_); }));
    fileio::set_fault_hook({});
    std::string shown;
    for (const Screen& frame : term.frames())
        if (auto a = alert(frame)) shown = *a;
    EXPECT_NE(shown.find(s.passcount_file + " tidak dapat ditulis: cakera penuh."), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("Data sudah diproses semula !"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Tiada jadual yang diubah."), std::string::npos) << shown;
    EXPECT_FALSE(alert(term.final_screen()));
    EXPECT_EQ(text_at(term.final_screen(), 9, 31, 20), "  1. Analisis Data  ");
    for (std::size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(dbftest::read_file(files[i]), before[i]) << files[i];
    for (const OpenTable* t : {&open_.pass_counts, &open_.grades, &open_.a1_counts, &open_.classes})
        EXPECT_TRUE(*t);
}
