// "raporix eksport": the workbook and the CSV files read back with
// Debian's openpyxl and csv module against the tables as python3-dbfread
// reads them, cell for cell; and nothing half-written when it fails.
#include "export/eksport.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>

#include "../summary/summary_sets.h"
#include "platform/store/file_io.h"

using namespace summarytest;

namespace {

// Compares every table of the set with its sheet (or CSV file); prints
// "OK n" with the number of cells compared, or the first difference.
// "xlsx-aplus" and "csv-aplus" expect the grades of an A+-G set (the
// fields MP_... and G_PEL_...) as their labels.
const char* const COMPARE = R"(
import sys, csv, glob, os
from dbfread import DBF
kind, target = sys.argv[1], sys.argv[2]
tables = sys.argv[3:]
aplus = kind.endswith('-aplus')
kind = kind.split('-')[0]
LABELS = dict(zip('0123456789T', ['A+', 'A', 'A-', 'B+', 'B', 'C+', 'C', 'D', 'E', 'G', 'TH']))
def as_written(name, value):
    grade = name.upper().startswith(('MP_', 'G_PEL_'))
    return LABELS.get(value, value) if aplus and grade else value
if kind == 'xlsx':
    import openpyxl
    book = openpyxl.load_workbook(target)
cells = 0
def fail(*what):
    print('DIFF', *what); sys.exit(1)
for path in tables:
    t = DBF(path, encoding='cp437', char_decode_errors='strict')
    names = [f.name for f in t.fields]
    want = [names] + [[as_written(n, v) for n, v in r.items()] for r in t]
    stem = os.path.splitext(os.path.basename(path))[0]
    if kind == 'xlsx':
        ws = book[stem]
        if ws.freeze_panes != 'A2': fail(stem, 'not frozen', ws.freeze_panes)
        if not all(c.font.b for c in ws[1]): fail(stem, 'head not bold')
        got = [list(r) for r in ws.iter_rows(min_row=1, max_row=max(ws.max_row, len(want)),
                                             max_col=len(names), values_only=True)]
        if ws.max_column != len(names): fail(stem, 'columns', ws.max_column)
    else:
        raw = open(os.path.join(target, stem + '.csv'), 'rb').read()
        if raw.startswith(b'\xef\xbb\xbf'): fail(stem, 'byte order mark')
        if raw.count(b'\n') != raw.count(b'\r\n') or not raw.endswith(b'\r\n'): fail(stem, 'line ends')
        got = list(csv.reader(open(os.path.join(target, stem + '.csv'), newline='', encoding='utf-8')))
    if len(got) != len(want): fail(stem, 'rows', len(got), len(want))
    for i, (g, w) in enumerate(zip(got, want)):
        if len(g) != len(w): fail(stem, i, 'width', len(g), len(w))
        for gv, wv, name in zip(g, w, names):
            cells += 1
            if kind == 'csv':
                ok = (gv == '' and wv in (None, '')) or (isinstance(wv, str) and gv == wv) or \
                     (isinstance(wv, (int, float)) and float(gv) == wv)
            else:
                ok = (gv is None and wv in (None, '')) or (gv == wv and type(gv) == type(wv)) or \
                     (isinstance(wv, float) and gv == wv)
            if not ok: fail(stem, i, name, repr(gv), repr(wv))
print('OK', cells)
)";

// Gives the seven tables of a set as quoted arguments. Each one starts with a blank, so the result
// can be added straight to the end of another argument: for SPM01 it reads " 'SPM01.DBF'
// 'TMSPM01.DBF'" and so on to 'A_SPM01.DBF'.
std::string tables_of(const std::string& name) {
    std::string out;
    for (const char* prefix : {"", "TM", "MP", "K_", "P_", "G_", "A_"})
        out += " '" + std::string(prefix) + name + ".DBF'";
    return out;
}

// Each test starts in a temporary directory that holds the set SPM01, filled with values that are
// awkward to export. The tests name its tables directly, so a change to the set's name or rows
// here reaches into all of them.
class Eksport : public dbftest::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
        // The name literal below is split after \x80 because the E that follows is a hexadecimal
        // digit and would otherwise be read as part of the escape.
        SetSpec s = crafted("SPM01");
        // Leading blanks kept, code page 437 letters, RFC 4180's comma and quote.
        s.results[0].push_back({"NAMA_CAL", "  \x80" "ESAR \"BOB\", B\x82K \xcd"});
        s.results[1].push_back({"No_Pusat", "JA101"});
        s.results[1].push_back({"Bil_A1", "12"});
        s.candidates.push_back({{"NAMA_CAL", "SITI"}, {"Jum_MP", "11"}, {"Kehadiran", "H"}});
        make_set(s);
        // Analysis rows, as a processing run leaves them.
        create("P_SPM01.DBF", pass_count_layout(),
               {{{"NoKelas", "1"}, {"Keturunan", "Melayu(L)"}, {"L12", "3"}, {"LULUS_SEMU", "100.0"}}});
        write_settings(".", "SMK Contoh");
    }
};

// The first n sections of tab-separated text (a blank line ends each).
std::string first_sections(const std::string& tsv, int n) {
    std::size_t end = 0;
    for (int i = 0; i < n && end != std::string::npos; ++i) end = tsv.find("\n\n", end ? end + 2 : 0);
    return end == std::string::npos ? tsv : tsv.substr(0, end + 1);
}

// The summary sheet of the workbook against the first three sections of
// --tsv for the set: "rows" with the lines and the rows, after any "DIFF".
std::string summary_sheet_against_tsv(const std::string& workbook, const std::string& set) {
    const Outcome tsv = run_program({"ringkasan", "--tsv", set});
    EXPECT_EQ(tsv.status, 0) << tsv.err;
    dbftest::write_file("ringkasan.tsv", first_sections(tsv.out, 3));
    bool ok = false;
    const std::string sheet = dbftest::run_python(R"(
import openpyxl, sys
ws = openpyxl.load_workbook(sys.argv[1])['RINGKASAN']
rows = [list(r) for r in ws.iter_rows(values_only=True)]
lines = open('ringkasan.tsv', encoding='utf-8').read().split('\n')[:-1]
for line, row in zip(lines, rows):
    want = line.split('\t') if line else []
    cells = [c for c in row]
    while cells and cells[-1] is None: cells.pop()
    for w, c in zip(want, cells + [None] * len(want)):
        if not ((w == '' and c is None) or w == c or (isinstance(c, (int, float)) and float(w) == c)):
            print('DIFF', repr(w), repr(c))
print('rows', len(lines), len(rows))
)",
                                                  workbook, &ok);
    EXPECT_TRUE(ok);
    return sheet;
}

TEST_F(Eksport, WorkbookCellForCellAsDbfreadReadsTheTables) {
    const Outcome r = run_program({"eksport", "spm01"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "./SPM01.xlsx\n");
    bool ok = false;
    const std::string got = dbftest::run_python(COMPARE, "xlsx SPM01.xlsx" + tables_of("SPM01"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got.rfind("OK ", 0), 0u) << got;

    // The summary sheet holds the first three sections of --tsv for the set.
    EXPECT_EQ(summary_sheet_against_tsv("SPM01.xlsx", "spm01"), "rows 13 13\n");
}

// An A+-G set: its own fields, its grades as written ("0" is A+, "T"
// TH, a code the scheme lacks as stored), the summary sheet's three
// sections of today.
TEST_F(Eksport, AnAplusSetWithItsGradesAsWritten) {
    make_set(crafted_aplus("SPM25"));
    const Outcome r = run_program({"eksport", "SPM25"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "./SPM25.xlsx\n");
    bool ok = false;
    const std::string got = dbftest::run_python(COMPARE, "xlsx-aplus SPM25.xlsx" + tables_of("SPM25"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got.rfind("OK ", 0), 0u) << got;
    EXPECT_EQ(summary_sheet_against_tsv("SPM25.xlsx", "SPM25"), "rows 12 12\n");

    const Outcome csv = run_program({"eksport", "--csv", "SPM25"});
    ASSERT_EQ(csv.status, 0) << csv.err;
    const std::string cells = dbftest::run_python(COMPARE, "csv-aplus SPM25-csv" + tables_of("SPM25"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(cells.rfind("OK ", 0), 0u) << cells;
    const std::string candidates = dbftest::read_file("SPM25-csv/TMSPM25.csv");
    EXPECT_NE(candidates.find(",A+,TH,A-,X,,"), std::string::npos) << candidates;
    EXPECT_NE(candidates.find("BIL_APLUS"), std::string::npos);
}

TEST_F(Eksport, CsvFilesCellForCellAsDbfreadReadsTheTables) {
    const Outcome r = run_program({"eksport", "--csv", "SPM01"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "./SPM01-csv\n");
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator("SPM01-csv")) {
        ++files;
        EXPECT_EQ(e.path().extension(), ".csv");
    }
    EXPECT_EQ(files, 8u);  // the seven tables and KEPUTUSAN.csv
    bool ok = false;
    const std::string got = dbftest::run_python(COMPARE, "csv SPM01-csv" + tables_of("SPM01"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got.rfind("OK ", 0), 0u) << got;
    // The quoting itself, as RFC 4180 writes it.
    const std::string bytes = dbftest::read_file("SPM01-csv/SPM01.csv");
    EXPECT_NE(bytes.find(",\"  \u00c7ESAR \"\"BOB\"\", B\u00e9K \u2550\","), std::string::npos);
}

// The summary sheet names the school as RAPORIX.CFG holds it in UTF-8,
// with the en dash that the printed reports lack.
TEST_F(Eksport, TheSchoolNameIsShownAsWritten) {
    dbftest::write_file("RAPORIX.CFG", "SEKOLAH = SMK P\xC3\xA9rak \xE2\x80\x93 Ipoh\n");
    const Outcome r = run_program({"eksport", "SPM01"});
    ASSERT_EQ(r.status, 0) << r.err;
    bool ok = false;
    const std::string cell = dbftest::run_python(R"(
import openpyxl, sys
ws = openpyxl.load_workbook(sys.argv[1])['RINGKASAN']
print(ws['B2'].value)
)",
                                                 "SPM01.xlsx", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(cell, "SMK P\u00e9rak \u2013 Ipoh\n");
}

TEST_F(Eksport, AFailedWriteLeavesTheOldWorkbookAndNoTemporaryFile) {
    const std::string old = std::string("PK\x03\x04", 4) + "old";  // a workbook, to be replaced
    dbftest::write_file("SPM01.xlsx", old);
    fileio::set_fault_hook([](fileio::Op op, const std::string& path) {
        return op == fileio::Op::Sync && path.find(".xlsx") != std::string::npos ? ENOSPC : 0;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(eksport_main({"SPM01"}), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("SPM01.xlsx tidak dapat disimpan ke cakera: cakera penuh."), std::string::npos) << err;
    EXPECT_EQ(dbftest::read_file("SPM01.xlsx"), old);

    // A CSV file that cannot be written is not left half written.
    fileio::set_fault_hook([](fileio::Op op, const std::string& path) {
        return op == fileio::Op::Write && path.find("G_SPM01.csv") != std::string::npos ? EIO : 0;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(eksport_main({"--csv", "SPM01"}), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(std::filesystem::exists("SPM01-csv/G_SPM01.csv"));
    EXPECT_TRUE(std::filesystem::exists("SPM01-csv/P_SPM01.csv"));
    for (const char* dir : {".", "SPM01-csv"})
        for (const auto& e : std::filesystem::directory_iterator(dir))
            EXPECT_NE(e.path().filename().string().rfind(".~", 0), 0u) << e.path();
}

TEST_F(Eksport, AnUnreadableTableIsNamedAndNoWorkbookIsLeft) {
    // Plain text in place of a table: the file exists but has no table header to read.
    dbftest::write_file("A_SPM01.DBF", "bukan jadual");
    const Outcome r = run_program({"eksport", "SPM01"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("A_SPM01.DBF"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists("SPM01.xlsx"));
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_NE(e.path().filename().string().rfind(".~", 0), 0u) << e.path();
    // The other sets named still go out; the status tells of the failure.
    std::filesystem::create_directories("B");
    // This set lies in a subdirectory, and its workbook is expected beside its tables, not in the
    // current directory.
    make_set(crafted("B/SPM02"));
    // The failing set comes first, so the second one shows that the run goes on after a failure.
    // Standard output then lists just the workbook that was written.
    const Outcome both = run_program({"eksport", "SPM01", "B/SPM02"});
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.out, "B/SPM02.xlsx\n");
}

// An output planted under a name, and the set that then fails.
struct Planted {
    std::function<void()> plant;
    std::vector<std::string> args;  // after "eksport"
    std::string message;            // all of standard error after "raporix eksport: "
    std::string out;                // the other set's output
};

TEST_F(Eksport, AnOutputThatMustNotBeReplacedFailsItsSetAndTheOthersGoOut) {
    std::filesystem::create_directories("B");
    make_set(crafted("B/SPM02"));
    make_set(crafted("SPM09.xlsx"));  // the workbook's name is its own result table's
    const std::string not_regular = " tidak ditulis: nama itu bukan fail biasa (peranti, FIFO atau soket).";
    const std::vector<Planted> cases{
        {[] { dbftest::write_file("SPM01.xlsx", "bukan buku kerja"); },
         {"SPM01", "B/SPM02"},
         "Fail keluaran ./SPM01.xlsx tidak ditulis: fail yang sedia ada itu bukan buku kerja XLSX.",
         "B/SPM02.xlsx\n"},
        {[] { std::filesystem::create_directories("SPM01.xlsx"); },
         {"SPM01", "B/SPM02"},
         "Fail keluaran ./SPM01.xlsx tidak ditulis: nama itu ialah direktori.",
         "B/SPM02.xlsx\n"},
        {[] { ASSERT_EQ(mkfifo("SPM01.xlsx", 0666), 0); }, {"SPM01", "B/SPM02"},
         "Fail keluaran ./SPM01.xlsx" + not_regular, "B/SPM02.xlsx\n"},
        {[] {}, {"SPM09.xlsx", "B/SPM02"},
         "Fail keluaran ./SPM09.xlsx tidak ditulis: fail itu salah satu jadual yang sedang dibaca.",
         "B/SPM02.xlsx\n"},
        {[] { dbftest::write_file("SPM01-csv", "fail"); },
         {"--csv", "SPM01", "B/SPM02"},
         "Direktori keluaran ./SPM01-csv tidak ditulis: nama itu bukan direktori.",
         "B/SPM02-csv\n"},
        // Checked before any file is written: no CSV file of the set is new.
        {[] { std::filesystem::create_directories("SPM01-csv/TMSPM01.csv"); },
         {"--csv", "SPM01", "B/SPM02"},
         "Fail keluaran ./SPM01-csv/TMSPM01.csv tidak ditulis: nama itu ialah direktori.",
         "B/SPM02-csv\n"},
    };
    for (const Planted& c : cases) {
        SCOPED_TRACE(c.message);
        c.plant();
        const auto before = snapshot();
        std::vector<std::string> args{"eksport"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = run_program(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "raporix eksport: " + c.message + "\n");
        EXPECT_EQ(r.out, c.out);
        for (const char* other : {"B/SPM02.xlsx", "B/SPM02-csv"}) std::filesystem::remove_all(other);
        EXPECT_EQ(snapshot(), before);
        for (const char* planted : {"SPM01.xlsx", "SPM01-csv"}) std::filesystem::remove_all(planted);
    }

    // A symbolic link under an output's name is replaced itself, a link
    // to a directory by a directory; neither is followed.
    const std::string book = std::string("PK\x03\x04", 4) + "buku lain";
    dbftest::write_file("lain.xlsx", book);
    std::filesystem::create_directories("lain");
    std::filesystem::create_symlink("lain.xlsx", "SPM01.xlsx");
    std::filesystem::create_directory_symlink("lain", "SPM01-csv");
    EXPECT_EQ(run_program({"eksport", "SPM01"}).status, 0);
    EXPECT_EQ(run_program({"eksport", "--csv", "SPM01"}).status, 0);
    EXPECT_FALSE(std::filesystem::is_symlink("SPM01.xlsx"));
    EXPECT_FALSE(std::filesystem::is_symlink("SPM01-csv"));
    EXPECT_TRUE(std::filesystem::exists("SPM01-csv/TMSPM01.csv"));
    EXPECT_EQ(dbftest::read_file("lain.xlsx"), book);
    EXPECT_TRUE(std::filesystem::is_empty("lain"));
}

TEST_F(Eksport, AReplacedOutputKeepsItsPermissionsAndGroup) {
    ASSERT_EQ(run_program({"eksport", "SPM01"}).status, 0);
    ASSERT_EQ(run_program({"eksport", "--csv", "SPM01"}).status, 0);
    // Another group where the process may give one (as root), else its own.
    const gid_t group = chown("SPM01.xlsx", uid_t(-1), 65534) == 0 ? 65534 : getegid();
    const std::vector<std::pair<const char*, mode_t>> outputs{{"SPM01.xlsx", 0600}, {"SPM01-csv/TMSPM01.csv", 0640}};
    for (const auto& [file, mode] : outputs) {
        ASSERT_EQ(chown(file, uid_t(-1), group), 0);
        ASSERT_EQ(chmod(file, mode), 0);
    }
    ASSERT_EQ(run_program({"eksport", "SPM01"}).status, 0);
    ASSERT_EQ(run_program({"eksport", "--csv", "SPM01"}).status, 0);
    for (const auto& [file, mode] : outputs) {
        struct stat st;
        ASSERT_EQ(stat(file, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << file;
        EXPECT_EQ(st.st_gid, group) << file;
    }
}

TEST_F(Eksport, CsvTextThatASpreadsheetWouldTakeForAFormulaStaysText) {
    // (A tab or carriage return stored in a table reads as the code page
    // 437 characters it stands for there, never as a control character.)
    const std::vector<std::string> names{"=HYPERLINK(\"http://contoh.my\",\"klik\")", "+60 12", "-ALI", "@SUM(A1)",
                                         "ALI = 1"};
    SetSpec s = crafted("SPM03");
    s.results.clear();
    for (const std::string& n : names) s.results.push_back({{"NAMA_CAL", n}, {"Bil_A1", "-1"}, {"Kehadiran", "H"}});
    make_set(s);
    ASSERT_EQ(run_program({"eksport", "--csv", "SPM03"}).status, 0);
    std::string want;  // each name as the CSV must give it, in hex
    for (const std::string& n : names) want += dbftest::hex(n == "ALI = 1" ? n : "'" + n) + "\n";
    dbftest::write_file("want.txt", want);
    bool ok = false;
    const std::string got = dbftest::run_python(R"(
import csv
rows = list(csv.DictReader(open('SPM03-csv/SPM03.csv', newline='', encoding='utf-8')))
want = [bytes.fromhex(h).decode() for h in open('want.txt').read().split()]
names = [r['NAMA_CAL'] for r in rows]
print('OK' if names == want else 'DIFF %r %r' % (names, want))
print('numbers', sorted(set(r['BIL_A1'] for r in rows)))
)",
                                                "", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, "OK\nnumbers ['-1']\n");
}

TEST_F(Eksport, SheetNamesAreOnesExcelTakesEachTableNamedOnItsFirstCell) {
    const std::vector<std::string> sets{"S[1]?", "AB*", "AB.CDEFGHIJKLMNOPQRSTUVWXYZ0123456789.DBF", "ringkasan",
                                        "K\x82S"};
    std::vector<std::string> args{"eksport"};
    for (const std::string& name : sets) {
        make_set(crafted(name));
        args.push_back(name);
    }
    const Outcome r = run_program(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    bool ok = false;
    const std::string got = dbftest::run_python(R"(
import os, sys, openpyxl
sys.stdout.reconfigure(encoding='utf-8')
for name in sorted(n for n in os.listdir(b'.') if n.endswith(b'.xlsx')):
    book = openpyxl.load_workbook(open(name, 'rb'))
    print(name.decode('cp437'))
    for ws in book.worksheets:
        print(' ', ws.title, ws['A1'].comment.text if ws['A1'].comment else '-')
)",
                                                "", &ok);
    EXPECT_TRUE(ok);
    auto sheets = [](const std::string& book, const std::string& first, const std::string& base,
                     const std::string& result_file, const std::string& file_base) {
        std::string out = book + "\n  KEPUTUSAN -\n  " + first + " " + result_file + "\n";
        for (const char* prefix : {"TM", "MP", "K_", "P_", "G_", "A_"})
            out += std::string("  ") + prefix + base + " " + prefix + file_base + ".DBF\n";
        return out + "  RINGKASAN -\n";
    };
    EXPECT_EQ(got, sheets("AB*.xlsx", "AB_", "AB_", "AB*.DBF", "AB*") +
                       sheets("AB.xlsx", "AB.CDEFGHIJKLMNOPQRSTUVWXYZ0123", "AB",
                              "AB.CDEFGHIJKLMNOPQRSTUVWXYZ0123456789.DBF", "AB") +
                       sheets("K\u00e9S.xlsx", "K\u00e9S", "K\u00e9S", "K\u00e9S.DBF", "K\u00e9S") +
                       sheets("S[1]?.xlsx", "S_1__", "S_1__", "S[1]?.DBF", "S[1]?") +
                       sheets("ringkasan.xlsx", "ringkasan~2", "ringkasan", "ringkasan.DBF", "ringkasan"));
}

// The old outputs of a set, to be left as they were by a run that fails.
struct OldOutputs {
    std::map<std::string, std::string> files;
    void plant() {
        for (const auto& [path, bytes] : files) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path().empty()
                                                    ? "."
                                                    : std::filesystem::path(path).parent_path());
            dbftest::write_file(path, bytes);
        }
    }
    void expect_kept() const {
        for (const auto& [path, bytes] : files) EXPECT_EQ(dbftest::read_file(path), bytes) << path;
    }
};

OldOutputs old_outputs_of(const std::string& set) {
    return {{{set + ".xlsx", std::string("PK\x03\x04", 4) + "lama"},
             {set + "-csv/TM" + set + ".csv", "lama"},
             {"lama.pdf", "%PDF-lama"}}};
}

struct Limited {
    std::vector<std::string> args;
    rlim_t limit;
    std::string err, out;  // all that the program writes on each
};

void expect_outcomes(int resource, const std::vector<Limited>& cases, const OldOutputs& old) {
    for (const Limited& c : cases) {
        std::string named;
        for (const std::string& a : c.args) named += a + " ";
        SCOPED_TRACE(named + "under " + std::to_string(c.limit));
        const Outcome r = run_limited(c.args, resource, c.limit);
        EXPECT_EQ(r.status, 1);
        // The first line: a sanitizer's build may add its own lines after it.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), c.err) << r.err;
        EXPECT_EQ(r.err.find("[ERROR]"), std::string::npos) << r.err;  // the library's own lines
        EXPECT_EQ(r.out, c.out);
        old.expect_kept();
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
    }
}

TEST_F(Eksport, WantOfMemoryNamesTheSetAndLeavesEveryFileAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer maps more address space than such a limit leaves";
#endif
    // SPMTM: a candidate table of 64 MB, read after the workbook is begun;
    // SPMHS: a result table of 64 MB, the summary's.
    make_set(crafted("SPMTM"));
    grow_table("TMSPMTM.DBF", 64 << 20);
    make_set(crafted("SPMHS"));
    grow_table("SPMHS.DBF", 64 << 20);
    // The least address space in which a small set goes out, and 24 MB more.
    rlim_t least = 16 << 20;
    while (least < rlim_t(1) << 32 && run_limited({"eksport", "SPM01"}, RLIMIT_AS, least).status != 0)
        least += 4 << 20;
    const rlim_t limit = least + (24 << 20);
    OldOutputs old = old_outputs_of("SPMTM");
    old.plant();
    const std::string tm = "raporix eksport: Set fail SPMTM tidak dapat dieksport: memori tidak mencukupi.\n";
    const std::string hs = "raporix ringkasan: Set fail SPMHS tidak dapat dibaca: memori tidak mencukupi.\n";
    expect_outcomes(RLIMIT_AS,
                    {{{"eksport", "SPMTM", "SPM01"}, limit, tm, "./SPM01.xlsx\n"},
                     {{"eksport", "--csv", "SPMTM", "SPM01"}, limit, tm, "./SPM01-csv\n"},
                     {{"ringkasan", "--pdf", "lama.pdf", "SPMHS"}, limit, hs, ""},
                     {{"ringkasan", "--tsv", "SPMHS", "SPM01"}, limit, hs, ""}},
                    old);
}

TEST_F(Eksport, AFileSizeLimitIsToldAndLeavesEveryFileAsItWas) {
    make_set(crafted("SPMFS"));
    grow_table("TMSPMFS.DBF", 1 << 20);
    // The workbook's size, and that of its largest part before it is
    // packed: what the library's temporary files hold.
    ASSERT_EQ(run_program({"eksport", "SPMFS"}).status, 0);
    bool ok = false;
    const std::string sizes = dbftest::run_python(R"(
import os, zipfile
print(os.path.getsize('SPMFS.xlsx'), max(i.file_size for i in zipfile.ZipFile('SPMFS.xlsx').infolist()))
)",
                                                  "", &ok);
    ASSERT_TRUE(ok) << sizes;
    const rlim_t packed = std::stoul(sizes), unpacked = std::stoul(sizes.substr(sizes.find(' ')));
    ASSERT_GT(unpacked, packed + 65536);
    OldOutputs old = old_outputs_of("SPMFS");
    old.plant();
    const std::string too_large = " tidak dapat ditulis: fail melebihi had saiz fail yang dibenarkan.\n";
    const std::string book = "raporix eksport: Fail ./SPMFS.xlsx" + too_large;
    expect_outcomes(RLIMIT_FSIZE,
                    {{{"eksport", "SPMFS"}, 1024, book, ""},
                     {{"eksport", "SPMFS"}, packed / 2, book, ""},
                     // The workbook would fit; the library's temporary files do not.
                     {{"eksport", "SPMFS"}, (packed + unpacked) / 2, book, ""},
                     {{"eksport", "--csv", "SPMFS"}, 1024, "raporix eksport: Fail ./SPMFS-csv/TMSPMFS.csv" + too_large, ""},
                     {{"ringkasan", "--pdf", "lama.pdf", "SPMFS"}, 1024, "raporix ringkasan: Fail lama.pdf" + too_large, ""}},
                    old);
}

TEST_F(Eksport, TooManyOpenFilesIsToldAsSuch) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers check memory through a pipe, which such a limit refuses them";
#endif
    const std::vector<std::vector<std::string>> commands{
        {"eksport", "SPM01"}, {"eksport", "--csv", "SPM01"}, {"ringkasan", "SPM01"}};
    int read_failures = 0;
    for (rlim_t files = 4; files <= 24; ++files)
        for (const auto& args : commands) {
            SCOPED_TRACE(args.back() + " with " + std::to_string(files) + " files");
            const Outcome r = run_limited(args, RLIMIT_NOFILE, files);
            if (files == 24) {
                EXPECT_EQ(r.status, 0) << r.err;
            }
            if (r.status == 0) continue;
            EXPECT_EQ(r.status, 1);
            // One line, with the reason, whatever step ran out.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            EXPECT_NE(r.err.find(": terlalu banyak fail dibuka.\n"), std::string::npos) << r.err;
            read_failures += r.err.find("tidak dapat dibaca: terlalu banyak") != std::string::npos;
            EXPECT_EQ(temporaries(), std::vector<std::string>{});
        }
    EXPECT_GT(read_failures, 0);
}

// A table of the set whose deletion flags are damaged (an end mark in
// the result table's, where the count stopped before; another byte in a
// table written later) is named with the record, in either form, and no
// workbook is left.
TEST_F(Eksport, ADamagedDeletionFlagIsNamedWithItsRecord) {
    struct Case {
        const char* file;
        std::uint32_t record;
        char flag;
    };
    for (const Case& c : {Case{"SPM01.DBF", 2, '\x1A'}, Case{"P_SPM01.DBF", 1, '\0'}}) {
        const std::string bytes = dbftest::read_file(c.file);
        write_flag(c.file, c.record, c.flag);
        using Args = std::vector<std::string>;
        for (const Args& args : {Args{"eksport", "SPM01"}, Args{"eksport", "--csv", "SPM01"}}) {
            SCOPED_TRACE(std::string(c.file) + " " + args[1]);
            const Outcome r = run_program(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "raporix eksport: Fail " + std::string(c.file) +
                                 " rosak: tanda hapus rekod " + std::to_string(c.record) +
                                 " bukan kosong atau \"*\". Set fail ini tidak dapat dibaca.\n");
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(std::filesystem::exists("SPM01.xlsx"));
        }
        dbftest::write_file(c.file, bytes);
    }
    EXPECT_EQ(run_program({"eksport", "SPM01"}).status, 0);
}

}  // namespace
