// Helpers for the report tests: each test in a fresh directory with a
// school name and a headless printer, the analysis tables written with
// the store and held in the test's open set, and the jobs read back as
// sheets through the ESC/P reader.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/headless.h"
#include "support/set_tables.h"
#include "analysis/grade.h"
#include "fileset/open_set.h"
#include "fileset/tables.h"
#include "platform/print/escp.h"
#include "platform/term/keys.h"
#include "platform/print/printer.h"
#include "platform/store/table.h"
#include "reports/framework.h"
#include "settings/settings.h"

namespace reporttest {

inline const std::string SCHOOL = "SMK SERI CONTOH, KUALA LUMPUR";

// The settings file, and the settings the start-up reads from it.
inline Settings use_settings(const std::string& text) {
    std::ofstream("RAPORIX.CFG") << text;
    return load_settings(".").settings;
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_screen();
        settings = use_settings("SEKOLAH = " + SCHOOL + "\n");
        printer = static_cast<HeadlessPrinter*>(install_printer(std::make_unique<HeadlessPrinter>()));
    }
    void TearDown() override {
        set.close();
        install_printer(nullptr);
    }

    // Runs fn with the keys; true when it returned before the keys ran out.
    // Every screen shown before a key wait is kept.
    template <class Fn>
    bool run(const std::vector<int>& keys, Fn&& fn) {
        term = HeadlessTerminal{};
        term.record_frames();
        return run_keys(term, keys, std::forward<Fn>(fn)).has_value();
    }

    // Whether the text stood on the screen at some key wait of the last run.
    bool was_shown(const std::string& text) const {
        for (const Screen& s : term.frames())
            for (int r = 0; r < SCREEN_ROWS; ++r)
                if (text_at(s, r, 0, SCREEN_COLS).find(text) != std::string::npos) return true;
        return false;
    }

    // The sheets of the only job printed, read back.
    std::vector<escp::Page> only_job_pages() {
        EXPECT_EQ(printer->jobs.size(), 1u);
        if (printer->jobs.empty()) return {};
        EXPECT_TRUE(printer->jobs.back().ended);
        const escp::Document doc = escp::interpret(printer->jobs.back().bytes);
        EXPECT_TRUE(doc.problems.empty()) << doc.problems.front();
        return doc.pages;
    }

    InFreshDir dir;
    Settings settings;  // in force, as the shell hands them to the reports
    HeadlessPrinter* printer = nullptr;
    HeadlessTerminal term;
    OpenSet set;  // the tables a test makes, held for the reports it runs
};

// The keys that answer the readiness dialog of a ready printer with " YA  ".
inline const std::vector<int> PRINT_NOW = {K_ENTER};

// The keys and one more: after a job that printed, a printer that tells
// where it went keeps its line on row 24 until a key, which the report
// then leaves to the caller (here it is dropped as the run ends).
inline std::vector<int> and_a_key(std::vector<int> keys) {
    keys.push_back(K_ESC);
    return keys;
}

// A line of the sheet as it should read: each text at its column.
inline std::string grid(const std::vector<std::pair<int, std::string>>& pieces) {
    std::string line;
    for (const auto& [col, text] : pieces) {
        if (line.size() < col + text.size()) line.resize(col + text.size(), ' ');
        line.replace(static_cast<std::size_t>(col), text.size(), text);
    }
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

// The runs of one line of a sheet.
inline std::vector<escp::Run> runs_on(const escp::Page& page, int line) {
    std::vector<escp::Run> out;
    for (const escp::Run& r : escp::runs(page))
        if (r.line == line) out.push_back(r);
    return out;
}

// The lines of a sheet that carry ink.
inline std::vector<int> inked_lines(const escp::Page& page) {
    std::vector<int> out;
    for (int l = 0; l < escp::LINES_PER_PAGE; ++l)
        if (!escp::line_text(page, l).empty()) out.push_back(l);
    return out;
}

inline std::string rule(char ch, int n) { return std::string(static_cast<std::size_t>(n), ch); }

// Every line of a sheet is in one pitch; the one of a line with ink.
enum class Pitch { Pica, Condensed, Wide, Mixed, None };
inline Pitch pitch_of(const escp::Page& page, int line) {
    const auto rs = runs_on(page, line);
    if (rs.empty()) return Pitch::None;
    auto one = [](const escp::Run& r) {
        return r.wide ? Pitch::Wide : r.condensed ? Pitch::Condensed : Pitch::Pica;
    };
    for (const auto& r : rs)
        if (one(r) != one(rs[0])) return Pitch::Mixed;
    return one(rs[0]);
}

// ------------------------------------------------ analysis tables

using settest::Values;

inline const std::vector<std::string> RACE_ROWS(RACE_SEX_LABELS.begin(), RACE_SEX_LABELS.end());

// Each makes its table of the set afresh: the one held before is closed
// and the new one opened in its place under the table's alias.
inline void remake(OpenTable& held, const std::string& file, const std::string& alias,
                   const std::vector<FieldDef>& layout, const std::vector<Values>& rows) {
    held.close();
    settest::create_into(held, file, alias, layout, rows);
}
inline void result_table(OpenSet& set, const std::vector<FieldDef>& layout,
                         const std::vector<Values>& rows) {
    remake(set.results, "SET.DBF", WORKFAIL, layout, rows);
}
inline void pass_table(OpenSet& set, const std::vector<Values>& rows) {
    remake(set.pass_counts, "P_SET.DBF", PangkatFAIL, pass_count_layout(), rows);
}
inline void a1_table(OpenSet& set, const std::vector<Values>& rows) {
    remake(set.a1_counts, "A_SET.DBF", AgregatFAIL, a1_count_layout(), rows);
}
inline void grade_table(OpenSet& set, const std::vector<Values>& rows,
                        GradeScheme scheme = GradeScheme::A1_G9) {
    remake(set.grades, "G_SET.DBF", GredFAIL, grade_layout(scheme), rows);
}
inline void subject_table(OpenSet& set,
                          const std::vector<std::pair<std::string, std::string>>& subjects) {
    std::vector<Values> rows;
    for (const auto& [code, name] : subjects) rows.push_back({{"KOD_MP", code}, {"NAMA_MP", name}});
    remake(set.subjects, "MPSET.DBF", MP_WORKFAIL, subject_layout(), rows);
}

}  // namespace reporttest
