// The results sheet KEPUTUSAN of "raporix eksport": read back with
// Debian's openpyxl cell by cell (value and type) for a set of either
// scheme, and KEPUTUSAN.csv byte for byte.
#include <gtest/gtest.h>

#include "../summary/summary_sets.h"

using namespace summarytest;

namespace {

// Every row of the first sheet, a line each: the sheet's name first, then
// each cell as value:type (s text, n number, - empty), tab-separated; a
// number with its format after a "|" when it has one.
const char* const SHEET_CELLS = R"(
import sys, openpyxl
sys.stdout.reconfigure(encoding='utf-8')
book = openpyxl.load_workbook(sys.argv[1])
ws = book.worksheets[0]
print(ws.title, ws.freeze_panes)
for row in ws.iter_rows():
    out = []
    for c in row:
        if c.value is None: out.append('-')
        elif isinstance(c.value, str): out.append(c.value + ':s' + ('@' if c.number_format == '@' else ''))
        else: out.append(repr(c.value) + ':n' + ('' if c.number_format == 'General' else '|' + c.number_format))
    print('\t'.join(out))
)";

Values candidate(const std::string& centre, const std::string& number, Values more) {
    more.insert(more.begin(), {{"No_Pusat", centre}, {"No_Calon", number}});
    return more;
}

// A 1A-9G set out of candidate order: a deleted record (JA101 0003),
// codes of sex and race the layout does not know, a name with leading
// blanks and a code page 437 letter, a subject without a name.
SetSpec small_set() {
    SetSpec s;
    s.name = "SPM08";
    s.subjects = {{"1103", "1103", "BAHASA MELAYU   "}, {"1449", "1449", "MATEMATIK"}, {"1511", "", ""}};
    s.classes = {"5A"};
    auto person = [](const char* name, const char* kp, const char* sex, const char* race) {
        return Values{{"NAMA_CAL", name}, {"No_Kp", kp}, {"Jantina", sex}, {"Keturunan", race},
                      {"No_Kelas", "5A"}, {"T_Lahir", "150308"}, {"Agama", "1"}};
    };
    auto graded = [](Values v, const char* hadir, const char* g, int taken, int passed, int all) {
        const char* codes[] = {"1103", "1449", "1511"};
        for (int i = 0; i < 3; ++i)
            if (g[i] != ' ') v.push_back({std::string("MP_") + codes[i], std::string(1, g[i])});
        v.push_back({"Kehadiran", hadir});
        v.push_back({"Jum_MP", std::to_string(taken)});
        v.push_back({"Jum_Lulus", std::to_string(passed)});
        v.push_back({"LULUS_SEMU", std::to_string(all)});
        return v;
    };
    s.results = {
        candidate("JA102", "0001", graded(person("ALI BIN ABU", "080101101231", "1", "1"), "H", "12 ", 2, 2, 1)),
        candidate("JA101", "0002",
                  graded(person("  S\x82TI AISYAH  ", "080315101235", "2", "3"), "H", "1T9", 3, 1, 2)),
        candidate("JA101", "0003", graded(person("HILANG", "080101101233", "1", "1"), "H", "111", 3, 3, 1)),
        candidate("JA101", "0001", graded(person("TAN AH KOW", "080202101237", "1", "7"), "H", "233", 3, 3, 1)),
        candidate("JA101", "0004", graded(person("RAVI", "", "", "5"), "X", "TTT", 3, 0, 2)),
    };
    return s;
}

const char* const SMALL_HEADER =
    "No Pusat:s\tAngka Giliran:s\tNama:s\tNo KP:s\tJantina:s\tKeturunan:s\tKelas:s\tKehadiran:s\t"
    "Tarikh Lahir:s\tAgama:s\t1103 BAHASA MELAYU:s\t1449 MATEMATIK:s\t1511:s\tJum MP:s\tLulus:s\t"
    "Lulus Semua:s\tGred Purata:s\n";

using ResultsSheet = dbftest::InTempDir;

void make_small_set() {
    make_set(small_set());
    write_flag("SPM08.DBF", 3, '*');
}

TEST_F(ResultsSheet, FirstSheetOfTheWorkbookInCandidateOrder) {
    make_small_set();
    const Outcome r = run_program({"eksport", "SPM08"});
    ASSERT_EQ(r.status, 0) << r.err;
    bool ok = false;
    const std::string got = dbftest::run_python(SHEET_CELLS, "SPM08.xlsx", &ok);
    ASSERT_TRUE(ok);
    // Gred Purata by hand: (2+3+3)/3 = 2.67, (1+9)/2 = 5.00 ("T" is no
    // grade), (1+2)/2 = 1.50; none graded for the absent one.
    EXPECT_EQ(got, std::string("KEPUTUSAN A2\n") + SMALL_HEADER +
                       "JA101:s@\t0001:s@\tTAN AH KOW:s\t080202101237:s@\tL:s\t7:s\t5A:s@\tH:s\t150308:s@\t"
                       "1:s@\t2A:s\t3B:s\t3B:s\t3:n\t3:n\tYa:s\t2.67:n|0.00\n"
                       "JA101:s@\t0002:s@\t  S\u00e9TI AISYAH:s\t080315101235:s@\tP:s\tIndia:s\t5A:s@\tH:s\t"
                       "150308:s@\t1:s@\t1A:s\tTH:s\t9G:s\t3:n\t1:n\tTidak:s\t5:n|0.00\n"
                       "JA101:s@\t0004:s@\tRAVI:s\t-\t-\tAsing:s\t5A:s@\tX:s\t150308:s@\t1:s@\tTH:s\tTH:s\t"
                       "TH:s\t3:n\t0:n\tTidak:s\t-\n"
                       "JA102:s@\t0001:s@\tALI BIN ABU:s\t080101101231:s@\tL:s\tMelayu:s\t5A:s@\tH:s\t150308:s@\t"
                       "1:s@\t1A:s\t2A:s\t-\t2:n\t2:n\tYa:s\t1.5:n|0.00\n");
}

TEST_F(ResultsSheet, CsvFileBesideTheTablesFiles) {
    make_small_set();
    const Outcome r = run_program({"eksport", "--csv", "SPM08"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string want =
        "No Pusat,Angka Giliran,Nama,No KP,Jantina,Keturunan,Kelas,Kehadiran,Tarikh Lahir,Agama,"
        "1103 BAHASA MELAYU,1449 MATEMATIK,1511,Jum MP,Lulus,Lulus Semua,Gred Purata\r\n"
        "JA101,0001,TAN AH KOW,080202101237,L,7,5A,H,150308,1,2A,3B,3B,3,3,Ya,2.67\r\n"
        "JA101,0002,  S\u00e9TI AISYAH,080315101235,P,India,5A,H,150308,1,1A,TH,9G,3,1,Tidak,5.00\r\n"
        "JA101,0004,RAVI,,,Asing,5A,X,150308,1,TH,TH,TH,3,0,Tidak,\r\n"
        "JA102,0001,ALI BIN ABU,080101101231,L,Melayu,5A,H,150308,1,1A,2A,,2,2,Ya,1.50\r\n";
    EXPECT_EQ(dbftest::read_file("SPM08-csv/KEPUTUSAN.csv"), want);
}

// An A+-G set: grades as written, a code the scheme lacks as stored and
// not counted, Layak Sijil before Gred Purata.
TEST_F(ResultsSheet, AnAplusSetWithItsGradesAsWrittenAndTheCertificate) {
    SetSpec s = crafted_aplus("SPM25");
    for (std::size_t i = 0; i < s.results.size(); ++i) {
        s.results[i].push_back({"No_Pusat", "AB123"});
        s.results[i].push_back({"No_Calon", "000" + std::to_string(i + 1)});
        s.results[i].push_back({"LAYAKSIJIL", i == 0 ? "1" : i == 3 ? "2" : ""});
        s.results[i].push_back({"Jum_MP", "4"});
    }
    make_set(s);
    const Outcome r = run_program({"eksport", "SPM25"});
    ASSERT_EQ(r.status, 0) << r.err;
    bool ok = false;
    const std::string got = dbftest::run_python(SHEET_CELLS, "SPM25.xlsx", &ok);
    ASSERT_TRUE(ok);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = got.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(got.substr(at, end - at));
    ASSERT_EQ(lines.size(), 10u) << got;
    EXPECT_EQ(lines[1].substr(lines[1].find("Agama:s\t")),
              "Agama:s\t1103 Bahasa Melayu:s\t1249 Sejarah:s\t1449 Matematik:s\t1511 Sains:s\tJum MP:s\t"
              "Lulus:s\tLulus Semua:s\tLayak Sijil:s\tGred Purata:s");
    auto tail = [&](std::size_t row) {  // from the first subject on
        const std::string& l = lines[row + 1];
        std::size_t at = 0;
        for (int tab = 0; tab < 10; ++tab) at = l.find('\t', at) + 1;
        return l.substr(at);
    };
    // "0000": A+ everywhere, a mean of 0; "8970": E G D A+, (8+9+7+0)/4.
    EXPECT_EQ(tail(1), "A+:s\tA+:s\tA+:s\tA+:s\t4:n\t-\tYa:s\tYa:s\t0:n|0.00");
    EXPECT_EQ(tail(4), "E:s\tG:s\tD:s\tA+:s\t4:n\t-\tTidak:s\tTidak:s\t6:n|0.00");
    // "21X9": the X is no grade, (2+1+9)/3 = 4.
    EXPECT_EQ(tail(8), "A-:s\tA:s\tX:s\tG:s\t4:n\t-\tTidak:s\t-\t4:n|0.00");
    // No subject at all: no mean.
    EXPECT_EQ(tail(6), "-\t-\t-\t-\t4:n\t-\tTidak:s\t-\t-");
}

// A set whose own name is KEPUTUSAN: the results keep the sheet's name
// and the table yields it ("~2"), as with RINGKASAN; in the CSV files
// the table keeps its file's name and the results file yields.
TEST_F(ResultsSheet, ASetNamedKeputusanKeepsItsTablesNames) {
    make_set(crafted("keputusan"));
    ASSERT_EQ(run_program({"eksport", "keputusan"}).status, 0);
    ASSERT_EQ(run_program({"eksport", "--csv", "keputusan"}).status, 0);
    bool ok = false;
    const std::string names = dbftest::run_python(R"(
import openpyxl
print(openpyxl.load_workbook('keputusan.xlsx').sheetnames[:2])
)",
                                                  "", &ok);
    EXPECT_EQ(names, "['KEPUTUSAN', 'keputusan~2']\n");
    EXPECT_EQ(dbftest::read_file("keputusan-csv/keputusan.csv").substr(0, 9), "NO_PUSAT,");
    EXPECT_EQ(dbftest::read_file("keputusan-csv/KEPUTUSAN~2.csv").substr(0, 9), "No Pusat,");
}

// KEPUTUSAN.csv is checked with the tables' files, before any is written.
TEST_F(ResultsSheet, ARefusedResultsFileWritesNothing) {
    make_small_set();
    std::filesystem::create_directories("SPM08-csv/KEPUTUSAN.csv");
    const auto before = snapshot();
    const Outcome r = run_program({"eksport", "--csv", "SPM08"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "raporix eksport: Fail keluaran ./SPM08-csv/KEPUTUSAN.csv tidak ditulis: nama itu ialah direktori.\n");
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
