// A second copy of the program and a set the first copy has open: a child
// process opens the set through the open-set dialog and holds it, while
// this process tries to open the set and to build a new one over it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "analysis/processing.h"
#include "platform/text/text.h"
#include "support/child.h"
#include "support/headless.h"
#include "board_tables.h"
#include "fileset/datamp.h"
#include "fileset/dialogs.h"
#include "fileset/tables.h"
#include "platform/term/keys.h"

using namespace boardtest;

namespace {

std::vector<int> typed(const std::string& text, std::vector<int> more = {}) {
    std::vector<int> k(text.begin(), text.end());
    k.insert(k.end(), more.begin(), more.end());
    return k;
}

// Every file below the directory with its bytes.
std::map<std::string, std::string> files_here() {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator("."))
        if (e.is_regular_file()) out[e.path().string()] = dbftest::read_file(e.path().string());
    return out;
}

// The text inside the alert box of rows 10 to 18, columns 5 to 74, as one line.
std::string alert_text(const Screen& s) {
    std::string out;
    for (int r = 11; r < 18; ++r) {
        const std::string line = trim(text_at(s, r, 6, 68));
        if (!line.empty()) out += (out.empty() ? "" : " ") + line;
    }
    return out;
}

// The other copy: a child process that opens the set with the open-set
// dialog and keeps it open until release() (or the end of the value).
class OtherCopy {
public:
    explicit OtherCopy(const std::string& set_name)
        : child_([set_name](const ChildSide& side) {
              HeadlessTerminal term;
              const auto set =
                  run_keys(term, typed(set_name, {K_ENTER}), [] { return BUKAOLDFAI(); });
              side.report(set && *set ? "y" : "n");
              side.wait_release();
              return 0;
          }),
          holding_(child_.line() == "y") {}
    bool holding() const { return holding_; }
    // Lets the child end; its exit status.
    int release() {
        child_.release();
        return child_.wait();
    }

private:
    Child child_;
    bool holding_ = false;
};

class SecondCopy : public dbftest::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        reset_screen();
        std::string err;
        ASSERT_TRUE(write_subject_master(&err)) << err;
        make_board("p1/", {{"10101", "0001", "11", "SITI"}}, {{"11", "1103"}});
        make_board("p2/", {{"20202", "0001", "21", "CHONG"}}, {{"21", "1119"}});
        HeadlessTerminal term;
        const auto set = run_keys(term, typed("SPM01", {K_ENTER, K_RIGHT, K_ENTER, '1', 'p', '1', '/', K_ENTER}),
                                  [] { return BUKAFAIL(NEW_SET_LISTS); });
        ASSERT_TRUE(set && *set);
        // The set goes here: nothing is open when the child is forked.
    }

    // The dialog run on the keys: its result, or nothing when the keys ran
    // out inside it (the screen then is last()).
    template <class Dialog>
    std::optional<OpenSet> run(Dialog dialog, const std::vector<int>& keys) {
        term_ = HeadlessTerminal{};
        reset_screen();
        return run_keys(term_, keys, dialog);
    }
    const Screen& last() const { return term_.final_screen(); }

    HeadlessTerminal term_;
};

const char* const REFUSAL = "Set fail SPM01 sedang dibuka oleh program lain";

}  // namespace

TEST_F(SecondCopy, OpeningOrReplacingASetTheOtherCopyHasOpenIsRefusedNamingTheSet) {
    OtherCopy other("SPM01");
    ASSERT_TRUE(other.holding());
    const auto before = files_here();

    // Open it: refused, then the name again; Esc cancels.
    EXPECT_FALSE(run(BUKAOLDFAI, typed("SPM01", {K_ENTER})));
    EXPECT_EQ(alert_text(last()), std::string(REFUSAL) + " dan tidak dapat digunakan sekarang. OK");
    auto set = run(BUKAOLDFAI, typed("SPM01", {K_ENTER, K_ENTER, K_ESC}));
    ASSERT_TRUE(set);
    EXPECT_FALSE(*set);

    // "2. HAPUS FAIL LAMA" over it: refused before anything is asked or built.
    EXPECT_FALSE(run([] { return BUKAFAIL(NEW_SET_LISTS); }, typed("SPM01", {K_ENTER, K_RIGHT, K_ENTER})));
    EXPECT_NE(alert_text(last()).find(REFUSAL), std::string::npos) << alert_text(last());
    EXPECT_NE(text_at(last(), 14, 10, 16), "Bilangan Pusat :");
    set = run([] { return BUKAFAIL(NEW_SET_LISTS); }, typed("SPM01", {K_ENTER, K_RIGHT, K_ENTER, K_ENTER, K_ESC}));
    ASSERT_TRUE(set);
    EXPECT_FALSE(*set);
    // The keys that would build the new set (see below) build nothing.
    EXPECT_FALSE(run([] { return BUKAFAIL(NEW_SET_LISTS); }, typed("SPM01", {K_ENTER, K_RIGHT, K_ENTER, '1', 'p', '2', '/', K_ENTER})));

    set.reset();
    EXPECT_EQ(db_tables_open(), 0u);
    EXPECT_EQ(files_here(), before);

    // Once the other copy has closed it, the set opens here.
    EXPECT_EQ(other.release(), 0);
    set = run(BUKAOLDFAI, typed("SPM01", {K_ENTER}));
    ASSERT_TRUE(set);
    EXPECT_TRUE(*set);
}

TEST_F(SecondCopy, ASetIsReplacedWhileNoOtherCopyHasItOpen) {
    // The refusal comes from the other copy alone: here the same keys
    // build the new set over the old one.
    auto set = run([] { return BUKAFAIL(NEW_SET_LISTS); }, typed("SPM01", {K_ENTER, K_RIGHT, K_ENTER, K_RIGHT, K_ENTER, '1', 'p', '2', '/', K_ENTER}));
    ASSERT_TRUE(set && *set);
    EXPECT_EQ(column(set->candidates.get(), "No_Pusat"), (std::vector<std::string>{"20202"}));
}

TEST_F(SecondCopy, AnotherSetIsOpenedAndBuiltWhileTheOtherCopyHasOne) {
    // The subject master, which both sets read, is shared.
    make_board("p3/", {{"30303", "0001", "31", "RAMA"}}, {{"31", "3472"}});
    auto set = run([] { return BUKAFAIL(NEW_SET_LISTS); }, typed("SPM02", {K_ENTER, K_RIGHT, K_ENTER, '1', 'p', '3', '/', K_ENTER}));
    ASSERT_TRUE(set && *set);
    set.reset();
    OtherCopy other("SPM01");
    ASSERT_TRUE(other.holding());

    set = run(BUKAOLDFAI, typed("SPM02", {K_ENTER}));
    ASSERT_TRUE(set && *set) << alert_text(last());
    EXPECT_EQ(column(set->candidates.get(), "No_Pusat"), (std::vector<std::string>{"30303"}));
    set.reset();
    set = run([] { return BUKAFAIL(NEW_SET_LISTS); }, typed("SPM03", {K_ENTER, K_RIGHT, K_ENTER, '1', 'p', '2', '/', K_ENTER}));
    ASSERT_TRUE(set && *set) << alert_text(last());
    EXPECT_EQ(column(set->subjects.get(), "KOD_MP"), (std::vector<std::string>{"1119   "}));
    set.reset();
    EXPECT_EQ(other.release(), 0);
}
