/*
 * Tests the candidate list that C_CALON prints, by comparing its pages with pages worked out here
 * independently of the report code. A rank number is the seed: from it come the stored record,
 * written by ranked_set, and the expected text, built by block_lines, so both sides must keep
 * using the same formulas. Most tests fill the tables, run the report with scripted keys, read the
 * printed job back as pages and pass them to expect_page. Others check the raw bytes, the dialogs,
 * the index left in force and the separate code list job.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "report_tools.h"
#include "reports/reports.h"

using namespace reporttest;

namespace {

// The ten grade codes a record can hold; grade_of indexes them modulo 10, so the length must stay
// in step with that divisor.
const std::string GRADES = "123456789T";

// Subject codes 1101, 1102, ...; names NAMA 1, NAMA 2, ...
std::vector<std::pair<std::string, std::string>> subjects_of(int n) {
    // Codes stay four characters wide up to 8899 subjects, which the five-column spacing in
    // lines_of relies on.
    std::vector<std::pair<std::string, std::string>> out;
    for (int s = 1; s <= n; ++s) out.push_back({std::to_string(1100 + s), "NAMA " + std::to_string(s)});
    return out;
}

// Pads to four digits, e.g. 28 gives "0028". n must have at most four digits, because 4 - s.size()
// is unsigned and would wrap round for a longer number.
std::string number4(int n) {
    std::string s = std::to_string(n);
    return std::string(4 - s.size(), '0') + s;
}

// Candidate of rank position p among n: stored in reverse rank order, so
// the ranking order turns the table round; the candidate number is the
// record number. Grade of subject s: a code that varies with p and s,
// blank for the last subject.
struct Candidate {
    int rank;
    // Place in the table counted from 1, equal to n + 1 - rank: of 30 candidates, rank 1 is record
    // 30.
    int record;
    std::string name;
    int a1, a2, passes;
};

Candidate candidate(int rank, int n) {
    // Each group of three ranks shares a1 while a2 falls 2, 1, 0, so no two candidates tie: rank 3
    // has 10 and 0, rank 4 has 9 and 2. The expected order therefore follows from these two counts
    // alone, and passes can cycle through 0 to 12 freely.
    const int a1 = 10 - (rank - 1) / 3, a2 = 2 - (rank - 1) % 3;
    return {rank, n + 1 - rank, "CALON BERPANGKAT " + std::to_string(rank), a1, a2, rank % 13};
}

std::string grade_of(const Candidate& c, int s, int subjects) {
    // Rank 1, subject 1 gives index 2, the code '3'. Neighbouring ranks and subjects get different
    // codes, so a label printed in the wrong row or column shows up.
    return s == subjects ? " " : std::string(1, GRADES[static_cast<std::size_t>(c.rank + s) % 10]);
}

// Fills both tables of the set for n candidates. With no subjects the records simply have no MP_
// fields.
void ranked_set(OpenSet& set, int n, int subjects) {
    std::vector<std::string> codes;
    for (const auto& [code, name] : subjects_of(subjects)) codes.push_back(code);
    std::vector<Values> rows(static_cast<std::size_t>(n));
    for (int rank = 1; rank <= n; ++rank) {
        const Candidate c = candidate(rank, n);
        Values v{{"No_Pusat", "A1234"}, {"No_Calon", number4(c.record)}, {"NAMA_CAL", c.name},
                 {"Bil_A1", std::to_string(c.a1)}, {"Bil_A2", std::to_string(c.a2)},
                 {"Jum_Lulus", std::to_string(c.passes)}};
        for (int s = 1; s <= subjects; ++s) v.push_back({"MP_" + codes[s - 1], grade_of(c, s, subjects)});
        // Rows are placed by record number, which puts the last rank first in the table; a list
        // printed in stored order would fail the ranking tests.
        rows[static_cast<std::size_t>(c.record - 1)] = v;
    }
    result_table(set, result_layout(codes), rows);
    subject_table(set, subjects_of(subjects));
}

// Expected label, four characters wide even when blank, so that a missing grade does not shift the
// labels after it.
std::string box(const std::string& g) {
    if (g == " ") return "    ";
    return "(" + std::string(grade_label(g[0])) + ")";
}

// Items 20 to a line from column 14 (the first line's lead before them).
std::vector<std::string> lines_of(int lead_col, const std::string& lead,
                                  const std::vector<std::string>& items) {
    std::vector<std::string> out;
    std::vector<std::pair<int, std::string>> pieces{{lead_col, lead}};
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The break comes once, before the 21st item, so this serves up to 40 items. Exactly 20
        // items stay on one line, the last at column 14 + 5 * 19 = 109. No items at all still give
        // one line, holding just the lead.
        if (i == 20) {
            out.push_back(grid(pieces));
            pieces.clear();
        }
        pieces.push_back({14 + 5 * static_cast<int>(i % 20), items[i]});
    }
    out.push_back(grid(pieces));
    return out;
}

// Expected lines of one candidate: the details, then one line of labels, or two from 21 subjects
// on. seq is the printed number, which differs from the rank when the range starts after 1.
std::vector<std::string> block_lines(int seq, const Candidate& c, int subjects) {
    std::string number = std::to_string(seq) + ".";
    std::string name = c.name;
    // The name fills columns 10 to 49, leaving two blanks before the pass count at 52.
    name.resize(40, ' ');
    auto two = [](int v) { std::string s = std::to_string(v); s.resize(2, ' '); return s; };
    std::vector<std::string> out{grid({{6, number}, {10, name}, {52, "Bil. Lulus : " + two(c.passes)},
                                       {69, two(c.a1) + "(1A)"}, {78, two(c.a2) + "(2A)"},
                                       {86, "A1234" + number4(c.record)}})};
    std::vector<std::string> labels;
    for (int s = 1; s <= subjects; ++s) labels.push_back(box(grade_of(c, s, subjects)));
    for (const std::string& l : lines_of(0, "", labels)) out.push_back(l);
    return out;
}

std::vector<std::string> code_heading(int subjects) {
    std::vector<std::string> codes;
    for (const auto& [code, name] : subjects_of(subjects)) codes.push_back(code);
    // Without codes the heading is expected to be the bare word, with no blank after it, so
    // lines_of is not used.
    if (codes.empty()) return {grid({{10, "Kod"}})};
    // "Kod " takes columns 10 to 13, so the first code starts at 14, directly above the first
    // label of each block.
    auto lines = lines_of(10, "Kod ", codes);
    return lines;
}

const std::vector<int> NO_CODE_LIST = {K_RIGHT, K_ENTER};  // " TIDAK " to the code list
std::vector<int> keys_for_list() {
    std::vector<int> k = NO_CODE_LIST;
    k.insert(k.end(), PRINT_NOW.begin(), PRINT_NOW.end());
    return k;
}

// Fixture that runs the list on its own: the code list is declined, and printing is then
// confirmed.
class CandidateList : public ReportTest {
protected:
    // The sheets and, line by line through them, what the list printed.
    std::vector<escp::Page> print(CandidateOrder order, const std::string& start, const std::string& end) {
        EXPECT_TRUE(run(keys_for_list(), [&] { C_CALON(set.results.get(), set.subjects.get(), order, Range{start, end}, settings); }));
        return only_job_pages();
    }
};

// Checks a page of the list: head, code heading, rule, the blocks of the
// given ranks numbered from `first_seq`, closing rule, footer.
void expect_page(const escp::Page& p, const std::vector<int>& ranks, int first_seq, int n,
                 int subjects) {
    EXPECT_EQ(runs_on(p, 1).at(0).column, 122);
    EXPECT_EQ(runs_on(p, 3).at(0).text, "KEPUTUSAN PEPERIKSAAN SPM");
    EXPECT_TRUE(runs_on(p, 3).at(0).wide);
    EXPECT_EQ(escp::line_text(p, 4), "    " + SCHOOL);
    EXPECT_EQ(escp::line_text(p, 6), "    " + rule('\xcd', 76));
    // From here `line` walks down the sheet, so a heading of one or two lines moves all that
    // follows without separate cases.
    int line = 7;
    for (const std::string& l : code_heading(subjects)) {
        // The pitch is checked before the text because the next check moves `line` on.
        EXPECT_EQ(pitch_of(p, line), Pitch::Condensed) << line;
        EXPECT_EQ(escp::line_text(p, line++), l);
    }
    EXPECT_EQ(escp::line_text(p, line++), "    " + rule('\xc4', 76));
    int seq = first_seq;
    for (int rank : ranks)
        for (const std::string& l : block_lines(seq++, candidate(rank, n), subjects)) {
            EXPECT_EQ(escp::line_text(p, line++), l) << "rank " << rank;
        }
    // `line` is not moved here, so the pitch check below looks at this same rule: the condensed
    // print of the blocks must have been switched off by then.
    EXPECT_EQ(escp::line_text(p, line), "    " + rule('\xc4', 76));
    EXPECT_EQ(pitch_of(p, line), Pitch::Pica);
    EXPECT_EQ(inked_lines(p).back(), 63);
}

// Both ends are included; a last below first gives an empty list.
std::vector<int> ranks_from(int first, int last) {
    std::vector<int> out;
    for (int r = first; r <= last; ++r) out.push_back(r);
    return out;
}

}  // namespace

TEST(GradeBox, StoredGradeToItsLabel) {
    const std::pair<const char*, const char*> cases[] = {
        {"1", "(1A)"}, {"2", "(2A)"}, {"3", "(3B)"}, {"4", "(4B)"}, {"5", "(5C)"}, {"6", "(6C)"},
        {"7", "(7D)"}, {"8", "(8E)"}, {"9", "(9G)"}, {"T", "(TH)"}, {" ", "    "}, {"", "    "},
        {"X", "X   "}, {"Z", "Z   "},  // stored by an editor: padded to the label's width
    };
    for (const auto& [stored, label] : cases) EXPECT_EQ(grade_box(stored), label) << stored;
}

TEST_F(CandidateList, RankingFromElevenToTwentyNumberedOneToTen) {
    // Ranks 11 to 20 are records 20 down to 11, and their printed numbers start again at 1. The
    // range is given with trailing blanks here and without them in other tests.
    ranked_set(set, 30, 3);
    const auto pages = print(CandidateOrder::Ranking, "11  ", "20  ");
    ASSERT_EQ(pages.size(), 1u);
    expect_page(pages[0], ranks_from(11, 20), 1, 30, 3);
    EXPECT_EQ(printer->jobs[0].name, "C_CALON");
    // The ranking order stays in force, through index.tmp.
    ASSERT_TRUE(set.results);
    EXPECT_EQ(set.results->index_key(), KEY_WORKFAIL_RANKING);
    EXPECT_TRUE(std::filesystem::exists("index.tmp"));
}

TEST_F(CandidateList, RankingOneToThirtyOverTwoPages) {
    ranked_set(set, 30, 3);
    const auto pages = print(CandidateOrder::Ranking, "1", "30");
    ASSERT_EQ(pages.size(), 2u);
    expect_page(pages[0], ranks_from(1, 25), 1, 30, 3);
    EXPECT_EQ(escp::line_text(pages[0], 59), "    " + rule('\xc4', 76));  // 25 blocks on 9 to 58
    expect_page(pages[1], ranks_from(26, 30), 26, 30, 3);
}

TEST_F(CandidateList, CandidateNumberOrderOverARange) {
    struct Case {
        std::string start, end;
        std::vector<int> records;
    };
    const Case cases[] = {
        {"0005", "0005", {5}},
        {"0005", "0008", {5, 6, 7, 8}},
        {"0028", "0099", {28, 29, 30}},  // an end never met runs to the last candidate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start + "-" + c.end);
        // The job of the case before is dropped, so the pages read back belong to this case.
        printer->jobs.clear();
        set.close();
        ranked_set(set, 30, 3);
        const auto pages = print(CandidateOrder::Number, c.start, c.end);
        ASSERT_EQ(pages.size(), 1u);
        std::vector<int> ranks;
        // With 30 candidates rank and record add up to 31: record 28 is rank 3.
        for (int rec : c.records) ranks.push_back(31 - rec);
        expect_page(pages[0], ranks, 1, 30, 3);
        ASSERT_TRUE(set.results);
        EXPECT_EQ(set.results->index_key(), KEY_WORKFAIL_CANDIDATE);
    }
}

TEST_F(CandidateList, StartThatTheTableLacksPrintsNothing) {
    ranked_set(set, 5, 2);
    // " TIDAK " to the code list, Enter on the alert.
    EXPECT_TRUE(run({K_RIGHT, K_ENTER, K_ENTER}, [this] { C_CALON(set.results.get(), set.subjects.get(), CandidateOrder::Number, Range{"0099", "0100"}, settings); }));
    // No job is even begun, unlike a ranking start past the end, which sends a job holding just
    // the set-up codes.
    EXPECT_TRUE(printer->jobs.empty());
    EXPECT_TRUE(was_shown("Nombor mula 0099 tidak dapat dicari !"));
}

TEST_F(CandidateList, RankingStartBeyondTheLastCandidatePrintsNoPage) {
    ranked_set(set, 5, 2);
    ASSERT_TRUE(run(keys_for_list(), [this] { C_CALON(set.results.get(), set.subjects.get(), CandidateOrder::Ranking, Range{"6", "9"}, settings); }));
    ASSERT_EQ(printer->jobs.size(), 1u);
    // These are the bytes send_setup writes. There is no form feed, so no sheet is used.
    EXPECT_EQ(printer->jobs[0].bytes, std::string("\x1b@\x1bP\x1bt\x01", 7));
}

TEST_F(CandidateList, TwentyOneSubjectsTakeASecondLine) {
    // The 21st subject is also the last, which grade_of leaves blank, so the second line of each
    // block is expected to hold no visible label.
    ranked_set(set, 3, 21);
    const auto pages = print(CandidateOrder::Ranking, "1", "3");
    ASSERT_EQ(pages.size(), 1u);
    const escp::Page& p = pages[0];
    // The second line of the heading and of each block holds only the 21st.
    EXPECT_EQ(escp::line_text(p, 8), grid({{14, "1121"}}));
    expect_page(p, {1, 2, 3}, 1, 3, 21);
}

TEST_F(CandidateList, MoreThanTwentySubjectsTakeSixteenWholeBlocksASheet) {
    // From rank 34 on a1 is negative, down to -3 at rank 40. It still falls with rank and still
    // fits the two characters that block_lines allows.
    ranked_set(set, 40, 22);
    const auto pages = print(CandidateOrder::Ranking, "1", "40");
    // Blocks of 3 lines on lines 10 to 57, the rule on 58, the foot on 63:
    // 16, 16 and 8 blocks, each sheet with its head and foot.
    ASSERT_EQ(pages.size(), 3u);
    expect_page(pages[0], ranks_from(1, 16), 1, 40, 22);
    expect_page(pages[1], ranks_from(17, 32), 17, 40, 22);
    expect_page(pages[2], ranks_from(33, 40), 33, 40, 22);
    for (const escp::Page& p : pages) EXPECT_EQ(inked_lines(p).front(), 1);
    EXPECT_EQ(escp::line_text(pages[0], 58), "    " + rule('\xc4', 76));
    // Two full sheets must have ink on exactly the same lines.
    EXPECT_EQ(inked_lines(pages[0]), inked_lines(pages[1]));
}

TEST_F(CandidateList, AnInvalidStoredGradeKeepsTheLabelsAfterItUnderTheirCodes) {
    std::vector<Values> rows = {{{"No_Pusat", "A1234"}, {"No_Calon", "0001"}, {"NAMA_CAL", "ALI"},
                                 {"MP_1101", "Z"}, {"MP_1102", "1"}, {"MP_1103", "T"}}};
    // The counts are left out of the record; with a single candidate, ranking 1 finds it whatever
    // they are.
    result_table(set, result_layout({"1101", "1102", "1103"}), rows);
    subject_table(set, subjects_of(3));
    const auto pages = print(CandidateOrder::Ranking, "1", "1");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(escp::line_text(pages[0], 7), grid({{10, "Kod 1101"}, {19, "1102"}, {24, "1103"}}));
    EXPECT_EQ(escp::line_text(pages[0], 10), grid({{14, "Z"}, {19, "(1A)"}, {24, "(TH)"}}));
}

// The stream of a list of up to 20 subjects, the date taken out, as the
// list printed it before a block could take three lines.
TEST_F(CandidateList, TwentySubjectsPrintAsTheyAlwaysHave) {
    ranked_set(set, 30, 20);
    print(CandidateOrder::Ranking, "1", "30");
    ASSERT_EQ(printer->jobs.size(), 1u);
    std::string bytes = printer->jobs[0].bytes;
    const std::string date = GETTARIKH();
    // The replacement is as long as the date, so the size checked below does not depend on the
    // day. It holds no digits, so the search cannot find it again and the loop ends.
    for (std::size_t at; (at = bytes.find(date)) != std::string::npos;) bytes.replace(at, 8, "dd/mm/yy");
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    // The bytes must be unsigned: the rule characters are above 0x7f and, sign-extended, would
    // alter the upper bits of the hash. The multiplication wraps modulo 2^64, as FNV-1a requires.
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    EXPECT_EQ(bytes.size(), 7757u);
    EXPECT_EQ(hash, 15500699245249652684ull);
}

TEST_F(CandidateList, SetWithoutSubjects) {
    // A block still takes two lines here, the second without labels.
    ranked_set(set, 2, 0);
    const auto pages = print(CandidateOrder::Ranking, "1", "2");
    ASSERT_EQ(pages.size(), 1u);
    expect_page(pages[0], {1, 2}, 1, 2, 0);
    EXPECT_EQ(escp::line_text(pages[0], 7), grid({{10, "Kod"}}));
}

TEST_F(CandidateList, CodeListAloneWhenTheReadinessDialogSaysNo) {
    ranked_set(set, 3, 3);
    // " YA  " to the code list and to printing it, then " TIDAK " to
    // printing the list now.
    ASSERT_TRUE(run({K_ENTER, K_ENTER, K_RIGHT, K_ENTER}, [this] { C_CALON(set.results.get(), set.subjects.get(), CandidateOrder::Ranking, Range{"1", "3"}, settings); }));
    // The declined list leaves no job behind, not even an empty one.
    ASSERT_EQ(printer->jobs.size(), 1u);
    EXPECT_EQ(printer->jobs[0].name, "C_KODSUB");
    const auto pages = only_job_pages();
    ASSERT_EQ(pages.size(), 1u);
    const escp::Page& p = pages[0];
    EXPECT_EQ(inked_lines(p), (std::vector<int>{6, 7, 9, 10, 11}));
    EXPECT_EQ(escp::line_text(p, 6), "          Senarai Kod Mata Pelajaran SPM");
    EXPECT_EQ(escp::line_text(p, 7), "          " + std::string(30, '_'));
    for (int s = 1; s <= 3; ++s) {
        EXPECT_EQ(escp::line_text(p, 8 + s), "          " + std::to_string(1100 + s) + " : NAMA " + std::to_string(s));
        EXPECT_EQ(pitch_of(p, 8 + s), Pitch::Pica);
    }
    const std::string& bytes = printer->jobs[0].bytes;
    // The job ends by ejecting its sheet, so whatever is printed next starts on a new one.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\f\r");
}

TEST_F(CandidateList, CodeListThenTheList) {
    // Enter accepts the offered " YA  " three times: to the code list, to printing it, and to
    // printing the candidate list.
    ranked_set(set, 3, 3);
    ASSERT_TRUE(run({K_ENTER, K_ENTER, K_ENTER}, [this] { C_CALON(set.results.get(), set.subjects.get(), CandidateOrder::Ranking, Range{"1", "3"}, settings); }));
    ASSERT_EQ(printer->jobs.size(), 2u);
    EXPECT_EQ(printer->jobs[0].name, "C_KODSUB");
    EXPECT_EQ(printer->jobs[1].name, "C_CALON");
    EXPECT_TRUE(printer->jobs[1].ended);
}

// The code list is a job of its own: it passes the readiness check every
// job passes, and the list that follows asks again.
TEST_F(CandidateList, CodeListPassesTheReadinessCheck) {
    struct Case {
        const char* name;
        int not_ready;  // readiness tests that fail first
        std::vector<int> keys;
        std::vector<std::string> jobs;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"ready, printed", 0, {K_ENTER, K_ENTER, K_ENTER}, {"C_KODSUB", "C_CALON"},
         {"Pencetak sudah bersedia"}},
        {"ready, declined", 0, {K_ENTER, K_RIGHT, K_ENTER, K_ENTER}, {"C_CALON"},
         {"Pencetak sudah bersedia"}},
        // The reason, " TIDAK " to trying again; the list's own dialog then.
        {"not ready, given up", 1, {K_ENTER, K_ENTER, K_RIGHT, K_ENTER, K_ENTER}, {"C_CALON"},
         {"Pencetak belum bersedia (ujian).", "Pencetak belum bersedia. Hendak"}},
        {"not ready, then ready", 1, {K_ENTER, K_ENTER, K_ENTER, K_ENTER, K_ENTER},
         {"C_KODSUB", "C_CALON"}, {"Pencetak belum bersedia. Hendak"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set.close();
        ranked_set(set, 3, 3);
        printer->jobs.clear();
        // The count is used up by the code list's readiness test, so in the "given up" case the
        // candidate list then finds the printer ready.
        printer->not_ready_times = c.not_ready;
        ASSERT_TRUE(run(c.keys, [this] { C_CALON(set.results.get(), set.subjects.get(), CandidateOrder::Ranking, Range{"1", "3"}, settings); }));
        // A key left over would mean that a dialog expected by the case did not appear.
        EXPECT_TRUE(term.script_empty());
        std::vector<std::string> names;
        for (const auto& j : printer->jobs) names.push_back(j.name);
        EXPECT_EQ(names, c.jobs);
        for (const std::string& text : c.shown) EXPECT_TRUE(was_shown(text)) << text;
    }
}

TEST_F(CandidateList, CandidateNumberOrderIsTheIndexsNotTheStoredOne) {
    // Stored as 3, 1, 5, 2, 4. Reading from 0002 to 0004 in stored order would skip 0003, so the
    // three numbers below prove that the index is followed.
    std::vector<Values> rows;
    for (const char* number : {"0003", "0001", "0005", "0002", "0004"})
        rows.push_back({{"No_Pusat", "A1234"}, {"No_Calon", number}, {"NAMA_CAL", std::string("CALON ") + number}});
    result_table(set, result_layout({"1101"}), rows);
    subject_table(set, subjects_of(1));
    const auto pages = print(CandidateOrder::Number, "0002", "0004");
    ASSERT_EQ(pages.size(), 1u);
    // Blocks of two lines begin on 9, 11 and 13, with centre and candidate number from column 86
    // to the end of the line.
    EXPECT_EQ(escp::line_text(pages[0], 9).substr(86), "A12340002");
    EXPECT_EQ(escp::line_text(pages[0], 11).substr(86), "A12340003");
    EXPECT_EQ(escp::line_text(pages[0], 13).substr(86), "A12340004");
    EXPECT_EQ(escp::line_text(pages[0], 15), "    " + rule('\xc4', 76));
}
