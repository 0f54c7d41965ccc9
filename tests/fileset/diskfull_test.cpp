// The import when the disk refuses a write: every operation of a centre's
// import failed in turn, the candidate table as it was before the centre,
// and the centre imported once when it is tried again.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "analysis/processing.h"
#include "platform/text/text.h"
#include "support/headless.h"
#include "board_tables.h"
#include "fileset/datamp.h"
#include "fileset/dialogs.h"
#include "fileset/import.h"
#include "fileset/tables.h"
#include "platform/term/keys.h"

using namespace boardtest;

namespace {

const char* const TABLE = "TMSPM01.DBF";

class ImportFault : public dbftest::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        std::string err;
        ASSERT_TRUE(write_subject_master(&err)) << err;
        make_board("p1/", {{"10101", "0002", "11", "SITI"}, {"10101", "0001", "12", "ALI"}},
                   {{"11", "1103"}, {"12", "1103"}, {"12", "1449"}});
        make_board("p2/", {{"20202", "0001", "21", "CHONG"}, {"20202", "0002", "22", "MEI"}},
                   {{"21", "1119"}, {"22", "1103"}});
    }

    // Fails the k-th operation that changes a file from now on (1-based);
    // ops() tells how many were asked for. Directory syncs do not count:
    // their failures are never reported.
    void fail_op(int k, int error = ENOSPC) {
        ops_ = 0;
        fileio::set_fault_hook([this, k, error](fileio::Op op, const std::string&) {
            if (op == fileio::Op::SyncDir) return 0;
            return ++ops_ == k ? error : 0;
        });
    }
    int ops() const { return ops_; }

    std::string first_centre(std::string* err) {
        return BINASPM("p1/SPM2K_C.dbf", "p1/SPM2K_M.dbf", "SPM01", "DATAMP.DBF", TABLE, set_, err)
                   ? ""
                   : *err;
    }

    int ops_ = 0;
    OpenSet set_;  // the first centre's candidate table and the subject master
};

std::vector<std::string> keys_of(TableRef table) {
    std::vector<std::string> out;
    const auto centres = column(table, "No_Pusat"), numbers = column(table, "No_Calon");
    for (std::size_t i = 0; i < centres.size(); ++i) out.push_back(centres[i] + numbers[i]);
    return out;
}

// The same of the candidate table as its file holds it.
std::vector<std::string> keys_in(const std::string& file) {
    OpenTable table;
    EXPECT_TRUE(db_open(file, "BACK", &table, nullptr, true));
    return keys_of(table.get());
}

const std::vector<std::string> BOTH = {"101010001", "101010002", "202020001", "202020002"};

}  // namespace

TEST_F(ImportFault, EveryFailedWriteOfASecondCentreLeavesTheTableAndARetryImportsItOnce) {
    for (int k = 1;; ++k) {
        SCOPED_TRACE("operation " + std::to_string(k));
        set_.close();
        std::string err;
        ASSERT_EQ(first_centre(&err), "");
        const std::string before = dbftest::read_file(TABLE);
        const TableRef candidates = set_.candidates.get();

        fail_op(k);
        const bool ok = SALINDATA(candidates, "p2/SPM2K_C.dbf", "p2/SPM2K_M.dbf", &err);
        fileio::set_fault_hook({});
        if (ops() < k) {  // the import has fewer operations: every one has failed once
            EXPECT_TRUE(ok) << err;
            EXPECT_GT(k, 6);
            EXPECT_EQ(keys_of(candidates), BOTH);
            break;
        }
        ASSERT_FALSE(ok);
        EXPECT_NE(err.find("tidak dapat"), std::string::npos) << err;
        EXPECT_NE(err.find("cakera penuh"), std::string::npos) << err;
        EXPECT_EQ(dbftest::read_file(TABLE), before);
        EXPECT_EQ(db_tables_open(), 2u);  // the board's tables are closed again
        EXPECT_EQ(keys_of(candidates), (std::vector<std::string>{"101010001", "101010002"}));

        // The disk takes writes again: the centre goes in once.
        ASSERT_TRUE(SALINDATA(candidates, "p2/SPM2K_C.dbf", "p2/SPM2K_M.dbf", &err)) << err;
        EXPECT_EQ(keys_of(candidates), BOTH);
        set_.close();
        OpenTable back;
        ASSERT_TRUE(db_open(TABLE, "BACK", &back));
        EXPECT_EQ(back->reccount(), 4);
    }
}

TEST_F(ImportFault, EveryFailedWriteOfAFirstCentreLeavesNoCandidateTable) {
    for (int k = 1;; ++k) {
        SCOPED_TRACE("operation " + std::to_string(k));
        set_.close();
        std::filesystem::remove(TABLE);
        fail_op(k, EIO);
        std::string err;
        const std::string refused = first_centre(&err);
        fileio::set_fault_hook({});
        if (ops() < k) {
            EXPECT_EQ(refused, "");
            EXPECT_GT(k, 6);
            break;
        }
        EXPECT_NE(refused.find("ralat cakera"), std::string::npos) << refused;
        EXPECT_FALSE(fileio::exists(TABLE));
        EXPECT_FALSE(set_.candidates || set_.master);
        EXPECT_EQ(db_tables_open(), 0u);
        ASSERT_EQ(first_centre(&err), "");
        EXPECT_EQ(keys_of(set_.candidates.get()), (std::vector<std::string>{"101010001", "101010002"}));
    }
}

TEST_F(ImportFault, TheDialogSaysWhyAsksTheCentreAgainAndFinishesTheSet) {
    // The first write of the candidate table after those of the first
    // centre (as many as the first centre alone makes) fails.
    int writes = 0;
    fileio::set_fault_hook([&](fileio::Op op, const std::string& path) {
        writes += op == fileio::Op::Write && path.find("TMSPM01") != std::string::npos;
        return 0;
    });
    std::string err;
    ASSERT_EQ(first_centre(&err), "");
    set_.close();
    std::filesystem::remove(TABLE);
    const int first_writes = writes;
    ASSERT_GT(first_writes, 0);
    bool failed = false;
    fileio::set_fault_hook([&](fileio::Op op, const std::string& path) {
        if (op != fileio::Op::Write || path.find("TMSPM01") == std::string::npos) return 0;
        if (++writes <= first_writes || failed) return 0;
        failed = true;
        return ENOSPC;
    });
    writes = 0;
    const std::string p1 = "p1/", p2 = "p2/";
    std::vector<int> k = {'S', 'P', 'M', '0', '1', K_ENTER, K_RIGHT, K_ENTER, '2'};
    for (const std::string& d : {p1, p2}) {
        k.insert(k.end(), d.begin(), d.end());
        k.push_back(K_ENTER);
    }
    HeadlessTerminal stopped;
    reset_screen();
    EXPECT_FALSE(run_keys(stopped, k, [] { return BUKAFAIL(NEW_SET_LISTS); }));
    ASSERT_TRUE(failed);
    std::string box;
    for (int r = 11; r < 18; ++r) box += trim(text_at(stopped.final_screen(), r, 6, 68)) + " ";
    EXPECT_NE(box.find("Fail TMSPM01.DBF tidak dapat ditulis: cakera penuh."), std::string::npos)
        << box;
    // The dialog's set went as the keys ran out; the table it was building
    // aside, as it left it:
    EXPECT_EQ(keys_in(std::string(TABLE) + ".BARU"), (std::vector<std::string>{"101010001", "101010002"}));

    // OK, then Enter on the same directory, still in its field.
    std::filesystem::remove(TABLE);
    writes = 0;
    failed = false;
    k.push_back(K_ENTER);
    k.push_back(K_ENTER);
    HeadlessTerminal term;
    reset_screen();
    const auto set = run_keys(term, k, [] { return BUKAFAIL(NEW_SET_LISTS); });
    fileio::set_fault_hook({});
    ASSERT_TRUE(set && *set);
    EXPECT_TRUE(failed);
    EXPECT_EQ(keys_of(set->candidates.get()), BOTH);
    EXPECT_EQ(column(set->subjects.get(), "KOD_MP"),
              (std::vector<std::string>{"1103   ", "1449   ", "1119   "}));
}

// What a power cut may leave of a new set: every write not yet synced and
// every name not yet made durable may be lost. The set is whole or absent
// only if each of its files (built under a temporary name) is synced
// before the result table's name appears (it is put in place last), and
// each file is worth its sync only once.
TEST_F(ImportFault, ANewSetSyncsEachFileOnceAllBeforeTheResultTableIsPutInPlace) {
    std::vector<std::pair<fileio::Op, std::string>> ops;
    fileio::set_fault_hook([&](fileio::Op op, const std::string& path) {
        ops.emplace_back(op, std::filesystem::path(path).filename().string());
        return 0;
    });
    std::vector<int> k = {'S', 'P', 'M', '0', '1', K_ENTER, K_RIGHT, K_ENTER, '2'};
    for (const std::string d : {"p1/", "p2/"}) {
        k.insert(k.end(), d.begin(), d.end());
        k.push_back(K_ENTER);
    }
    HeadlessTerminal term;
    reset_screen();
    const auto set = run_keys(term, k, [] { return BUKAFAIL(NEW_SET_LISTS); });
    fileio::set_fault_hook({});
    ASSERT_TRUE(set && *set);

    const std::vector<std::string> files = {"TMSPM01.DBF", "K_SPM01.DBF", "P_SPM01.DBF", "G_SPM01.DBF",
                                            "A_SPM01.DBF", "MPSPM01.DBF", "SPM01.DBF"};
    std::size_t result_in_place = ops.size();
    for (std::size_t i = 0; i < ops.size(); ++i)
        if (ops[i].first == fileio::Op::Rename && ops[i].second == "SPM01.DBF") result_in_place = i;
    ASSERT_LT(result_in_place, ops.size());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        std::vector<std::size_t> syncs;
        for (std::size_t i = 0; i < ops.size(); ++i)
            if (ops[i].first == fileio::Op::Sync && ops[i].second == f + ".BARU") syncs.push_back(i);
        ASSERT_EQ(syncs.size(), 1u);
        EXPECT_LT(syncs[0], result_in_place);
    }
}
