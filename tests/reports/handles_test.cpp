// The reports work on the tables they are handed, not on the current one.
#include <gtest/gtest.h>

#include <functional>

#include "report_tools.h"
#include "reports/reports.h"

using namespace reporttest;

namespace {

class ReportHandles : public ReportTest {};

// A report handed no table says which one is not open and prints nothing.
TEST_F(ReportHandles, AReportWithoutItsTableSaysWhichIsNotOpen) {
    subject_table(set, {{"1103", "BAHASA MELAYU"}});
    const TableRef none;
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::function<void()> report;
        const char* alias;
    };
    const Case cases[] = {
        {"C_PANGKAT", {K_ENTER}, [&] { C_PANGKAT(none, settings); }, PangkatFAIL},
        {"C_KPANGKAT", {K_ENTER}, [&] { C_KPANGKAT(none, settings); }, PangkatFAIL},
        {"C_AGREGAT", {K_ENTER}, [&] { C_AGREGAT(none, none, settings); }, AgregatFAIL},
        {"C_SUBJEK", {K_ENTER}, [&] { C_SUBJEK(none, settings); }, GredFAIL},
        {"C_KSATUMP", {K_ENTER}, [&] { C_KSATUMP(none, "BAHASA MELAYU", "1103", settings); }, GredFAIL},
        {"C_CALON without subjects", {K_ENTER}, [&] { C_CALON(none, none, CandidateOrder::Ranking, Range{"1", "3"}, settings); },
         MP_WORKFAIL},
        // " TIDAK " to the code list, then the alert.
        {"C_CALON without results", {K_RIGHT, K_ENTER, K_ENTER},
         [&] { C_CALON(none, set.subjects.get(), CandidateOrder::Ranking, Range{"1", "3"}, settings); }, WORKFAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(run(c.keys, c.report));
        EXPECT_TRUE(was_shown("Jadual " + std::string(c.alias) + " tidak dibuka."));
        EXPECT_TRUE(printer->jobs.empty());
    }
}

// With another table open and standing on a record, the list is printed
// from the result table handed in, whose ranking order stays; the other
// table keeps its record.
TEST_F(ReportHandles, TheCandidateListLeavesAnotherTableAlone) {
    std::vector<Values> rows;
    for (int n = 1; n <= 3; ++n)
        rows.push_back({{"No_Pusat", "A1234"}, {"No_Calon", "000" + std::to_string(n)},
                        {"NAMA_CAL", "CALON " + std::to_string(n)}, {"Bil_A1", std::to_string(n)},
                        {"MP_1103", "1"}});
    result_table(set, result_layout({"1103"}), rows);
    subject_table(set, {{"1103", "BAHASA MELAYU"}});
    OpenTable other;
    settest::create_into(other, "LAIN", "LAIN", {{"KOD", 'C', 2}},
                         {{{"KOD", "L1"}}, {{"KOD", "L2"}}});
    ASSERT_TRUE(other->go_to(2));
    ASSERT_TRUE(run({K_RIGHT, K_ENTER, K_ENTER},
                    [this] { C_CALON(set.results.get(), set.subjects.get(), CandidateOrder::Ranking, Range{"1", "3"}, settings); }));
    const auto pages = only_job_pages();
    ASSERT_EQ(pages.size(), 1u);
    // Most 1A first: the third candidate heads the list.
    EXPECT_NE(escp::line_text(pages[0], 9).find("1.  CALON 3"), std::string::npos);
    EXPECT_NE(escp::line_text(pages[0], 13).find("3.  CALON 1"), std::string::npos);
    EXPECT_EQ(set.results->index_key(), KEY_WORKFAIL_RANKING);
    EXPECT_EQ(other->recno(), 2);
    EXPECT_EQ(other->get("KOD"), "L2");
    EXPECT_EQ(other->index_key(), "");
}

}  // namespace
