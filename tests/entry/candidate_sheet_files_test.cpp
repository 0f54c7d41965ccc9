// Candidate sheets as spreadsheet programs save them, read from their
// files into a new candidate table and read back with python3-dbfread: a
// workbook saved by LibreOffice (which takes "0001" for the number 1), one
// written by Debian's openpyxl, and CSV files as Excel writes them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "entry/candidate_sheet.h"
#include "fileset/datamp.h"
#include "fileset/import.h"
#include "fileset/tables.h"
#include "platform/store/table.h"
#include "platform/text/text.h"
#include "support/dbf_tools.h"

namespace {

class SheetFile : public dbftest::InTempDir {
protected:
    // A fatal failure here keeps the test body from running, so import() can count on the subject
    // master it hands to make_candidate_table.
    void SetUp() override {
        InTempDir::SetUp();
        std::string err;
        ASSERT_TRUE(write_subject_master(&err)) << err;
    }
    // The sheet read, checked and appended to a new candidate table; its
    // records as the independent reader sees them.
    dbftest::ReadRows import(const std::string& sheet, GradeScheme s) {
        // The check alone touches no table. It leaves its write step in check.append, which
        // make_candidate_table runs below on the table it creates.
        const SheetCheck check = check_candidate_sheet(sheet, s);
        EXPECT_EQ(check.fault_count, 0u) << (check.faults.empty() ? "" : check.faults[0]);
        // A function that returns a value cannot use ASSERT, so a faulty sheet gives back no rows,
        // and the caller's ASSERT on the row count stops the test before it indexes them.
        if (check.fault_count) return {};
        std::string err;
        // The CSV test imports four times in one directory, so the table of the round before has
        // to go first. Removing a name that does not exist is no error.
        std::filesystem::remove("TMSHEET.DBF");
        OpenSet set;
        EXPECT_TRUE(make_candidate_table("DATAMP.DBF", "TMSHEET.DBF", s, set, check.append, &err))
            << err;
        // The table is closed before Python opens it, so the rows come from the finished file and
        // not from what this process still holds.
        set.close();
        return dbftest::dbfread_rows("TMSHEET.DBF");
    }
};

// The fields of a record that a candidate's sheet row decides, joined.
std::string identity(const std::map<std::string, std::string>& r) {
    // Only the name is trimmed. The other fields keep their blanks, so an empty birth date shows
    // as six spaces and an attendance not keyed as one. Sex and race stand together: "21" is sex
    // 2, race 1. A field the table lacks makes at() throw.
    return r.at("NO_PUSAT") + "|" + r.at("NO_CALON") + "|" + trim(r.at("NAMA_CAL")) + "|" + r.at("NO_KP") +
           "|" + r.at("JANTINA") + r.at("KETURUNAN") + "|" + r.at("NO_KELAS") + "|" + r.at("T_LAHIR") + "|" +
           r.at("AGAMA") + "|" + r.at("KEHADIRAN");
}
std::string subjects(const std::map<std::string, std::string>& r) {
    // JUM_MP is two wide and right-aligned, hence the leading space in " 4:". Empty slots among
    // the twelve are skipped, but a grade is not trimmed, so a subject taken without a grade reads
    // "1103= ".
    std::string out = r.at("JUM_MP") + ":";
    for (int i = 1; i <= 12; ++i) {
        const std::string code = trim(r.at("M_PEL_" + std::to_string(i)));
        if (!code.empty()) out += " " + code + "=" + r.at("G_PEL_" + std::to_string(i));
    }
    return out;
}

TEST_F(SheetFile, AWorkbookSavedByLibreOfficeIsImported) {
    const auto rows =
        import(std::string(RAPORIX_SOURCE_DIR) + "/tests/entry/fixtures/calon-libreoffice.xlsx", GradeScheme::APLUS_G);
    ASSERT_EQ(rows.size(), 4u);
    // Centre and candidate order; the numbers LibreOffice made of "0001"
    // and "050312" padded back.
    EXPECT_EQ(identity(rows[0]), "JEA01|0001|NUR AISYAH BINTI AHMAD|080312105678|21|5A|050312|1|H");
    // Grades are stored as one character: in this scheme 0 is A+, 1 is A, 2 is A- and 3 is B+,
    // with T for absent.
    EXPECT_EQ(subjects(rows[0]), " 4: 1103=0 1119=1 1249=2 1449=3");
    // Three fields run together: " 1" A+, " 3" for the grades 0, 1 and 2 taken as one group, and
    // "1" for LAYAKSIJIL.
    EXPECT_EQ(rows[0].at("BIL_APLUS") + rows[0].at("JUM_A") + rows[0].at("LAYAKSIJIL"), " 1 31");
    EXPECT_EQ(identity(rows[1]), "JEA01|0002|TAN WEI MING|080401105679|12|5B|      | | ");
    EXPECT_EQ(subjects(rows[1]), " 3: 1103=  1119=  1249= ");
    EXPECT_EQ(rows[1].at("BIL_APLUS"), "  ");  // not keyed: no counts
    EXPECT_EQ(identity(rows[2]), "JEA01|0003|RAJU A/L MUTHU|080501105680|13|5A|      | |X");
    EXPECT_EQ(subjects(rows[2]), " 0:");
    EXPECT_EQ(identity(rows[3]), "JEB02|0007|SITI ZULAIKHA|080601105681|24|5C|060601|1|H");
    EXPECT_EQ(subjects(rows[3]), " 4: 1103=1 1119=1 1249=1 1449=T");
}

TEST_F(SheetFile, AWorkbookWrittenByOpenpyxlIsImported) {
    bool ok = false;
    // The cells mix types on purpose: the number 12 must become "0012", the eleven-digit
    // 80315101236 gets its leading zero back, and the dashes of "0803-15-10-1237" are dropped. The
    // subject columns stand in falling code order and the candidates in falling number order, so
    // both have to be sorted.
    dbftest::run_python(R"(
import sys, openpyxl
from openpyxl.styles import Font
wb = openpyxl.Workbook()
ws = wb.active
ws.append(["Catatan", "kaum", "No_Calon", "NO. PUSAT", "nama", "NO_KP", "Jantina", "KELAS",
           "1449 Matematik", "1103"])
ws.append(["", "Melayu", "CONTOH", "AB123", "AHMAD BIN ALI", "080315101235", "L", "5A", "x", "x"])
for c in ws[2]: c.font = Font(italic=True)
ws.append(["pindah", "Cina", 12, "ab123", "LIM AH KOW", 80315101236, "lelaki", "5A", "1A", "9G"])
ws.append([None, "5", 3, "AB123", "JOHN SMITH", "0803-15-10-1237", "P", "5B", 5, "th"])
wb.save(sys.argv[1])
)", "CALON.xlsx", &ok);
    ASSERT_TRUE(ok);
    const auto rows = import("CALON.xlsx", GradeScheme::A1_G9);
    ASSERT_EQ(rows.size(), 2u);  // the example row passed over
    EXPECT_EQ(identity(rows[0]), "AB123|0003|JOHN SMITH|080315101237|25|5B|      | |H");
    EXPECT_EQ(subjects(rows[0]), " 2: 1103=T 1449=5");
    EXPECT_EQ(identity(rows[1]), "AB123|0012|LIM AH KOW|080315101236|12|5A|      | |H");
    EXPECT_EQ(subjects(rows[1]), " 2: 1103=9 1449=1");
    // Grade 1 passes and grade 9 does not, so one of the two subjects counts in JUM_LULUS, and
    // LULUS_SEMU is 2.
    EXPECT_EQ(rows[1].at("BIL_A1") + rows[1].at("BIL_G9") + rows[1].at("JUM_LULUS") + rows[1].at("LULUS_SEMU"),
              " 1 1 1 2");
}

// One sheet in the encodings and separators Excel writes: the same
// records each time, the name's letters in code page 437.
TEST_F(SheetFile, CsvInEveryEncodingAndSeparatorGivesTheSameRecords) {
    // Each {} marks a separator. The name is quoted because its own comma must not split it when
    // commas separate the fields, and the last row has no line end, so the reader must take an
    // unfinished line too.
    const std::string utf8 =
        "No Pusat{}Angka Giliran{}Nama{}No KP{}Jantina{}Keturunan{}Kelas{}1103 Bahasa Melayu{}1249\r\n"
        "JEA01{}1{}\"ANDR\xC3\x89 D\xE2\x80\x99SOUZA, JR\"{}080312105678{}L{}Lain{}5A{}A+{}B\r\n"
        "JEA01{}2{}NUR{}080312105679{}P{}Melayu{}5A{}x{}x";
    // The same two letters take one byte each here. C9 followed by a space is not valid UTF-8, so
    // the file cannot pass for UTF-8.
    const std::string cp1252_name = "\"ANDR\xC9 D\x92SOUZA, JR\"";
    auto with = [](std::string text, char sep) {
        // Two characters give way to one until no pair is left. The text is a copy, so the
        // template serves again.
        for (std::size_t at; (at = text.find("{}")) != std::string::npos;) text.replace(at, 2, 1, sep);
        return text;
    };
    // The name holds no {}, so it is still intact after with() and can be found. The rest of the
    // sheet is ASCII and has the same bytes in both encodings.
    auto in_1252 = [&](std::string text) {
        const std::string name = "\"ANDR\xC3\x89 D\xE2\x80\x99SOUZA, JR\"";
        return text.replace(text.find(name), name.size(), cp1252_name);
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-8 with a byte order mark, commas", "\xEF\xBB\xBF" + with(utf8, ',')},
        {"UTF-8 without one, semicolons", with(utf8, ';')},
        {"Windows-1252, semicolons", in_1252(with(utf8, ';'))},
        {"Windows-1252, commas, LF line ends", [&] {
             // Erasing one character at each "\r\n" takes the carriage return and leaves the line
             // feed.
             std::string t = in_1252(with(utf8, ','));
             for (std::size_t at; (at = t.find("\r\n")) != std::string::npos;) t.erase(at, 1);
             return t;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before import() reads it. Binary mode keeps the line ends as given.
        std::ofstream("CALON.csv", std::ios::binary) << c.bytes;
        const auto rows = import("CALON.csv", GradeScheme::APLUS_G);
        ASSERT_EQ(rows.size(), 2u);
        // Byte 90 is the accented E of code page 437. The curly apostrophe has no place there and
        // is stored as a plain one.
        EXPECT_EQ(identity(rows[0]), "JEA01|0001|ANDR\x90 D'SOUZA, JR|080312105678|14|5A|      | |H");
        EXPECT_EQ(subjects(rows[0]), " 2: 1103=0 1249=4");
        EXPECT_EQ(identity(rows[1]), "JEA01|0002|NUR|080312105679|21|5A|      | | ");
    }
}

}  // namespace
