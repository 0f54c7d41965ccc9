// The candidate result list: one block per candidate with the grade of
// every subject under a heading of subject codes, 25 blocks a page (16
// of three lines with more than 20 subjects), in candidate-number or
// ranking order over a range; and the list of the subject codes it may
// print first.
#include <algorithm>
#include <span>

#include "analysis/grade.h"
#include "analysis/set_tables.h"
#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/text/text.h"
#include "reports/reports.h"
#include "reports/table_rows.h"
#include "settings/settings.h"
#include "ui/window.h"

namespace {

constexpr int RULE = 76;
constexpr std::size_t CODES_PER_LINE = 20;

// Whole blocks within the body that 25 blocks of two lines take (lines 9
// to 58): 16 of three lines when the codes need a second line, so that
// every sheet keeps its foot on line 63.
std::size_t blocks_per_page(std::size_t codes) { return codes > CODES_PER_LINE ? 16 : 25; }

// Codes or grade labels, 20 to a line, each after a gap of 1 blank; the
// first line begins with `lead` at `column`, a second one at column 14.
void under_codes(PrintOut& out, int column, std::string_view lead,
                 const std::vector<std::string>& items) {
    NEXTROW(out, 1, column, lead);
    if (!items.empty()) SAMEROW(out, 0, items[0]);
    for (std::size_t i = 1; i < items.size(); ++i) {
        if (i == CODES_PER_LINE) NEXTROW(out, 1, 14, items[i]);
        else SAMEROW(out, 1, items[i]);
    }
}

// On the current line after a gap: the text cut or padded with blanks to
// the width, as fit() makes it but without a string of its own.
void fitted(PrintOut& out, int gap, std::string_view text, std::size_t width) {
    const std::string_view shown = text.substr(0, width);
    SAMEROW(out, gap, shown);
    SAMEROW(out, static_cast<int>(width - shown.size()), "");  // the padding
}

// The pieces other than the name are at most 15 characters: strings that
// short keep their characters in themselves, with no allocation.
void block(PrintOut& out, GradeScheme s, int sequence, const CandidateLine& c) {
    // Padded to 4, never cut: from 1000 on the number keeps every digit.
    std::string number = std::to_string(sequence) + ".";
    if (number.size() < 4) number.resize(4, ' ');
    NEXTROW(out, 1, 6, number);
    fitted(out, 0, c.NAMA_CAL, 40);
    SAMEROW(out, 2, "Bil. Lulus : " + fit(std::to_string(c.JUM_LULUS), 2));
    if (s == GradeScheme::APLUS_G) {
        SAMEROW(out, 2, fit(std::to_string(c.BIL_APLUS), 2) + "(A+) ");
        SAMEROW(out, 2, fit(std::to_string(c.BIL_A1), 2) + "(A)  ");
        SAMEROW(out, 2, fit(std::to_string(c.BIL_A2), 2) + "(A-)");
    } else {
        SAMEROW(out, 2, fit(std::to_string(c.BIL_A1), 2) + "(1A) ");
        SAMEROW(out, 2, fit(std::to_string(c.BIL_A2), 2) + "(2A)");
    }
    SAMEROW(out, 2, trim_view(c.NO_PUSAT));
    SAMEROW(out, 0, trim_view(c.NO_CALON));
    under_codes(out, 14, "", c.labels);
}

// Sets the controlling order of the result table ("index.tmp"), which stays.
bool set_order(TableRef results, CandidateOrder order) {
    std::string err;
    const bool made = index_results(results, order, &err);
    if (!made) report_alert(err);
    return made;
}

// The field of each code in the result table; 0 where it has none.
std::vector<int> grade_fields(TableRef results, const std::vector<std::string>& codes) {
    std::vector<int> pos;
    pos.reserve(codes.size());
    for (const std::string& code : codes)
        pos.push_back(code.empty() ? 0 : results.field_pos("MP_" + code));
    return pos;
}

// The labels of the record the table stands on (GET_AGD) into `labels`,
// one for each field; strings of 4 need no room of their own.
void labels_at(TableRef results, const std::vector<int>& fields, GradeScheme s,
               std::vector<std::string>& labels) {
    labels.resize(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        labels[i] = grade_box(fields[i] > 0 ? results.get_view(fields[i]) : "", s);
}

// The candidates of a range from the record the result table stands on,
// in the order in force, read a page at a time into the same blocks, so
// that a list of every candidate holds one page of them and reuses its
// room.
class RangeReader {
public:
    RangeReader(TableRef results, CandidateOrder order, const Range& range,
                const std::vector<std::string>& codes)
        : results_(results),
          order_(order),
          last_(trim(range.end)),
          count_(range_number(range.end) - range_number(range.start) + 1),
          page_(blocks_per_page(codes.size())) {
        scheme_ = table_scheme(results);
        const bool aplus = scheme_ == GradeScheme::APLUS_G;
        grade_pos_ = grade_fields(results, codes);
        nama_ = results.field_pos("NAMA_CAL");
        lulus_ = results.field_pos("Jum_Lulus");
        aplus_ = aplus ? results.field_pos("BIL_APLUS") : 0;
        a1_ = results.field_pos(aplus ? "BIL_A" : "Bil_A1");
        a2_ = results.field_pos(aplus ? "BIL_AMINUS" : "Bil_A2");
        pusat_ = results.field_pos("No_Pusat");
        calon_ = results.field_pos("No_Calon");
    }

    GradeScheme scheme() const { return scheme_; }

    // Up to a page of the next candidates, valid until the next call;
    // empty once the range is complete or the table ends.
    std::span<const CandidateLine> next_page() {
        std::size_t n = 0;
        while (!done_ && n < page_.size()) {
            if (results_.eof()) {
                done_ = true;
                break;
            }
            read_here(page_[n++]);
            ++read_;
            if (order_ == CandidateOrder::Number ? trim_view(results_.get_view(calon_)) == last_ : read_ >= count_)
                done_ = true;
            else
                results_.skip();
        }
        return {page_.data(), n};
    }

private:
    void read_here(CandidateLine& c) const {
        c.NAMA_CAL.assign(results_.get_view(nama_));
        c.JUM_LULUS = leading_number(results_.get_view(lulus_));
        c.BIL_APLUS = aplus_ > 0 ? leading_number(results_.get_view(aplus_)) : 0;
        c.BIL_A1 = leading_number(results_.get_view(a1_));
        c.BIL_A2 = leading_number(results_.get_view(a2_));
        c.NO_PUSAT.assign(results_.get_view(pusat_));
        c.NO_CALON.assign(results_.get_view(calon_));
        labels_at(results_, grade_pos_, scheme_, c.labels);
    }

    TableRef results_;
    CandidateOrder order_;
    std::string last_;
    long count_;
    std::vector<CandidateLine> page_;  // the page's blocks, filled afresh each page
    GradeScheme scheme_;
    std::vector<int> grade_pos_;
    int nama_, lulus_, aplus_, a1_, a2_, pusat_, calon_;  // field positions
    long read_ = 0;
    bool done_ = false;
};

// One page: the heading of codes, then the blocks numbered from `first`.
void calon_page(PrintOut& out, const PageHead& head, const std::vector<std::string>& codes,
                std::span<const CandidateLine> blocks, int first, GradeScheme s) {
    page_head(out, head);
    SENDCODES(out, CONDENSED_ON);
    under_codes(out, 10, "Kod ", codes);
    SENDCODES(out, CONDENSED_OFF);
    rule_line(out, SINGLE_RULE, RULE);
    SENDCODES(out, CONDENSED_ON);
    for (const CandidateLine& c : blocks) block(out, s, first++, c);
    SENDCODES(out, CONDENSED_OFF);
    rule_line(out, SINGLE_RULE, RULE);
    page_foot(out);
}

}  // namespace

std::string grade_box(std::string_view stored, GradeScheme s) {
    if (trim_view(stored).empty()) return std::string(4, ' ');
    if (stored.size() == 1) {
        const std::string_view label = grade_label(stored[0], s);
        if (!label.empty()) {
            std::string box(1, '(');
            box.append(label).push_back(')');
            if (box.size() < 4) box.resize(4, ' ');  // "(A) " ... "(G) "
            return box;
        }
    }
    // Kept in the label's width, so that the labels after it stay under
    // their codes.
    return fit(stored, 4);
}

std::vector<std::string> GET_AGD(TableRef results, const std::vector<std::string>& codes) {
    std::vector<std::string> labels;
    labels_at(results, grade_fields(results, codes), table_scheme(results), labels);
    return labels;
}

void calon_pages(PrintOut& out, const PageHead& head, const std::vector<std::string>& codes,
                 const std::vector<CandidateLine>& candidates, GradeScheme s) {
    const std::span<const CandidateLine> all(candidates);
    const std::size_t per_page = blocks_per_page(codes.size());
    for (std::size_t at = 0; at < all.size(); at += per_page) {
        const std::size_t n = std::min(per_page, all.size() - at);
        calon_page(out, head, codes, all.subspan(at, n), static_cast<int>(at) + 1, s);
    }
}

void kodsub_sheet(PrintOut& out, const std::vector<std::string>& codes,
                  const std::vector<std::string>& names) {
    NEXTROW(out, 6, 10, "Senarai Kod Mata Pelajaran SPM");
    NEXTROW(out, 1, 10, std::string(30, '_'));
    NEXTROW(out, 1, 0, "");
    for (std::size_t i = 0; i < codes.size(); ++i)
        NEXTROW(out, 1, 10, codes[i] + " : " + (i < names.size() ? names[i] : ""));
    EJECT(out);
}

void C_KODSUB(const std::vector<std::string>& codes, const std::vector<std::string>& names,
              Settings& settings) {
    report_run(settings, "C_KODSUB", [&](PrintOut& out) { kodsub_sheet(out, codes, names); });
}

void C_CALON(TableRef results, TableRef subjects, CandidateOrder order, const Range& range,
             Settings& settings) {
    const std::string date = GETTARIKH(), school = GET_SEKOLA(settings);
    std::string err;
    if (!is_open(subjects, MP_WORKFAIL, &err)) {
        report_alert(err);
        return;
    }
    std::vector<SubjectRow> rows;
    read_subject_rows(subjects, &rows);
    const SubjectNames lists = GET_NAMAKO(rows);
    if (AL_BOX("Hendak mencetak kod Mata Pelajaran SPM ?", 2, {}, 1, 10, 19, 18, 69) == 1)
        C_KODSUB(lists.codes, lists.names, settings);

    if (!is_open(results, WORKFAIL, &err)) {
        report_alert(err);
        return;
    }
    if (!set_order(results, order)) return;
    if (order == CandidateOrder::Number) {
        const std::string first = trim(range.start);
        if (!results.locate([&] { return trim(results.get("No_Calon")) == first; })) {
            report_alert("Nombor mula " + range.start + " tidak dapat dicari !");
            return;
        }
    } else {
        results.go_top();
        results.skip(range_number(range.start) - 1);
    }
    const PageHead head{date, "KEPUTUSAN PEPERIKSAAN SPM", school, 2, RULE};
    report_run(settings, "C_CALON", [&](PrintOut& out) {
        RangeReader reader(results, order, range, lists.codes);
        int first = 1;
        for (auto page = reader.next_page(); !page.empty(); page = reader.next_page()) {
            calon_page(out, head, lists.codes, page, first, reader.scheme());
            first += static_cast<int>(page.size());
        }
    });
}
