// The main menu's operations when memory runs out, at each allocation in
// turn: the program goes on with its menu, every table of the set is as
// it was or as the operation completes it (once the next opening has
// ended what the journal or the stale mark says is left), and nothing
// written aside outlives the operation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>
#include <tuple>
#include <vector>

#include "analysis/processing.h"
#include "entry/browse.h"
#include "export/eksport.h"
#include "export/templat.h"
#include "fileset/set_state.h"
#include "fileset/tables.h"
#include "platform/term/keys.h"
#include "shell/shell.h"
#include "support/dbf_tools.h"
#include "support/headless.h"
#include "support/set_tables.h"
#include "summary/ringkasan.h"

#include "../summary/summary_sets.h"

namespace {

// While armed, allocations are counted and the one numbered fail_at
// fails (once: those after it succeed, as when memory comes free again).
std::atomic<bool> armed{false};
std::atomic<long> counted{0}, fail_at{0};

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Every plain form, so that each delete meets the new it belongs to.
void* operator new(std::size_t n) {
    if (armed.load(std::memory_order_relaxed) && ++counted == fail_at.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace settest;
namespace fs = std::filesystem;

namespace {

// Runs the main menu on the keys with its k-th allocation failing (0:
// none); the allocations it made.
long menu_failing_at(long k, OpenSet& set, const std::vector<int>& keys, HeadlessTerminal& term) {
    counted = 0;
    fail_at = k;
    Settings settings;
    run_keys(term, keys, [&] {
        armed = true;
        MENU(set, settings);
        armed = false;
    });
    armed = false;
    return counted;
}

class OutOfMemory : public dbftest::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        reset_screen();
        set_ = file_set_of("SPM01");
    }
    // Three candidates of class 5A, the analysis tables built for them;
    // then, when `moved`, the first moved to class 5B, so that a
    // processing run changes every analysis table.
    void make_set(bool moved = true) {
        open_.close();
        for (const auto& e : fs::directory_iterator(".")) fs::remove_all(e.path());
        std::vector<Values> rows;
        for (const char* calon : {"0001", "0002", "0003"})
            rows.push_back({{"No_Pusat", "AB123"}, {"No_Calon", calon}, {"No_Kelas", "5A"},
                            {"NAMA_CAL", std::string("CALON ") + calon}, {"Jantina", "1"},
                            {"Keturunan", "1"}, {"Kehadiran", "H"}, {"MP_1103", "1"},
                            {"Bil_A1", "1"}, {"Jum_A", "1"}, {"Jum_MP", "1"}, {"Jum_Lulus", "1"},
                            {"LULUS_SEMU", "1"}, {"Lulus_BM", "1"}});
        create_into(open_.results, "SPM01.DBF", WORKFAIL, result_layout({"1103"}), rows);
        create_into(open_.classes, set_.class_file, KELAS_NO, class_layout(), {{{"No_Kelas", "5A"}}});
        create_into(open_.subjects, set_.subject_file, MP_WORKFAIL, subject_layout(),
                    {{{"KOD_MP", "1103"}, {"NAMA_MP", "BAHASA MELAYU"}}});
        ASSERT_TRUE(BINA_PANGK(set_.passcount_file));
        ASSERT_TRUE(BINA_GRED(set_.grade_file));
        ASSERT_TRUE(BINA_AGREG(set_.a1count_file));
        std::string err;
        for (const auto& [file, alias, held] : std::vector<std::tuple<std::string, const char*, OpenTable*>>{
                 {set_.passcount_file, PangkatFAIL, &open_.pass_counts},
                 {set_.a1count_file, AgregatFAIL, &open_.a1_counts},
                 {set_.grade_file, GredFAIL, &open_.grades}})
            ASSERT_TRUE(db_open(file, alias, held, &err)) << err;
        open_.files = set_;
        ASSERT_TRUE(rebuild_analysis(open_, &err)) << err;
        if (!moved) return;
        open_.results->go_top();
        open_.results->put("No_Kelas", "5B");
        ASSERT_TRUE(open_.results->commit());
    }
    std::map<std::string, std::string> analysis_files() const {
        std::map<std::string, std::string> out;
        for (const std::string& f : {set_.class_file, set_.passcount_file, set_.a1count_file, set_.grade_file}) {
            std::string bytes = dbftest::read_file(f);
            for (int i = 1; i <= 3 && i < int(bytes.size()); ++i) bytes[std::size_t(i)] = 0;  // the date
            out[f] = bytes;
        }
        return out;
    }
    // What the next opening of the set does with what is left.
    void open_again() {
        std::string err;
        open_.close();
        ASSERT_TRUE(finish_swap_together(set_, &err)) << err;
        if (!analyses_stale(set_)) return;
        open_ = open_existing(set_);
        HeadlessTerminal term;
        run_keys(term, {K_ENTER}, [&] { finish_edit_session(open_); });
        EXPECT_FALSE(analyses_stale(set_));
    }
    // Nothing written aside is left, and no journal without its asides.
    void nothing_aside() const {
        for (const auto& e : fs::directory_iterator(".")) {
            const std::string name = e.path().filename();
            EXPECT_FALSE(name.starts_with(".~")) << name;
            EXPECT_FALSE(name.ends_with(".PROSES")) << name;
            EXPECT_FALSE(name.ends_with(".TUKAR")) << name;
        }
    }
    WorkingFileSet set_;
    OpenSet open_;  // the set's tables, made by make_set
};

// Where a run fails the next allocation may be one a clean run never
// reaches: every one is tried up to the clean run's count.
constexpr long MOST_TRIED = 20000;

TEST_F(OutOfMemory, TheProcessingRunLeavesTheAnalysesOldOrNewAndTheMenuGoesOn) {
    make_set();
    const auto old_files = analysis_files();
    HeadlessTerminal once;
    const long clean = menu_failing_at(0, open_, {'4', K_ENTER, K_ESC}, once);
    const auto new_files = analysis_files();
    ASSERT_NE(old_files, new_files);
    ASSERT_LT(clean, MOST_TRIED);
    for (long k = 1; k <= clean; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        make_set();
        HeadlessTerminal term;
        // No exception comes out of the menu: it goes on.
        menu_failing_at(k, open_, {'4', K_ENTER, K_ENTER, K_ESC, K_ESC}, term);
        open_again();
        const auto now = analysis_files();
        EXPECT_TRUE(now == old_files || now == new_files);  // (not printed: whole tables)
        nothing_aside();
        if (HasFailure()) break;
    }
}

TEST_F(OutOfMemory, TheEditorsPackLeavesTheResultTableWholeAndTheAnalysesRight) {
    // "3. Edit Data", the second record marked deleted, Esc: the pack and
    // the processing run.
    make_set(false);
    const std::vector<int> keys = {'3', K_DOWN, K_DEL, K_ESC, K_ENTER, K_ENTER, K_ESC, K_ESC};
    HeadlessTerminal once;
    const long clean = menu_failing_at(0, open_, keys, once);
    const std::string result_packed = dbftest::read_file("SPM01.DBF");
    const auto packed_analyses = analysis_files();
    ASSERT_EQ(dbftest::dbfread("SPM01.DBF").live.size(), 2u);
    ASSERT_LT(clean, MOST_TRIED);
    for (long k = 1; k <= clean; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        make_set(false);
        const auto old_analyses = analysis_files();
        HeadlessTerminal term;
        menu_failing_at(k, open_, keys, term);
        open_again();
        const dbftest::ReadTable r = dbftest::dbfread("SPM01.DBF");
        const std::size_t live = r.live.size();
        // Never packed and never marked, or packed with its analyses.
        if (live == 3) {
            EXPECT_TRUE(r.deleted.empty());
            EXPECT_TRUE(analysis_files() == old_analyses);
        } else {
            EXPECT_EQ(live, 2u);
            EXPECT_EQ(dbftest::read_file("SPM01.DBF").substr(32), result_packed.substr(32));
            EXPECT_TRUE(analysis_files() == packed_analyses);
        }
        nothing_aside();
        if (HasFailure()) break;
    }
}

// Whether a table holds the file open: an open of it cannot take the
// exclusive lock.
bool held(const std::string& file) {
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = fileio::lock_exclusive(fd);
    close(fd);
    return !free;
}

// The tables of the directory but LAIN.DBF, the one the test holds.
std::vector<std::string> tables_but_own() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator("."))
        if (upper(e.path().extension().string()) == ".DBF" && e.path().filename() != "LAIN.DBF")
            out.push_back(e.path().filename());
    EXPECT_FALSE(out.empty());
    return out;
}

// The subcommands run in a process that has a table of its own open:
// whatever allocation fails, they close the tables they opened and only
// those: the test's own table still holds its file, no other file is held
// (their messages and outputs go to /dev/null). One that fails
// outside their reading leaves the subcommand for main's fatal path.
TEST_F(OutOfMemory, TheSubcommandsCloseTheirOwnTablesAndNoOther) {
    summarytest::make_set(summarytest::crafted("SPM02"));
    const std::vector<std::vector<std::string>> commands = {
        {"ringkasan", "--tsv", "SPM02"}, {"eksport", "--csv", "SPM02"}, {"eksport", "SPM02"}, {"templat", "T"}};
    fs::create_directory("T");
    std::string err;
    ASSERT_TRUE(db_create("LAIN.DBF", class_layout(), &err)) << err;
    OpenTable own;
    ASSERT_TRUE(db_open("LAIN.DBF", "LAIN", &own, &err)) << err;
    ASSERT_TRUE(held("LAIN.DBF"));
    auto run = [&](const std::vector<std::string>& c, long k) {
        fs::remove_all("SPM02-csv");
        fs::remove("SPM02.xlsx");
        fs::remove("T/CALON.xlsx");
        const std::vector<std::string> args(c.begin() + 1, c.end());
        std::fflush(stdout);
        const int out = dup(1), errs = dup(2), null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        counted = 0;
        fail_at = k;
        armed = true;
        int status = 1;
        try {
            status = c[0] == "ringkasan" ? ringkasan_main(args)
                     : c[0] == "eksport" ? eksport_main(args)
                                         : templat_main(args);
        } catch (const std::bad_alloc&) {  // outside the reading: main's fatal path
        }
        armed = false;
        std::fflush(stdout);
        dup2(out, 1);
        dup2(errs, 2);
        for (int fd : {out, errs, null}) close(fd);
        return std::pair{status, counted.load()};
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c[0] + " " + c[1]);
        const auto [clean_status, clean] = run(c, 0);
        ASSERT_EQ(clean_status, 0);
        ASSERT_LT(clean, MOST_TRIED);
        for (long k = 1; k <= clean; ++k) {
            SCOPED_TRACE("allocation " + std::to_string(k));
            const int status = run(c, k).first;
            EXPECT_TRUE(status == 0 || status == 1) << status;
            EXPECT_TRUE(held("LAIN.DBF"));
            for (const std::string& file : tables_but_own()) EXPECT_FALSE(held(file)) << file;
            if (HasFailure()) return;
        }
    }
}

}  // namespace
