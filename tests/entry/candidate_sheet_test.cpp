// A centre's candidate sheet read into candidates (rows made in memory,
// as the sheet reader gives them) and appended to a real candidate table,
// read back with python3-dbfread.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "analysis/grade.h"
#include "entry/candidate_sheet.h"
#include "entry/entry.h"
#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/term/terminal.h"
#include "support/dbf_tools.h"
#include "support/headless.h"

namespace {

constexpr GradeScheme APLUS = GradeScheme::APLUS_G;
constexpr GradeScheme A1G9 = GradeScheme::A1_G9;
// Given to candidates_of_sheet for the start of its messages; the rows are made in memory and no
// such file is written here.
const std::string FILE_NAME = "CALON.xlsx";

// Times hold for an optimised build; a Debug or sanitizer build runs
// many times slower.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
constexpr double SLOWER = 1;
#else
constexpr double SLOWER = 20;
#endif

// Rows numbered from 1 as a spreadsheet shows them.
SheetRows sheet(const std::vector<std::vector<std::string>>& rows) {
    SheetRows out;
    // The header is row 1, so the first candidate of a plain sheet is row 2 in messages and in
    // SheetCandidate::row.
    for (std::size_t i = 0; i < rows.size(); ++i) out.rows.push_back({i + 1, rows[i]});
    return out;
}

// A candidate as one line: row, centre, number, name, KP, sex, race,
// class, attendance, birth, religion, then each subject "code=grade".
std::string line(const SheetCandidate& c) {
    std::string s = std::to_string(c.row) + "|" + c.centre + "|" + c.number + "|" + c.name + "|" + c.kp +
                    "|" + c.sex + "|" + c.race + "|" + c.klass + "|" + c.attendance + "|" + c.birth + "|" +
                    c.religion + "|";
    // Codes and grades run in parallel. A grade missing at the end shows as "?", so lists of
    // unequal length fail the comparison instead of being read past their end. A subject without a
    // grade holds a space and gives "1103=  " with the separator.
    for (std::size_t i = 0; i < c.codes.size(); ++i)
        s += c.codes[i] + "=" + (i < c.grades.size() ? std::string(1, c.grades[i]) : "?") + " ";
    return s;
}

std::vector<std::string> lines(const SheetReading& r) {
    std::vector<std::string> out;
    for (const SheetCandidate& c : r.candidates) out.push_back(line(c));
    return out;
}

// These seven fill columns A to G, so the first header a test adds is column H in the messages.
const std::vector<std::string> HEADERS = {"No Pusat", "Angka Giliran", "Nama", "No KP",
                                          "Jantina", "Keturunan", "Kelas"};

// A sheet of the layout's headers (and `more`), with rows of their values.
SheetRows plain_sheet(const std::vector<std::string>& more, std::vector<std::vector<std::string>> rows) {
    // Both lists are copies, so the header goes in front without changing HEADERS or the caller's
    // rows.
    std::vector<std::string> header = HEADERS;
    header.insert(header.end(), more.begin(), more.end());
    rows.insert(rows.begin(), header);
    return sheet(rows);
}

// A valid row of the layout's headers: centre AB123, the number given.
std::vector<std::string> pupil(const std::string& number, std::vector<std::string> more = {}) {
    // All pupils share one name and identity card number; only centre and number tell candidates
    // apart. The values in `more` follow the added headers in order, and a row may end before its
    // header does, the cells left out counting as blank.
    std::vector<std::string> row = {"AB123", number, "ALI BIN ABU", "050312101234", "L", "Melayu", "5A"};
    row.insert(row.end(), more.begin(), more.end());
    return row;
}

}  // namespace

// ------------------------------------------------------------ good sheets

TEST(CandidateSheet, GoodSheetOfEachSchemeReadToItsCandidates) {
    // The wanted lines stand in the order of centre and then number, and their subjects in code
    // order, whatever the order of the sheet. The row number at the front shows which row each
    // candidate came from.
    struct Case {
        GradeScheme scheme;
        std::vector<std::vector<std::string>> rows;
        std::vector<std::string> want;
    };
    // In the first sheet the example "contoh " is known despite its case and trailing blank, and
    // it still counts as row 2. "Bumiputera Sabah" becomes race 4. Ten digits of identity card are
    // filled to 005031210123 and the birth date 50312 to 050312. The candidate with Kehadiran X
    // has T stored for 1249 although the cell says G: absence outweighs a grade.
    const Case cases[] = {
        {APLUS,
         {
             // Columns in an odd order, headers in other cases and with
             // "." and "_", an unknown header, a subject's name after its
             // code, the derived columns of the results sheet.
             {"Kelas", "1449 Matematik", "No. Pusat", "nama", "Catatan", "ANGKA_GILIRAN", "jantina", "No KP",
              "Kaum", "1103 Bahasa Melayu", "Kehadiran", "1249-SEJ", "Tarikh Lahir", "Agama", "Jum MP",
              "Gred Purata"},
             {"5A", "A", "ab124", "CONTOH NAMA", "", "contoh ", "L", "", "Melayu", "A+", "", "A", "", "", "", ""},
             {"5A", "A+", "AB124", "SITI AMINAH", "nota", "12", "Perempuan", "050312-10-1234", "melayu", "b",
              "", "th", "050312", "1", "3", "4.5"},
             {"5B", "x", "AB123", "  TAN AH KOW ", "", "7", "l", "5031210123", "Cina", "/", "", "X", "50312",
              "2"},
             {"  ", " ", "", "", "", "", ""},  // blanks only: passed over
             {"5B", "", "AB123", "MUTHU A/L RAMA", "", "0003", "1", "050312 10 1234", "3", "", "X", "G", "", ""},
             {"5C", "G", "AB123", "D\xE2\x80\x99SOUZA JOHN", "", "0001", "2", "", "Bumiputera Sabah", "C+", "H",
              "E", "", "", "", ""},
         },
         {
             "7|AB123|0001|D'SOUZA JOHN||2|4|5C|H|||1103=5 1249=8 1449=9 ",
             "6|AB123|0003|MUTHU A/L RAMA|050312101234|1|3|5B|X|||1249=T ",
             "4|AB123|0007|  TAN AH KOW|005031210123|1|2|5B| |050312|2|1103=  1249=  1449=  ",
             "3|AB124|0012|SITI AMINAH|050312101234|2|1|5A|H|050312|1|1103=4 1249=T 1449=0 ",
         }},
        {A1G9,
         {
             {"1119", "no calon", "NO PUSAT", "Nama", "No KP", "Jantina", "Keturunan", "Kelas", "Kehadiran",
              "1103 BM"},
             {"1", "1", "CD001", "AMIN", "1", "2", "5", "4S", "", "9g"},
             {"x", "2", "CD001", "CHONG", "", "L", "Asing", "4S", "H", "x"},
             {"T", "3", "CD001", "RAVI", "", "L", "India", "4S", "h", "1a"},
             {"", "4", "CD001", "WONG", "", "L", "Cina", "4S", "X", ""},
             {"", "5", "CD001", "LIM", "", "L", "Cina", "4S", "", ""},
         },
         {
             "2|CD001|0001|AMIN|000000000001|2|5|4S|H|||1103=9 1119=1 ",
             // Marks only: the entry pass asks, whatever Kehadiran says.
             "3|CD001|0002|CHONG||1|5|4S| |||1103=  1119=  ",
             "4|CD001|0003|RAVI||1|3|4S|H|||1103=1 1119=T ",
             // No subject: keyed only when its attendance is given.
             "5|CD001|0004|WONG||1|2|4S|X|||",
             "6|CD001|0005|LIM||1|2|4S| |||",
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(scheme_name(c.scheme));
        const SheetReading r = candidates_of_sheet(sheet(c.rows), FILE_NAME, c.scheme);
        // Comparing with an empty list rather than testing empty() makes a failure print the
        // messages themselves.
        EXPECT_EQ(r.faults, std::vector<std::string>{});
        EXPECT_EQ(r.fault_count, 0u);
        EXPECT_EQ(lines(r), c.want);
    }
}

TEST(CandidateSheet, NameCutToTheFieldAndNumbersPaddedAsStored) {
    // Five letters more than the forty the name field holds. A long name is cut without a fault,
    // unlike a long centre, number or class, which is refused.
    const std::string long_name(45, 'N');
    // "1-2" loses its dash and is filled to twelve digits, and "311" becomes 000311, which is no
    // real day: the birth date is padded here, not checked against a calendar. A centre of four
    // characters is accepted and put in capitals.
    const SheetReading r = candidates_of_sheet(
        plain_sheet({"Tarikh Lahir"}, {{"ab12", "9", long_name + "   ", "1-2", "P", "Lain", "5", "311"}}),
        FILE_NAME, APLUS);
    ASSERT_EQ(r.faults, std::vector<std::string>{});
    EXPECT_EQ(lines(r), std::vector<std::string>{"2|AB12|0009|" + std::string(40, 'N') +
                                                  "|000000000012|2|4|5| |000311||"});
}

// ------------------------------------------------------------- bad sheets

TEST(CandidateSheet, BadSheetsEachWithItsMessage) {
    // An empty fault list marks a sheet that must be accepted.
    struct Case {
        const char* what;
        GradeScheme scheme;
        SheetRows rows;
        std::vector<std::string> faults;
    };
    const std::vector<std::string> subjects = {"1103", "1119"};
    // One code more than the twelve subject slots of a candidate's record.
    const std::vector<std::string> thirteen = {"1103", "1119", "1223", "1249", "1449", "1511", "3472",
                                               "4531", "4541", "4551", "5226", "6354", "9111"};
    // The columns named in a message are counted from A over the whole header: Kaum repeats
    // Keturunan, so F and H clash. Numbers are compared after padding, which makes "12" and "0012"
    // one candidate, yet the same number in another centre is allowed. A long value or header is
    // quoted by its first 24 characters and three dots. One row can give several faults, named in
    // the layout's order of columns.
    const Case cases[] = {
        {"empty sheet", APLUS, sheet({}), {"CALON.xlsx: tiada baris tajuk."}},
        {"headers and the example only", APLUS, plain_sheet({}, {pupil("Contoh")}),
         {"CALON.xlsx: tiada calon selepas baris tajuk (baris 1)."}},
        {"required columns missing", APLUS, sheet({{"No Pusat", "Nama", "No KP", "Keturunan", "Kelas"}, pupil("1")}),
         {"CALON.xlsx baris 1: tiada lajur Angka Giliran.", "CALON.xlsx baris 1: tiada lajur Jantina."}},
        {"a column twice", APLUS, plain_sheet({"Kaum"}, {pupil("1", {"Cina"})}),
         {"CALON.xlsx baris 1, lajur Kaum: dua kali (lajur F dan H)."}},
        {"a code of five digits", APLUS, plain_sheet({"11031 BM"}, {pupil("1", {"A"})}),
         {"CALON.xlsx baris 1, lajur 11031 BM: kod terlalu panjang (paling banyak 4 digit)."}},
        {"a code in two columns", APLUS, plain_sheet({"1103", "1119", "1103 BM"}, {pupil("1")}),
         {"CALON.xlsx baris 1, lajur 1103 BM: kod 1103 dua kali (lajur H dan J)."}},
        {"unknown sex", APLUS, plain_sheet({}, {{"AB123", "17", "ALI", "", "M", "Melayu", "5A"}}),
         {"CALON.xlsx baris 2, lajur Jantina: 'M' tidak dikenali (L atau P)."}},
        {"blank sex and race", APLUS, plain_sheet({}, {{"AB123", "17", "ALI", "", " ", "", "5A"}}),
         {"CALON.xlsx baris 2, lajur Jantina: kosong (L atau P).",
          "CALON.xlsx baris 2, lajur Keturunan: kosong (Melayu, Cina, India, Lain atau Asing)."}},
        {"race code out of range", APLUS, plain_sheet({}, {{"AB123", "17", "ALI", "", "L", "7", "5A"}}),
         {"CALON.xlsx baris 2, lajur Keturunan: '7' tidak dikenali (1 hingga 5)."}},
        {"a number twice in a centre", APLUS, plain_sheet({}, {pupil("12"), pupil("13"), pupil("0012")}),
         {"CALON.xlsx baris 4, lajur Angka Giliran: calon 0012 pusat AB123 dua kali (baris 2 dan 4)."}},
        {"one number in two centres", APLUS,
         plain_sheet({}, {pupil("12"), {"AB124", "12", "ALI", "", "L", "Cina", "5A"}}), {}},
        {"grade the scheme lacks", APLUS, plain_sheet(subjects, {pupil("1", {"Z", "A"})}),
         {"CALON.xlsx baris 2, lajur 1103: gred 'Z' tiada dalam skema A+-G."}},
        {"A+-G grades in a 1A-9G set", A1G9, plain_sheet(subjects, {pupil("1", {"A+", "0"})}),
         {"CALON.xlsx baris 2, lajur 1103: gred 'A+' tiada dalam skema 1A-9G.",
          "CALON.xlsx baris 2, lajur 1119: gred '0' tiada dalam skema 1A-9G."}},
        {"grades incomplete", APLUS, plain_sheet(subjects, {pupil("1", {"A", "x"})}),
         {"CALON.xlsx baris 2: gred tidak lengkap (1 daripada 2 mata pelajaran tanpa gred)."}},
        {"thirteen subjects", APLUS, plain_sheet(thirteen, {pupil("1", std::vector<std::string>(13, "x"))}),
         {"CALON.xlsx baris 2: 13 mata pelajaran, lebih daripada 12."}},
        {"values too long", APLUS, plain_sheet({"Agama"}, {{"ABC123", "12345", "ALI", "", "L", "Cina", "5AB", "12"}}),
         {"CALON.xlsx baris 2, lajur No Pusat: 'ABC123' terlalu panjang (paling banyak 5 aksara).",
          "CALON.xlsx baris 2, lajur Angka Giliran: '12345' terlalu panjang (paling banyak 4 aksara).",
          "CALON.xlsx baris 2, lajur Kelas: '5AB' terlalu panjang (paling banyak 2 aksara).",
          "CALON.xlsx baris 2, lajur Agama: '12' terlalu panjang (paling banyak 1 aksara)."}},
        {"identity card numbers", APLUS,
         plain_sheet({}, {{"AB123", "1", "ALI", "A1234567", "L", "Cina", "5"},
                          {"AB123", "2", "ABU", "0503121012345", "L", "Cina", "5"}}),
         {"CALON.xlsx baris 2, lajur No KP: 'A1234567' bukan No KP (digit, boleh dengan '-').",
          "CALON.xlsx baris 3, lajur No KP: '0503121012345' terlalu panjang (paling banyak 12 digit)."}},
        {"names", APLUS,
         plain_sheet({}, {{"AB123", "1", "\xC5\x81UKASZ", "", "L", "Asing", "5"},
                          {"AB123", "2", "   ", "", "L", "Asing", "5"},
                          {"AB123", "3", "ALI\x01", "", "L", "Asing", "5"}}),
         {"CALON.xlsx baris 2, lajur Nama: aksara '\xC5\x81' (U+0141) tiada dalam kod halaman 437.",
          "CALON.xlsx baris 3, lajur Nama: kosong.",
          "CALON.xlsx baris 4, lajur Nama: aksara U+0001 tiada dalam kod halaman 437."}},
        {"blank keys and attendance", APLUS, plain_sheet({"Kehadiran"}, {{"", "", "ALI", "", "L", "Cina", "5", "Y"}}),
         {"CALON.xlsx baris 2, lajur No Pusat: kosong.", "CALON.xlsx baris 2, lajur Angka Giliran: kosong.",
          "CALON.xlsx baris 2, lajur Kehadiran: 'Y' tidak dikenali (H atau X)."}},
        {"a long value quoted in part", APLUS,
         plain_sheet({}, {{"AB123", "1", "ALI", "", "Lelaki atau perempuan entah", "Cina", "5"}}),
         {"CALON.xlsx baris 2, lajur Jantina: 'Lelaki atau perempuan en...' tidak dikenali (L atau P)."}},
        {"a long header named in part", APLUS, plain_sheet({"1103 Bahasa Melayu (Kertas 1 dan 2)"}, {pupil("1", {"K"})}),
         {"CALON.xlsx baris 2, lajur 1103 Bahasa Melayu (Kert...: gred 'K' tiada dalam skema A+-G."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SheetReading r = candidates_of_sheet(c.rows, FILE_NAME, c.scheme);
        EXPECT_EQ(r.faults, c.faults);
        // Counted apart from the list, because the list stops at five while the count goes on.
        EXPECT_EQ(r.fault_count, c.faults.size());
        if (!c.faults.empty()) {
            // A single fault refuses the whole sheet, so a caller never gets part of the
            // candidates.
            EXPECT_TRUE(r.candidates.empty());
        }
    }
}

TEST(CandidateSheet, FirstFiveFaultsKeptInRowOrderAndAllCounted) {
    std::vector<std::vector<std::string>> rows;
    // A good row first, so the faults begin at row 3.
    rows.push_back(pupil("1"));
    // "Jawa" gives no fault: an unknown race in words is accepted, while a digit outside 1 to 5 is
    // not, as the 7 in the next row shows.
    rows.push_back({"AB123", "2", "ALI", "", "M", "Jawa", "5"});        // one fault
    rows.push_back({"AB123", "3", "ALI", "X", "M", "7", "5"});         // three
    // Six rows with a blank name, one fault each: 1 + 3 + 6 makes the ten counted. The list is
    // full after 1 + 3 + 1, so it ends with the first of these, at row 5.
    for (int n = 4; n <= 9; ++n) rows.push_back({"AB123", std::to_string(n), "", "", "L", "Cina", "5"});
    const SheetReading r = candidates_of_sheet(plain_sheet({}, rows), FILE_NAME, APLUS);
    EXPECT_EQ(r.fault_count, 10u);
    EXPECT_EQ(r.faults, (std::vector<std::string>{
                            "CALON.xlsx baris 3, lajur Jantina: 'M' tidak dikenali (L atau P).",
                            "CALON.xlsx baris 4, lajur No KP: 'X' bukan No KP (digit, boleh dengan '-').",
                            "CALON.xlsx baris 4, lajur Jantina: 'M' tidak dikenali (L atau P).",
                            "CALON.xlsx baris 4, lajur Keturunan: '7' tidak dikenali (1 hingga 5).",
                            "CALON.xlsx baris 5, lajur Nama: kosong.",
                        }));
    EXPECT_TRUE(r.candidates.empty());
}

TEST(CandidateSheet, AtMost9999CandidatesReadQuickly) {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> codes = {"1103", "1119", "1223", "1249", "1449",
                                            "3472", "4531", "4541", "4551", "5226"};
    // Candidate numbers have four digits, so 9999 is as many as one centre can number from 1. With
    // ten grades each, the sheet has nearly a hundred thousand grades to look up.
    for (int n = 1; n <= 9999; ++n) rows.push_back(pupil(std::to_string(n), std::vector<std::string>(10, "B+")));
    rows.push_back(pupil("CONTOH"));  // the example row is no candidate
    const auto start = std::chrono::steady_clock::now();
    const SheetReading full = candidates_of_sheet(plain_sheet(codes, rows), FILE_NAME, APLUS);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(full.fault_count, 0u);
    // The example is the ten-thousandth row under the header and must not tip the sheet over the
    // limit.
    ASSERT_EQ(full.candidates.size(), 9999u);
    EXPECT_EQ(full.candidates.back().number, "9999");
    EXPECT_LT(seconds, 1.0 * SLOWER);

    // The example gives way to a real candidate, which makes one too many. Its five-digit number
    // would be a fault of its own, but the count is reported alone.
    rows.back() = pupil("10000");
    const SheetReading over = candidates_of_sheet(plain_sheet(codes, rows), FILE_NAME, APLUS);
    EXPECT_EQ(over.faults, std::vector<std::string>{"CALON.xlsx: 10000 calon, lebih daripada 9999."});
    EXPECT_EQ(over.fault_count, 1u);
    EXPECT_TRUE(over.candidates.empty());
}

TEST(CandidateSheet, ReaderRefusalIsTheOneFault) {
    // Nothing is written into this directory, so the reader has no file to open and its refusal
    // must come back as an ordinary fault.
    WorkDir dir("raporix-sheet");
    const SheetCheck check = check_candidate_sheet(dir / "CALON.csv", APLUS);
    ASSERT_EQ(check.faults.size(), 1u);
    EXPECT_EQ(check.fault_count, 1u);
    // Only the file's name is looked for, so the reader's wording can change without breaking this
    // test.
    EXPECT_NE(check.faults[0].find("CALON.csv"), std::string::npos) << check.faults[0];
    // A refused sheet carries no append step, so there is nothing a caller could run on a table.
    EXPECT_FALSE(check.append);
}

// ---------------------------------------------------------------- append

namespace {

const std::string TABLE = "TMSET.DBF";

// The candidate table (and the subject master where a test opens it)
// held as an open set holds them.
class SheetAppend : public dbftest::InTempDir {
protected:
    // The tables are closed before the base class ends its work on the directory. Tests that
    // closed the set themselves come through here too, so close() is called twice for them.
    void TearDown() override {
        set_.close();
        InTempDir::TearDown();
    }
    // BINAFAIL makes the table for the scheme and db_open then opens it into set_.candidates,
    // where table() and the entry form find it. The scheme here must be the one later given to
    // read() and append_sheet_candidates().
    void open_table(GradeScheme s) {
        std::string err;
        ASSERT_TRUE(BINAFAIL(TABLE, &err, s)) << err;
        ASSERT_TRUE(db_open(TABLE, TM_SPM, &set_.candidates, &err)) << err;
    }
    // Asked for at each use, since a test may close the table and open another in its place.
    TableRef table() const { return set_.candidates.get(); }
    SheetReading read(GradeScheme s, const std::vector<std::string>& codes,
                      const std::vector<std::vector<std::string>>& rows) {
        SheetReading r = candidates_of_sheet(plain_sheet(codes, rows), FILE_NAME, s);
        // An EXPECT, as the function returns a value; a fault leaves the reading without
        // candidates, so the checks after it fail as well.
        EXPECT_EQ(r.faults, std::vector<std::string>{});
        return r;
    }
    OpenSet set_;
};

const std::vector<std::string> APLUS_CODES = {"1103", "1119", "1249", "1449"};

}  // namespace

TEST_F(SheetAppend, CandidatesStoredAsTheTablesKeepThem) {
    open_table(APLUS);
    // Subject columns in falling code order and candidates in the order 2, 1, 3, so that the
    // stored order shows both sorts.
    const SheetReading r = read(APLUS, {"1449", "1249", "1119", "1103", "Kehadiran", "Tarikh Lahir", "Agama"},
                                {pupil("2", {"TH", "g", "B", "A+", "", "050312", "1"}),
                                 pupil("1", {"x", "", "x", "/"}),
                                 pupil("3", {"", "A", "", "C", "X"})});
    std::string err;
    ASSERT_TRUE(append_sheet_candidates(table(), r.candidates, APLUS, &err)) << err;
    // Python reads the file only after the table is closed.
    set_.close();

    const dbftest::ReadRows rows = dbftest::dbfread_rows(TABLE);
    ASSERT_EQ(rows.size(), 3u);
    // Not keyed: attendance, grades and counts blank, as the board import
    // leaves a candidate.
    auto at = rows[0];
    // A copy of the row is used because operator[] needs a map it may change. A field the table
    // lacks gives an empty string, which fails the comparison instead of throwing.
    EXPECT_EQ(at["NO_CALON"], "0001");
    EXPECT_EQ(at["NO_PUSAT"], "AB123");
    // The name fills its field of forty: 11 letters and 29 blanks.
    EXPECT_EQ(at["NAMA_CAL"], "ALI BIN ABU" + std::string(29, ' '));
    EXPECT_EQ(at["NO_KP"], "050312101234");
    EXPECT_EQ(at["JANTINA"] + at["KETURUNAN"] + at["NO_KELAS"], "115A");
    // A code has four digits in a field of seven, so three blanks follow each.
    EXPECT_EQ(at["M_PEL_1"] + at["M_PEL_2"] + at["M_PEL_3"], "1103   1119   1449   ");
    EXPECT_EQ(at["M_PEL_4"], std::string(7, ' '));
    // Subjects are counted from the marks alone, so JUM_MP is filled even though no grade has been
    // keyed.
    EXPECT_EQ(at["JUM_MP"], " 3");
    EXPECT_EQ(at["G_PEL_1"] + at["G_PEL_2"] + at["G_PEL_3"] + at["KEHADIRAN"], "    ");
    // Three fields of two characters and LAYAKSIJIL with one make the seven blanks.
    EXPECT_EQ(at["BIL_APLUS"] + at["JUM_LULUS"] + at["LULUS_BM"] + at["LAYAKSIJIL"], std::string(7, ' '));

    // Keyed, every grade in its slot (code order), the counts of A+-G:
    // A+ in 1103, B in 1119, G in 1249 (Sejarah failed), TH in 1449.
    at = rows[1];
    EXPECT_EQ(at["NO_CALON"], "0002");
    EXPECT_EQ(at["T_LAHIR"] + at["AGAMA"], "0503121");
    EXPECT_EQ(at["M_PEL_1"] + at["M_PEL_2"] + at["M_PEL_3"] + at["M_PEL_4"], "1103   1119   1249   1449   ");
    // The sheet gave TH, G, B, A+ for 1449, 1249, 1119, 1103. Sorted by code they become A+, B, G,
    // TH, stored as 0, 4, 9, T, and the fifth slot stays blank.
    EXPECT_EQ(at["G_PEL_1"] + at["G_PEL_2"] + at["G_PEL_3"] + at["G_PEL_4"] + at["G_PEL_5"], "049T ");
    EXPECT_EQ(at["JUM_MP"], " 4");
    EXPECT_EQ(at["KEHADIRAN"], "H");
    // Each group is the sum of its grades: JUM_A is 1 + 0 + 0 and JUM_B 0 + 1. A+ and B make the
    // two passes; G and T add none. BIL_G is 1, so the T is not counted as a G.
    const std::map<std::string, std::string> counts = {
        {"BIL_APLUS", " 1"}, {"BIL_A", " 0"},  {"BIL_AMINUS", " 0"}, {"JUM_A", " 1"},      {"BIL_BPLUS", " 0"},
        {"BIL_B", " 1"},     {"JUM_B", " 1"},  {"BIL_CPLUS", " 0"},  {"BIL_C", " 0"},      {"JUM_C", " 0"},
        {"BIL_D", " 0"},     {"BIL_E", " 0"},  {"JUM_DE", " 0"},     {"BIL_G", " 1"},      {"JUM_LULUS", " 2"},
        {"LULUS_SEMU", " 2"}, {"LULUS_BM", " 1"}, {"LAYAKSIJIL", "2"},
    };
    for (const auto& [field, value] : counts) EXPECT_EQ(at[field], value) << field;

    // Absent from the whole examination: "T" for each subject taken.
    at = rows[2];
    EXPECT_EQ(at["M_PEL_1"] + at["M_PEL_2"], "1103   1249   ");
    // The row gave C for 1103 and A for 1249, and both are replaced by T. The slots close up, so
    // 1249 is the second subject although 1119 lies between them in the header.
    EXPECT_EQ(at["G_PEL_1"] + at["G_PEL_2"] + at["G_PEL_3"] + at["KEHADIRAN"], "TT X");
    // No passes of two subjects. LULUS_BM is 3 here, where 1103 was missed, against 1 for the pass
    // in the record before.
    EXPECT_EQ(at["JUM_LULUS"] + at["LULUS_SEMU"] + at["LULUS_BM"] + at["LAYAKSIJIL"], " 0 2 32");
}

TEST_F(SheetAppend, RefusedWriteLeavesTheTableAsTheFileHasIt) {
    open_table(A1G9);
    std::string err;
    // One candidate is written first, so there is a record to keep and the refusal is not tried on
    // an empty table alone.
    const SheetReading first = read(A1G9, {"1103"}, {pupil("1", {"1"})});
    ASSERT_TRUE(append_sheet_candidates(table(), first.candidates, A1G9, &err)) << err;
    const std::string before = dbftest::read_file(TABLE);
    const SheetReading more = read(A1G9, {"1103"}, {pupil("2", {"2"}), pupil("3", {"x"})});
    // The hook answers with an error number, and 0 lets the operation go on. Everything but the
    // sync of the directory fails as on a full disk.
    fileio::set_fault_hook([](fileio::Op op, const std::string&) { return op == fileio::Op::SyncDir ? 0 : ENOSPC; });
    EXPECT_FALSE(append_sheet_candidates(table(), more.candidates, A1G9, &err));
    // Taken off at once, or the reading and the commit below would fail as well.
    fileio::set_fault_hook({});
    EXPECT_NE(err.find("cakera penuh"), std::string::npos) << err;
    // Both new records must leave the table in memory too. Comparing the file alone would miss
    // records still waiting for the next write.
    EXPECT_EQ(table().reccount(), 1);
    EXPECT_EQ(dbftest::read_file(TABLE), before);
    // The next commit brings in nothing of the refused candidates.
    ASSERT_TRUE(table().commit(&err)) << err;
    set_.close();
    // Read after a commit that succeeded, so the one record shows that nothing was left to be
    // written late.
    EXPECT_EQ(dbftest::dbfread_rows(TABLE).size(), 1u);
}

TEST_F(SheetAppend, NineThousandCandidatesAppendQuickly) {
    open_table(APLUS);
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> codes = {"1103", "1119", "1223", "1249", "1449",
                                            "3472", "4531", "4541", "4551", "5226"};
    // The largest sheet that is accepted, with every grade keyed, so the counts are worked out for
    // each record as well.
    for (int n = 1; n <= 9999; ++n) rows.push_back(pupil(std::to_string(n), std::vector<std::string>(10, "A-")));
    const SheetReading r = read(APLUS, codes, rows);
    std::string err;
    // The clock starts after the sheet has been read, so only the append is timed.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(append_sheet_candidates(table(), r.candidates, APLUS, &err)) << err;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(table().reccount(), 9999);
    EXPECT_LT(seconds, 0.3 * SLOWER);
}

// A candidate keyed from the sheet is stored byte for byte as the entry
// form stores the same grades keyed by hand.
TEST_F(SheetAppend, KeyedCandidateEqualsTheFormsRecord) {
    // The cells follow APLUS_CODES with Kehadiran last. `typed` starts with the attendance key,
    // followed by the grades in code order: "Ha+a-t9T" is H, then a+, a-, t and 9 for the four
    // subjects, and a last T that is no grade. An absent candidate has no grades to key, so "XT"
    // goes straight from attendance to that T.
    struct Case {
        GradeScheme scheme;
        std::vector<std::string> cells;  // 1103 1119 1249 1449 Kehadiran, as the sheet writes them
        std::string typed;               // as the secretary keys them
    };
    // Both ways of writing a grade are covered: the digit 9 is taken for G in the A+-G scheme, and
    // 1A and 1 are the same in the other. The last case leaves 1119 empty, so its record has three
    // subjects, each stored as T.
    const Case cases[] = {
        {APLUS, {"A+", "a-", "TH", "9", ""}, "Ha+a-t9T"},
        {APLUS, {"C+", "D", "B+", "E", "h"}, "Hc+db+eT"},
        {A1G9, {"1A", "6", "t", "9G", ""}, "H16t9T"},
        {A1G9, {"x", "", "/", "x", "X"}, "XT"},
    };
    std::vector<std::string> headers = APLUS_CODES;
    headers.push_back("Kehadiran");
    std::vector<RecordValues> master;
    // The form works with an open subject master, so each code the sheet uses gets a record there.
    for (const std::string& code : APLUS_CODES) master.push_back({code, "SUBJEK " + code, "1"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string err;
        // The tables of the case before are still open here and must be closed before their files
        // are made again.
        set_.close();
        ASSERT_TRUE(db_create_filled("DATAMP.DBF", subject_layout(), master, &err)) << err;
        ASSERT_TRUE(SETNAMAMP("DATAMP.DBF", &set_.master, &err)) << err;

        open_table(c.scheme);
        const SheetReading keyed = read(c.scheme, headers, {pupil("1", c.cells)});
        ASSERT_TRUE(append_sheet_candidates(table(), keyed.candidates, c.scheme, &err)) << err;
        // Moves to the first record, the one candidate just appended.
        table().go_top();
        // Copied into a string because the view belongs to the table, which is closed on the next
        // line.
        const std::string from_sheet(table().record_view());
        // Only the candidate table is closed; the subject master stays open for the form.
        set_.candidates.close();

        // The same subjects marked taken, keyed in the form.
        std::vector<std::string> marks;
        // Every taken subject becomes a plain mark and an empty cell stays empty, so both records
        // have the same subjects. Kehadiran is left out, which leaves the row one cell short and
        // the candidate not keyed until the form does it.
        for (std::size_t i = 0; i < APLUS_CODES.size(); ++i) marks.push_back(c.cells[i].empty() ? "" : "x");
        open_table(c.scheme);
        const SheetReading bare = read(c.scheme, headers, {pupil("1", marks)});
        ASSERT_TRUE(append_sheet_candidates(table(), bare.candidates, c.scheme, &err)) << err;
        // The screen is cleared of the case before, so the form starts from the same state each
        // time.
        reset_screen();
        HeadlessTerminal term;
        const std::vector<int> typed(c.typed.begin(), c.typed.end());
        // The form works on the same open set, so the keys change the record appended just above.
        EXPECT_EQ(run_keys(term, typed, [&] { return PROSESDATA(set_, EntryStart::First); }), true);
        const TableRef t = table();
        t.go_top();
        // Compared in hex so that a difference in blanks or unprintable bytes can be seen in the
        // failure.
        EXPECT_EQ(dbftest::hex(std::string(t.record_view())), dbftest::hex(from_sheet));
        // Two records left blank would also be equal. The attendance byte must therefore be the
        // first key typed, H or X, which proves that the sheet's record was really keyed.
        EXPECT_EQ(from_sheet.substr(std::size_t(t.field_offset(t.field_pos("Kehadiran"))), 1),
                  c.typed.substr(0, 1));
    }
}
