/*
 * Reads a centre's spreadsheet rows into checked candidates, then lays those candidates into table
 * records. The header row is turned into a map from columns to cell positions, and a RowReader
 * takes each later row through that map. Problems found on the way go into one shared Faults
 * object, which writes straight into the SheetReading being returned; if its count is not zero at
 * the end, the candidate list is emptied. Writing is a separate step: checking hands back a
 * closure that owns the candidates, and the table changes only when that closure is called, with a
 * commit for the whole batch or a discard.
 */
#include "entry/candidate_sheet.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "analysis/grade.h"
#include "fileset/sheet_layout.h"
#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"

namespace {

// One for each pair of M_Pel_n and G_PEL_n fields that record_places looks up, so a higher limit
// needs a table with more such fields.
constexpr std::size_t MAX_SUBJECTS = 12;
constexpr std::size_t MAX_CANDIDATES = 9999;
// Limits the texts kept, not the count: a sheet with 30 faults reports 30 and shows five.
constexpr std::size_t MAX_FAULTS = 5;
constexpr std::size_t CODE_DIGITS = 4;
constexpr std::size_t QUOTED_CHARS = 24;  // of a value a fault quotes

// Sizes the arrays indexed by SheetColumn, so the values of that enum must run from 0 without gaps
// up to this number less one.
constexpr std::size_t COLUMNS = SHEET_HEADERS.size();
constexpr std::size_t index_of(SheetColumn c) { return static_cast<std::size_t>(c); }

// The candidate table's width of each known column, in SheetColumn order.
constexpr std::array<std::size_t, COLUMNS> WIDTHS{5, 4, 40, 12, 1, 1, 2, 1, 6, 1};

// Compares single bytes. The bytes of a multi-byte UTF-8 character are all 0x80 or above, so
// trimming with this cannot cut into one.
bool blank_char(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && blank_char(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank_char(text.back())) text.remove_suffix(1);
    return text;
}

std::string_view trailing_trimmed(std::string_view text) {
    while (!text.empty() && blank_char(text.back())) text.remove_suffix(1);
    return text;
}

// Empty text is refused first, because all_of alone answers true for it.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::size_t leading_digits(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    return n;
}

// Column A, B, ... Z, AA, ... of a cell index.
std::string column_letters(std::size_t index) {
    std::string letters;
    // There is no zero digit among the letters, hence the n - 1 in both places. Index 27 starts as
    // n = 28: 27 % 26 gives B, then n = 1 gives A in front, so the result is AB.
    for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    return letters;
}

// A value or header as a fault names it: its first characters only, so
// that a fault keeps to two lines of the alert box.
std::string shortened(std::string_view text) {
    const std::size_t cut = utf8_prefix(text, QUOTED_CHARS);
    return std::string(text.substr(0, cut)) + (cut < text.size() ? "..." : "");
}
std::string quoted(std::string_view value) { return "'" + shortened(value) + "'"; }

// The faults of one sheet: every one counted, the first texts kept.
struct Faults {
    // Held by reference, like the reading below, so a Faults must not outlive the call that made
    // it.
    const std::string& file;
    SheetReading& out;
    // The count rises even when the text is dropped, so whether a sheet failed is decided by
    // fault_count. The full stop is added here and callers leave it off.
    void add(std::string text) {
        ++out.fault_count;
        if (out.faults.size() < MAX_FAULTS) out.faults.push_back(std::move(text) + ".");
    }
    // An empty column makes the fault one of the whole row. File CALON.xlsx, row 7, column Jantina
    // and "kosong" give "CALON.xlsx baris 7, lajur Jantina: kosong."
    void at(std::size_t row, std::string_view column, const std::string& what) {
        add(file + " baris " + std::to_string(row) +
            (column.empty() ? "" : ", lajur " + shortened(column)) + ": " + what);
    }
    void whole(const std::string& what) { add(file + ": " + what); }
};

// ------------------------------------------------------------ headers

struct SubjectColumn {
    std::string code;
    // Zero-based position in SheetRow::cells; column_letters turns it into the spreadsheet's own
    // name for a message.
    std::size_t cell;
    std::string header;  // as written, for the faults
};

// Where the sheet's columns are: the known ones by SheetColumn, the
// subject columns in code order.
struct Columns {
    // Empty for a column the sheet does not have. RowReader then reads that column as blank in
    // each row, which is how an optional column may be left out.
    std::array<std::optional<std::size_t>, COLUMNS> cell;
    std::array<std::string, COLUMNS> header;
    std::vector<SubjectColumn> subjects;
};

// Both sides go through sheet_header_key, so a header matches by its key and not by its exact
// spelling. The result is taken from h.column and not from i, so SHEET_HEADERS need not be in
// SheetColumn order here.
std::optional<std::size_t> known_column(std::string_view header) {
    const std::string key = sheet_header_key(header);
    for (std::size_t i = 0; i < COLUMNS; ++i) {
        const SheetHeader& h = SHEET_HEADERS[i];
        if (key == sheet_header_key(h.written) || (!h.also.empty() && key == sheet_header_key(h.also)))
            return index_of(h.column);
    }
    return std::nullopt;
}

std::string twice(std::size_t first, std::size_t second) {
    return "dua kali (lajur " + column_letters(first) + " dan " + column_letters(second) + ")";
}

// A subject column's header: its code of four digits, then anything
// that does not start with a digit.
void take_subject(std::size_t row, std::size_t cell, std::string_view header, Columns& c, Faults& faults) {
    // Only the four digits identify the subject: "1103 BM" and "1103 Bahasa" are both 1103 and
    // clash, although the headers differ. The first one keeps its place.
    const std::string code(header.substr(0, CODE_DIGITS));
    for (const SubjectColumn& s : c.subjects)
        if (s.code == code) return faults.at(row, header, "kod " + code + " " + twice(s.cell, cell));
    c.subjects.push_back({code, cell, std::string(header)});
}

// The number of leading digits decides what a header is: more than four is a fault, exactly four a
// subject, fewer a known column or nothing. A header that matches nothing is passed over without a
// fault, and its cells are not read.
Columns read_headers(const SheetRow& row, Faults& faults) {
    Columns c;
    for (std::size_t cell = 0; cell < row.cells.size(); ++cell) {
        const std::string_view header = trimmed(row.cells[cell]);
        if (header.empty()) continue;
        const std::size_t digits = leading_digits(header);
        // Refused and not cut, since cutting 11035 to four digits would file its grades under
        // subject 1103.
        if (digits > CODE_DIGITS) {
            faults.at(row.number, header, "kod terlalu panjang (paling banyak 4 digit)");
        } else if (digits == CODE_DIGITS) {
            take_subject(row.number, cell, header, c, faults);
        } else if (const auto known = known_column(header)) {
            if (c.cell[*known]) {
                faults.at(row.number, header, twice(*c.cell[*known], cell));
            } else {
                c.cell[*known] = cell;
                c.header[*known] = std::string(header);
            }
        }
    }
    // Done after the whole row is read, so that a sheet lacking several required columns hears of
    // them together.
    for (const SheetHeader& h : SHEET_HEADERS)
        if (h.required && !c.cell[index_of(h.column)])
            faults.at(row.number, "", "tiada lajur " + std::string(h.written));
    // Sorting once here lets read_subjects append codes in ascending order for each row without
    // sorting again. The codes all have four digits, so text order is number order.
    std::sort(c.subjects.begin(), c.subjects.end(),
              [](const SubjectColumn& a, const SubjectColumn& b) { return a.code < b.code; });
    return c;
}

// ------------------------------------------------------------- values

// One row being read: its cells by column, and where its faults go.
struct RowReader {
    const SheetRow& row;
    const Columns& columns;
    Faults& faults;
    // Covers this row only, while the count in Faults covers the sheet. One bad row therefore does
    // not stop the checking of the rows after it.
    bool ok = true;

    // A row may hold fewer cells than the header row; the cells it lacks read as empty.
    std::string_view cell_at(std::size_t cell) const {
        return cell < row.cells.size() ? std::string_view(row.cells[cell]) : std::string_view();
    }
    std::string_view raw(SheetColumn c) const {
        const auto& cell = columns.cell[index_of(c)];
        return cell ? cell_at(*cell) : std::string_view();
    }
    std::string_view value(SheetColumn c) const { return trimmed(raw(c)); }
    void fault(SheetColumn c, const std::string& what) { fault(columns.header[index_of(c)], what); }
    // The one place that clears ok. The value readers below return nullopt only after coming
    // through here, and read_candidate relies on that when it dereferences their results.
    void fault(std::string_view column, const std::string& what) {
        faults.at(row.number, column, what);
        ok = false;
    }
};

// The UTF-8 text in code page 437, as the table keeps its texts; the
// typographic quotes a spreadsheet puts in become plain ones. Nothing,
// with the fault, for a character the code page lacks.
std::optional<std::string> cp437_text(std::string_view text, SheetColumn c, RowReader& r) {
    std::u32string chars;
    if (!decode_utf8(text, &chars)) {
        r.fault(c, quoted(text) + " bukan teks UTF-8");
        return std::nullopt;
    }
    std::string out;
    for (char32_t ch : chars) {
        if (ch == U'\u2018' || ch == U'\u2019') ch = U'\'';
        if (ch == U'\u201C' || ch == U'\u201D') ch = U'"';
        // Control characters are refused before the code page is asked. A line break inside a
        // cell, which trimming at the ends does not remove, is thus a fault and is shown as
        // U+000A.
        const auto byte = ch < 0x20 || ch == 0x7F ? std::nullopt : unicode_to_cp437(ch);
        if (!byte) {
            std::string shown;
            if (ch >= 0x20 && ch != 0x7F) append_utf8(shown, ch);
            static constexpr char HEX[] = "0123456789ABCDEF";
            std::string code = "U+";
            // Four hex digits up to U+FFFF, six above it: the euro sign gives U+20AC, while
            // 0x1F600 gives U+01F600.
            for (int shift = ch > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) code += HEX[(ch >> shift) & 15];
            r.fault(c, "aksara " + (shown.empty() ? code : "'" + shown + "' (" + code + ")") +
                           " tiada dalam kod halaman 437");
            return std::nullopt;
        }
        // From here on one character is one byte, so the size of the result can be compared
        // directly with a field's width.
        out += static_cast<char>(*byte);
    }
    return out;
}

// A text column within its field's width; a digits-only value shorter
// than `pad_to` gets its leading zeros back (a spreadsheet drops them).
std::optional<std::string> field_text(RowReader& r, SheetColumn c, bool required,
                                      std::size_t pad_to = 0) {
    const std::string_view text = r.value(c);
    // A blank optional value is an empty string and not nullopt, because nullopt stands for a
    // fault already reported.
    if (text.empty()) {
        if (!required) return std::string();
        r.fault(c, "kosong");
        return std::nullopt;
    }
    // Converted before the width is measured: an accented letter takes two bytes in UTF-8 but one
    // in the table, and would otherwise count double.
    auto out = cp437_text(text, c, r);
    if (!out) return std::nullopt;
    // With pad_to 4, "57" becomes "0057" while "A57" stays as it is. The default of 0 pads
    // nothing.
    if (all_digits(*out) && out->size() < pad_to) out->insert(0, pad_to - out->size(), '0');
    const std::size_t width = WIDTHS[index_of(c)];
    if (out->size() > width) {
        r.fault(c, quoted(text) + " terlalu panjang (paling banyak " + std::to_string(width) + " aksara)");
        return std::nullopt;
    }
    return out;
}

// The name as the board import keeps one: leading blanks kept, cut to
// the field.
std::optional<std::string> name_text(RowReader& r) {
    // Taken from raw and not value, which would strip the leading blanks too.
    const std::string_view text = trailing_trimmed(r.raw(SheetColumn::Name));
    if (trimmed(text).empty()) {
        r.fault(SheetColumn::Name, "kosong");
        return std::nullopt;
    }
    auto out = cp437_text(text, SheetColumn::Name, r);
    // The min keeps resize from lengthening a short name. Cutting after the conversion cannot
    // split a character.
    if (out) out->resize(std::min(out->size(), WIDTHS[index_of(SheetColumn::Name)]));
    return out;
}

// Identity card number: digits, "-" and blanks between them, zero-padded
// to 12; blank stays blank.
std::optional<std::string> kp_text(RowReader& r) {
    // For example "123-45" gives the digits 12345 and then 000000012345. A cell holding only
    // hyphens ends as blank.
    const std::string_view text = r.value(SheetColumn::Kp);
    std::string digits;
    for (char ch : text) {
        if (ch == '-' || blank_char(ch)) continue;
        if (ch < '0' || ch > '9') {
            r.fault(SheetColumn::Kp, quoted(text) + " bukan No KP (digit, boleh dengan '-')");
            return std::nullopt;
        }
        digits += ch;
    }
    const std::size_t width = WIDTHS[index_of(SheetColumn::Kp)];
    if (digits.size() > width) {
        r.fault(SheetColumn::Kp, quoted(text) + " terlalu panjang (paling banyak 12 digit)");
        return std::nullopt;
    }
    // Without the test for empty, a missing number would be stored as twelve zeros.
    if (!digits.empty()) digits.insert(0, width - digits.size(), '0');
    return digits;
}

// A code of a word among its words (any case) or its digit.
std::optional<char> coded(std::string_view value, std::initializer_list<std::string_view> words) {
    // The code is the word's place in the list, counted from '1': with the words L and P, both "p"
    // and "2" give '2'. A code is a single digit, so a list may hold nine words at most.
    const std::string u = upper(value);
    char code = '1';
    for (std::string_view w : words) {
        if (u == upper(w) || (u.size() == 1 && u[0] == code)) return code;
        ++code;
    }
    return std::nullopt;
}

// The two lists must name the sexes in the same order, because the place in either list is the
// code.
std::optional<char> sex_code(RowReader& r) {
    const std::string_view text = r.value(SheetColumn::Sex);
    if (text.empty()) r.fault(SheetColumn::Sex, "kosong (L atau P)");
    else if (auto code = coded(text, {"L", "P"}); code) return code;
    else if (auto word = coded(text, {"LELAKI", "PEREMPUAN"}); word) return word;
    else r.fault(SheetColumn::Sex, quoted(text) + " tidak dikenali (L atau P)");
    return std::nullopt;
}

// Any race word not among the five is "Lain"; a digit other than 1 to 5
// is a mistyped code.
std::optional<char> race_code(RowReader& r) {
    const std::string_view text = r.value(SheetColumn::Race);
    if (text.empty()) {
        r.fault(SheetColumn::Race, "kosong (Melayu, Cina, India, Lain atau Asing)");
        return std::nullopt;
    }
    if (auto code = coded(text, {SHEET_RACES[0], SHEET_RACES[1], SHEET_RACES[2], SHEET_RACES[3], SHEET_RACES[4]}))
        return code;
    // Reached only when the text was not one of the codes, so "7" and "12" are refused here and do
    // not fall through to '4'.
    if (all_digits(text)) {
        r.fault(SheetColumn::Race, quoted(text) + " tidak dikenali (1 hingga 5)");
        return std::nullopt;
    }
    // The code that coded gives SHEET_RACES[3]; reordering that list would change which word this
    // stands for.
    return '4';
}

std::optional<char> attendance_code(RowReader& r) {
    // A blank becomes ' ', meaning only that the sheet says nothing. What is finally stored is
    // decided in settle_attendance, once the grades are known.
    const std::string u = upper(r.value(SheetColumn::Attendance));
    if (u.empty()) return ' ';
    if (u == "H" || u == "X") return u[0];
    r.fault(SheetColumn::Attendance, quoted(r.value(SheetColumn::Attendance)) + " tidak dikenali (H atau X)");
    return std::nullopt;
}

// The subjects the row takes, in code order, each with its grade code
// or ' ' when only marked taken.
void read_subjects(RowReader& r, GradeScheme s, SheetCandidate& c) {
    for (const SubjectColumn& col : r.columns.subjects) {
        const std::string_view text = trimmed(r.cell_at(col.cell));
        if (text.empty()) continue;
        char grade = ' ';
        // Only a single character can be a taken mark, and the marks are tried before the scheme's
        // grades. A character in SHEET_TAKEN_MARKS is therefore not read as a grade.
        if (text.size() != 1 || SHEET_TAKEN_MARKS.find(text[0]) == std::string_view::npos) {
            const auto code = grade_code_of(text, s);
            if (!code) {
                r.fault(col.header, "gred " + quoted(text) + " tiada dalam skema " + std::string(scheme_name(s)));
                // The remaining subjects are still read, so that one row can report several bad
                // grades. The candidate is dropped later because ok is now false.
                continue;
            }
            grade = *code;
        }
        // Codes and grades grow together, so grades[i] belongs to codes[i]; settle_attendance and
        // lay_record depend on the two having equal length.
        c.codes.push_back(col.code);
        c.grades += grade;
    }
    if (c.codes.size() > MAX_SUBJECTS)
        r.fault("", std::to_string(c.codes.size()) + " mata pelajaran, lebih daripada " +
                        std::to_string(MAX_SUBJECTS));
}

// Keyed or not: absent from the whole examination ("T" for every
// subject), every subject graded, or none graded (left for the entry
// pass). A row without subjects is keyed when its attendance is given.
void settle_attendance(RowReader& r, char attendance, SheetCandidate& c) {
    // The order of the cases matters. A row without subjects also has ungraded == 0, so it must be
    // caught before the fully graded case, which would turn a blank attendance into 'H'.
    const auto ungraded = std::size_t(std::count(c.grades.begin(), c.grades.end(), ' '));
    // Absence overrides grades given in the row: with five subjects the grades become "TTTTT",
    // whatever the cells held.
    if (attendance == 'X') {
        c.grades.assign(c.codes.size(), 'T');
        c.attendance = 'X';
    } else if (c.codes.empty()) {
        c.attendance = attendance;
    } else if (ungraded == 0) {
        // Eight subjects with eight grades and a blank attendance count as present. A given 'H' is
        // kept.
        c.attendance = attendance == ' ' ? 'H' : attendance;
    } else if (ungraded == c.codes.size()) {
        // An 'H' in the sheet is dropped here, because any attendance other than ' ' makes
        // lay_record treat the candidate as keyed and write grades and results.
        c.attendance = ' ';
    } else {
        // With grades missing for three of eight subjects the row can be neither keyed nor left
        // for entry, so it is refused with "3 daripada 8".
        r.fault("", "gred tidak lengkap (" + std::to_string(ungraded) + " daripada " +
                        std::to_string(c.codes.size()) + " mata pelajaran tanpa gred)");
    }
}

std::optional<SheetCandidate> read_candidate(RowReader& r, GradeScheme s) {
    SheetCandidate c;
    c.row = r.row.number;
    // All columns are read before ok is tested, so one pass reports the faults of the whole row;
    // the order of these calls is the order of its faults.
    auto centre = field_text(r, SheetColumn::Centre, true);
    auto number = field_text(r, SheetColumn::Number, true, 4);
    auto name = name_text(r);
    auto kp = kp_text(r);
    auto sex = sex_code(r);
    auto race = race_code(r);
    auto klass = field_text(r, SheetColumn::Class, false);
    auto attendance = attendance_code(r);
    auto birth = field_text(r, SheetColumn::Birth, false, 6);
    auto religion = field_text(r, SheetColumn::Religion, false);
    read_subjects(r, s, c);
    // Must stand before the dereferences below, as a reader that failed has left its optional
    // empty.
    if (!r.ok) return std::nullopt;
    c.centre = upper(*centre);
    c.number = std::move(*number);
    c.name = std::move(*name);
    c.kp = std::move(*kp);
    c.sex = *sex;
    c.race = *race;
    c.klass = std::move(*klass);
    c.birth = std::move(*birth);
    c.religion = std::move(*religion);
    settle_attendance(r, *attendance, c);
    // Tested again because settle_attendance can refuse the row for incomplete grades.
    if (!r.ok) return std::nullopt;
    return c;
}

// The key of the candidate table's order: centre then number as stored.
std::string order_key(const SheetCandidate& c) { return pad_right(c.centre, 5) + pad_right(c.number, 4); }

// Rows that hold a candidate: not blank throughout, not the template's
// example.
bool blank_row(const SheetRow& row) {
    // A row with no cells at all counts as blank too.
    return std::all_of(row.cells.begin(), row.cells.end(),
                       [](const std::string& cell) { return trimmed(cell).empty(); });
}

bool example_row(const SheetRow& row, const Columns& c) {
    const auto& cell = c.cell[index_of(SheetColumn::Number)];
    // Only the cell's side is put in upper case, so SHEET_EXAMPLE_NUMBER must itself be written
    // that way to match.
    return cell && *cell < row.cells.size() && upper(trimmed(row.cells[*cell])) == SHEET_EXAMPLE_NUMBER;
}

}  // namespace

SheetReading candidates_of_sheet(const SheetRows& rows, const std::string& file, GradeScheme s) {
    SheetReading out;
    Faults faults{file, out};
    // The header is the first row that is not blank, so empty rows above it do no harm.
    auto at = std::find_if(rows.rows.begin(), rows.rows.end(), [](const SheetRow& r) { return !blank_row(r); });
    if (at == rows.rows.end()) {
        faults.whole("tiada baris tajuk");
        return out;
    }
    const std::size_t header_row = at->number;
    const Columns columns = read_headers(*at, faults);
    // With a doubtful header row the cells cannot be assigned to columns, and reading on would
    // only add misleading faults for each candidate.
    if (out.fault_count) return out;
    // Points into the caller's rows, which stay unchanged for the length of this call.
    std::vector<const SheetRow*> kept;
    for (++at; at != rows.rows.end(); ++at)
        if (!blank_row(*at) && !example_row(*at, columns)) kept.push_back(&*at);
    if (kept.empty()) faults.whole("tiada calon selepas baris tajuk (baris " + std::to_string(header_row) + ")");
    if (kept.size() > MAX_CANDIDATES)
        faults.whole(std::to_string(kept.size()) + " calon, lebih daripada " + std::to_string(MAX_CANDIDATES));
    // An empty or oversized sheet stops here, before any row is read in detail.
    if (out.fault_count) return out;

    // From a candidate's padded centre and number to the sheet row that had them first.
    std::unordered_map<std::string, std::size_t> row_of_key;
    out.candidates.reserve(kept.size());
    for (const SheetRow* row : kept) {
        RowReader r{*row, columns, faults};
        auto c = read_candidate(r, s);
        // A row with faults is left out of the duplicate test, since its centre and number may not
        // have been read.
        if (!c) continue;
        // try_emplace leaves an existing entry alone, so later repeats are reported against the
        // first row: the same candidate in rows 5, 9 and 12 gives "5 dan 9" and "5 dan 12". The
        // stored forms are compared, so "57" and "0057" in one centre clash.
        const auto [seen, fresh] = row_of_key.try_emplace(order_key(*c), row->number);
        if (!fresh) {
            r.fault(SheetColumn::Number, "calon " + c->number + " pusat " + c->centre + " dua kali (baris " +
                                             std::to_string(seen->second) + " dan " +
                                             std::to_string(row->number) + ")");
            continue;
        }
        out.candidates.push_back(std::move(*c));
    }
    // Rows that passed are thrown away as well, which keeps a sheet from being added in part.
    if (out.fault_count) {
        out.candidates.clear();
        return out;
    }
    std::stable_sort(out.candidates.begin(), out.candidates.end(),
                     [](const SheetCandidate& a, const SheetCandidate& b) { return order_key(a) < order_key(b); });
    return out;
}

namespace {

// Where each value of a sheet candidate goes in a TM_SPM record.
struct RecordPlaces {
    // Fields are found by name once per table and reused for each record, so laying a record needs
    // no search by name.
    FieldSlice name, kp, birth, sex, race, religion, centre, number, klass, jum_mp, attendance;
    std::array<FieldSlice, MAX_SUBJECTS> code, grade;
    std::vector<std::pair<FieldSlice, int CandidateResult::*>> results;
};

FieldSlice slice(TableRef t, const std::string& name) { return FieldSlice(t, t.field_pos(name)); }

RecordPlaces record_places(TableRef t, GradeScheme s) {
    // Filled by position, in the order the members are declared. They share one type, so swapping
    // two of them would compile and put values into the wrong fields.
    RecordPlaces p{slice(t, "NAMA_CAL"),  slice(t, "No_Kp"),    slice(t, "T_Lahir"),
                   slice(t, "Jantina"),   slice(t, "Keturunan"), slice(t, "Agama"),
                   slice(t, "No_Pusat"),  slice(t, "No_Calon"), slice(t, "No_Kelas"),
                   slice(t, "Jum_MP"),    slice(t, "Kehadiran"), {}, {}, {}};
    for (std::size_t i = 0; i < MAX_SUBJECTS; ++i) {
        // The table numbers its slots from 1: index 0 is M_Pel_1 and index 11 is M_Pel_12.
        p.code[i] = slice(t, "M_Pel_" + std::to_string(i + 1));
        p.grade[i] = slice(t, "G_PEL_" + std::to_string(i + 1));
    }
    // The result fields differ by scheme; each is paired with the member of CandidateResult that
    // supplies its number.
    for (const auto& [field, member] : result_fields(s))
        p.results.emplace_back(slice(t, std::string(field)), member);
    return p;
}

// One candidate's record, laid into a blank one: as the board import
// stores a candidate, and for a keyed one as the entry form saves it.
void lay_record(const RecordPlaces& p, const SheetCandidate& c, GradeScheme s, char* rec) {
    p.name.put(rec, c.name);
    p.kp.put(rec, c.kp);
    p.birth.put(rec, c.birth);
    p.sex.put(rec, std::string_view(&c.sex, 1));
    p.race.put(rec, std::string_view(&c.race, 1));
    p.religion.put(rec, c.religion);
    p.centre.put(rec, c.centre);
    p.number.put(rec, c.number);
    p.klass.put(rec, c.klass);
    // Keeps a list from another caller within the twelve slots. Candidates from
    // candidates_of_sheet already fit.
    const std::size_t n = std::min(c.codes.size(), MAX_SUBJECTS);
    for (std::size_t i = 0; i < n; ++i) {
        p.code[i].put(rec, c.codes[i]);
        if (c.attendance != ' ' && i < c.grades.size()) p.grade[i].put(rec, std::string_view(&c.grades[i], 1));
    }
    p.jum_mp.put(rec, std::to_string(n));
    // A candidate not yet keyed keeps the blank record's content in the grade, attendance and
    // result fields, while the subjects and Jum_MP are already in place.
    if (c.attendance == ' ') return;
    p.attendance.put(rec, std::string_view(&c.attendance, 1));
    const CandidateResult r = candidate_result(c.grades, c.codes, int(c.codes.size()), s);
    for (const auto& [field, member] : p.results) field.put(rec, std::to_string(r.*member));
}

}  // namespace

bool append_sheet_candidates(TableRef table, const std::vector<SheetCandidate>& candidates,
                             GradeScheme s, std::string* err) {
    if (!table) {
        if (err) *err = "Jadual calon TM_SPM tidak dibuka.";
        return false;
    }
    const RecordPlaces places = record_places(table, s);
    // The starting content of each new record, so a field that lay_record does not write holds
    // what a blank record has.
    const std::string blank = table.blank_record();
    const std::size_t length = blank.size();
    const bool built = table.append_built(candidates.size(), [&](char* records) {
        for (const SheetCandidate& c : candidates) {
            // The whole record is copied before any field is laid over it, so nothing depends on
            // what the buffer held. Records follow one another without gaps, length bytes each.
            std::memcpy(records, blank.data(), length);
            lay_record(places, c, s, records);
            records += length;
        }
    }, err);
    if (built && table.commit(err)) return true;
    // Called without err, so that the reason given by the failed append or commit stays in place
    // for the caller.
    table.discard();
    return false;
}

SheetCheck check_candidate_sheet(const std::string& path, GradeScheme s) {
    SheetCheck check;
    SheetRows rows;
    std::string err;
    // When the file cannot be read its reason becomes the only fault, and append stays unset.
    if (!read_sheet(path, &rows, &err)) {
        check.faults.push_back(err);
        check.fault_count = 1;
        return check;
    }
    // Keeps what follows the last slash or backslash. For a bare file name find_last_of returns
    // npos, and npos + 1 wraps to 0, so the whole name is kept.
    SheetReading reading = candidates_of_sheet(rows, path.substr(path.find_last_of("/\\") + 1), s);
    check.faults = std::move(reading.faults);
    check.fault_count = reading.fault_count;
    // The append is set only for a sheet without faults. It owns its candidates and scheme, so it
    // can run after the rows and the reading are gone; a caller has to check that it is set.
    if (check.fault_count == 0)
        check.append = [candidates = std::move(reading.candidates), s](TableRef table, std::string* e) {
            return append_sheet_candidates(table, candidates, s, e);
        };
    return check;
}
