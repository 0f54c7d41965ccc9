// "raporix templat": the empty candidate sheet read back with Debian's
// openpyxl (its two sheets, the italic example row, the text columns),
// its subjects from the working directory's master, and never a file
// replaced or left half-written.
#include "export/templat.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "../summary/summary_sets.h"
#include "fileset/datamp.h"
#include "platform/store/file_io.h"

using namespace summarytest;

namespace {

// Sheet names; then for each sheet its rows, each cell as value, with
// ":i" when italic and "@" when a text cell, tab-separated.
const char* const TEMPLATE_CELLS = R"(
import sys, openpyxl
sys.stdout.reconfigure(encoding='utf-8')
book = openpyxl.load_workbook(sys.argv[1])
print(book.sheetnames)
for ws in book.worksheets:
    for row in ws.iter_rows():
        print('\t'.join(('-' if c.value is None else str(c.value)) + (':i' if c.font.i else '') +
                        ('@' if c.number_format == '@' else '') for c in row))
)";

std::string cells_of(const std::string& workbook) {
    bool ok = false;
    const std::string got = dbftest::run_python(TEMPLATE_CELLS, workbook, &ok);
    EXPECT_TRUE(ok);
    return got;
}

const std::string HEADERS =
    "No Pusat\tAngka Giliran\tNama\tNo KP\tJantina\tKeturunan\tKelas\tKehadiran\tTarikh Lahir\tAgama";
const std::string EXAMPLE =
    "AB123:i@\tCONTOH:i@\tAHMAD BIN ALI:i\t080315101235:i@\tL:i\tMelayu:i\t5A:i@\tH:i\t150308:i@\t1:i@";

using Templat = dbftest::InTempDir;

TEST_F(Templat, TheBuiltInMasterWithoutADatampOfTheDirectory) {
    std::filesystem::create_directories("PUSAT1");
    const Outcome r = run_program({"templat", "PUSAT1/"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "PUSAT1/CALON.xlsx\n");
    EXPECT_EQ(r.err, "");
    std::string want = "['CALON', 'MATA PELAJARAN']\n" + HEADERS +
                       "\t1103 Bahasa Melayu\t1119 Bahasa Inggeris\t1249 Sejarah\t1449 Matematik\t1511 Sains\n" +
                       EXAMPLE + "\tx:i\tx:i\tx:i\tx:i\tx:i\nKod\tNama Mata Pelajaran\n";
    for (const SubjectRecord& m : subject_master()) want += m.code + "@\t" + m.name + "\n";
    EXPECT_EQ(cells_of("PUSAT1/CALON.xlsx"), want);
    EXPECT_FALSE(std::filesystem::exists("DATAMP.DBF"));  // read, never written
}

// The master of the working directory: its core subjects as columns (or
// its first five when it has none of them), every subject listed;
// deleted records and blank codes left out, names from code page 437.
TEST_F(Templat, TheSubjectsOfTheWorkingDirectorysMaster) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> subjects;  // KOD_MP, NAMA_MP
        std::string columns, listed;
    };
    const std::vector<Case> cases{
        {{{"1449", "MATEMATIK"}, {"9999", "DIHAPUS"}, {"2280", "GEOGRAF\x82"}, {"", "TANPA KOD"}, {"1103", "BM"}},
         "\t1103 BM\t1449 MATEMATIK", "1449@\tMATEMATIK\n2280@\tGEOGRAF\u00e9\n1103@\tBM\n"},
        {{{"2280", "GEOGRAFI"}, {"9999", "DIHAPUS"}, {"3472", ""}},
         "\t2280 GEOGRAFI\t3472", "2280@\tGEOGRAFI\n3472@\t-\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        std::vector<settest::Values> records;
        for (const auto& [code, name] : c.subjects) records.push_back({{"KOD_MP", code}, {"NAMA_MP", name}});
        create("DATAMP.DBF", subject_layout(), records);
        write_flag("DATAMP.DBF", 2, '*');
        std::filesystem::remove("CALON.xlsx");
        const Outcome r = run_program({"templat"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "./CALON.xlsx\n");
        std::string x;
        for (std::size_t at = 0; (at = c.columns.find('\t', at)) != std::string::npos; ++at) x += "\tx:i";
        EXPECT_EQ(cells_of("CALON.xlsx"), "['CALON', 'MATA PELAJARAN']\n" + HEADERS + c.columns + "\n" + EXAMPLE +
                                              x + "\nKod\tNama Mata Pelajaran\n" + c.listed);
    }
}

// A candidate sheet there already, in any letter case, is never replaced,
// nor given a second one beside it; a bad argument writes nothing.
TEST_F(Templat, RefusesWhatItMustNotWrite) {
    std::filesystem::create_directories("P");
    struct Case {
        std::string planted;  // in P/, "" for none
        std::vector<std::string> args;
        std::string err;
    };
    const std::string kept = " sudah wujud; templat tidak ditulis supaya fail itu tidak diganti.\n";
    const std::vector<Case> cases{
        {"CALON.xlsx", {"P"}, "Fail P/CALON.xlsx" + kept},
        {"calon.XLSX", {"P"}, "Fail P/calon.XLSX" + kept},
        {"Calon.csv", {"P"},
         "Fail P/Calon.csv sudah wujud; templat tidak ditulis kerana satu direktori pusat hanya boleh ada satu "
         "fail calon.\n"},
        {"", {"TIADA"}, "direktori TIADA tidak wujud.\n"},
        {"", {"P", "Q"}, "hanya satu direktori boleh diberi (diberi 2).\nPenggunaan: raporix templat [DIREKTORI]\n"},
        {"", {"--xlsx"}, "pilihan --xlsx tidak dikenali.\nPenggunaan: raporix templat [DIREKTORI]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        if (!c.planted.empty()) dbftest::write_file("P/" + c.planted, "helaian guru");
        const auto before = snapshot();
        std::vector<std::string> args{"templat"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = run_program(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "raporix templat: " + c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(snapshot(), before);
        if (!c.planted.empty()) std::filesystem::remove("P/" + c.planted);
    }
}

// A write that fails leaves nothing; a file that takes the name while
// the template is written is kept, and the template refused.
TEST_F(Templat, AFailedWriteOrANameTakenMeanwhileLeavesNoTemplate) {
    fileio::set_fault_hook([](fileio::Op op, const std::string& path) {
        return op == fileio::Op::Sync && path.find("CALON.xlsx") != std::string::npos ? ENOSPC : 0;
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(templat_main({}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "raporix templat: Fail ./CALON.xlsx tidak dapat disimpan ke cakera: cakera penuh.\n");
    EXPECT_FALSE(std::filesystem::exists("CALON.xlsx"));
    EXPECT_EQ(temporaries(), std::vector<std::string>{});

    fileio::set_fault_hook([](fileio::Op op, const std::string& path) {
        if (op == fileio::Op::Sync && path.find("CALON.xlsx") != std::string::npos)
            dbftest::write_file("CALON.xlsx", "helaian guru");
        return 0;
    });
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_EQ(templat_main({"."}), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "raporix templat: Fail ./CALON.xlsx sudah wujud; templat tidak ditulis supaya fail itu tidak diganti.\n");
    EXPECT_EQ(dbftest::read_file("CALON.xlsx"), "helaian guru");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

}  // namespace
