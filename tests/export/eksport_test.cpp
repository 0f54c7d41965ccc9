// "raporix eksport": the workbook and the CSV files read back with
// Debian's openpyxl and csv module against the tables as python3-dbfread
// reads them, cell for cell; and nothing half-written when it fails.
#include "export/eksport.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "../summary/summary_sets.h"
#include "platform/store/file_io.h"

using namespace summarytest;

namespace {

// Compares every table of the set with its sheet (or CSV file); prints
// "OK n" with the number of cells compared, or the first difference.
const char* const COMPARE = R"(
import sys, csv, glob, os
from dbfread import DBF
kind, target = sys.argv[1], sys.argv[2]
tables = sys.argv[3:]
if kind == 'xlsx':
    import openpyxl
    book = openpyxl.load_workbook(target)
cells = 0
def fail(*what):
    print('DIFF', *what); sys.exit(1)
for path in tables:
    t = DBF(path, encoding='cp437', char_decode_errors='strict')
    names = [f.name for f in t.fields]
    want = [names] + [list(r.values()) for r in t]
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

std::string tables_of(const std::string& name) {
    std::string out;
    for (const char* prefix : {"", "TM", "MP", "K_", "P_", "G_", "A_"})
        out += " '" + std::string(prefix) + name + ".DBF'";
    return out;
}

class Eksport : public dbftest::InTempDir {
protected:
    void SetUp() override {
        InTempDir::SetUp();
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

TEST_F(Eksport, WorkbookCellForCellAsDbfreadReadsTheTables) {
    const Outcome r = run_program({"eksport", "spm01"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "./SPM01.xlsx\n");
    bool ok = false;
    const std::string got = dbftest::run_python(COMPARE, "xlsx SPM01.xlsx" + tables_of("SPM01"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got.rfind("OK ", 0), 0u) << got;

    // The summary sheet holds the three sections of --tsv for the set.
    const Outcome tsv = run_program({"ringkasan", "--tsv", "spm01"});
    ASSERT_EQ(tsv.status, 0);
    dbftest::write_file("ringkasan.tsv", tsv.out);
    const std::string sheet = dbftest::run_python(R"(
import openpyxl
ws = openpyxl.load_workbook('SPM01.xlsx')['RINGKASAN']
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
                                                  "", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(sheet.find("DIFF"), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("rows 13 13"), std::string::npos) << sheet;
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
    EXPECT_EQ(files, 7u);
    bool ok = false;
    const std::string got = dbftest::run_python(COMPARE, "csv SPM01-csv" + tables_of("SPM01"), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got.rfind("OK ", 0), 0u) << got;
    // The quoting itself, as RFC 4180 writes it.
    const std::string bytes = dbftest::read_file("SPM01-csv/SPM01.csv");
    EXPECT_NE(bytes.find(",\"  \u00c7ESAR \"\"BOB\"\", B\u00e9K \u2550\","), std::string::npos);
}

TEST_F(Eksport, AFailedWriteLeavesTheOldWorkbookAndNoTemporaryFile) {
    dbftest::write_file("SPM01.xlsx", "old");
    fileio::set_fault_hook([](fileio::Op op, const std::string& path) {
        return op == fileio::Op::Sync && path.find(".xlsx") != std::string::npos ? ENOSPC : 0;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(eksport_main({"SPM01"}), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("SPM01.xlsx tidak dapat disimpan ke cakera: cakera penuh."), std::string::npos) << err;
    EXPECT_EQ(dbftest::read_file("SPM01.xlsx"), "old");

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
    dbftest::write_file("A_SPM01.DBF", "bukan jadual");
    const Outcome r = run_program({"eksport", "SPM01"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("A_SPM01.DBF"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists("SPM01.xlsx"));
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_NE(e.path().filename().string().rfind(".~", 0), 0u) << e.path();
    // The other sets named still go out; the status tells of the failure.
    std::filesystem::create_directories("B");
    make_set(crafted("B/SPM02"));
    const Outcome both = run_program({"eksport", "SPM01", "B/SPM02"});
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.out, "B/SPM02.xlsx\n");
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
