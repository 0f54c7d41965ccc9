// The sheet reader: workbooks written by Debian's openpyxl, saved by
// LibreOffice and made by hand (every cell type, namespaces, relations),
// CSV files of either separator and encoding, and the files it refuses,
// each with its message and nothing read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/sheet/sheet.h"
#include "support/dbf_tools.h"
#include "support/temp_dir.h"

namespace {

using Rows = std::vector<std::pair<std::size_t, std::vector<std::string>>>;
using Entries = std::vector<std::pair<std::string, std::string>>;

// Plain pairs compare and print in gtest. The row number stays beside its cells because the reader
// leaves empty rows out, so a gap such as 2, 4 is part of what a test expects.
Rows rows_of(const SheetRows& sheet) {
    Rows rows;
    for (const SheetRow& r : sheet.rows) rows.emplace_back(r.number, r.cells);
    return rows;
}

// A zip of the entries, deflated (or stored, so that a test can find an
// entry's bytes in the file).
std::string zip_of(const TempDir& dir, const Entries& entries, bool stored = false) {
    // Each call writes over the same made.zip, so callers work with the returned bytes and never
    // with the file.
    const std::string path = dir / "made.zip";
    std::remove(path.c_str());
    int code = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    EXPECT_NE(z, nullptr) << code;
    if (!z) return {};
    for (const auto& [name, data] : entries) {
        // The final 0 tells libzip not to free the buffer. It keeps a pointer and reads the data
        // when the archive is closed, so the entries must live until then; a temporary passed by
        // the caller does, since it lasts to the end of the full expression.
        zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
        const zip_int64_t i = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        EXPECT_GE(i, 0) << name;
        if (stored) zip_set_file_compression(z, zip_uint64_t(i), ZIP_CM_STORE, 0);
    }
    // The archive is compressed and written here, not when entries are added, so the file can be
    // read back after this call and not before.
    EXPECT_EQ(zip_close(z), 0);
    return dbftest::read_file(path);
}

const char* const MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// Used in two roles: as the namespace of the r:id attribute that links a sheet to its
// relationship, and, with "/worksheet" or "/sharedStrings" added, as the Type of the relationship
// itself.
const char* const REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string sheet_xml(const std::string& rows) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"") + MAIN_NS +
           "\"><sheetData>" + rows + "</sheetData></worksheet>";
}

// A workbook whose first sheet holds `rows` (the inside of <sheetData>)
// and, unless `strings` is empty, shared strings (the inside of <sst>).
Entries workbook(const std::string& rows, const std::string& strings = "") {
    // The order matters: RefusesBadFilesWithAMessage takes entries out by position,
    // xl/workbook.xml at index 1 and the sheet at index 3. A new entry belongs after these, or
    // those indexes must move with it.
    Entries e = {
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"xl/workbook.xml", std::string("<workbook xmlns=\"") + MAIN_NS + "\" xmlns:r=\"" + REL_NS +
                                "\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                     "<Relationship Id=\"rId1\" Type=\"") + REL_NS + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"" + REL_NS + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
             "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet_xml(rows)},
    };
    // Without strings the rId2 relationship still names a part that is not in the zip. The refusal
    // cases built this way expect a message about the sheet, so a reader must not complain of the
    // absent strings first.
    if (!strings.empty())
        e.emplace_back("xl/sharedStrings.xml", std::string("<sst xmlns=\"") + MAIN_NS + "\">" + strings + "</sst>");
    return e;
}

void put(Entries* e, const std::string& name, const std::string& data) {
    // An entry already there is replaced where it stands, which keeps the positions set by
    // workbook(); a new name goes to the end. This also avoids two zip entries of one name.
    for (auto& [n, d] : *e)
        if (n == name) {
            d = data;
            return;
        }
    e->emplace_back(name, data);
}

// The descriptors the process holds: a read, refused or not, leaves none.
std::size_t open_files() {
    std::size_t n = 0;
    // The iterator's own descriptor on /proc/self/fd is counted too. It is there at every call, so
    // it cancels out when two counts are compared; the number alone is not exact.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// gtest builds a new fixture object for each test, so files are shared between the cases of one
// test but not between tests.
struct Sheet : ::testing::Test {
    WorkDir dir{"sheet"};

    // Reads `bytes` saved as `name`, and checks that the in-memory entry
    // gives the same rows or message and that no file is left open.
    bool read(const std::string& name, const std::string& bytes, SheetRows* out, std::string* err,
              const SheetLimits& limits = {}) {
        dbftest::write_file(dir / name, bytes);
        // A leftover row shows whether the reader clears its output. `again` below starts empty,
        // so a refused read that left this row in place, or a good one that added to it, would
        // differ in the comparison of rows.
        out->rows = {SheetRow{9, {"left over"}}};
        // Counted just before the call and compared just after it, so a handle kept open on any
        // path, refusals included, fails the case that took it.
        const std::size_t files = open_files();
        const bool ok = read_sheet(dir / name, out, err, limits);
        EXPECT_EQ(open_files(), files);
        SheetRows again;
        std::string err_again;
        // The bytes go in under the same name because the name's ending decides between .xlsx and
        // .csv and because the messages begin with it; both entries can then be held to the same
        // text.
        EXPECT_EQ(read_sheet_bytes(name, bytes, &again, &err_again, limits), ok);
        EXPECT_EQ(rows_of(again), rows_of(*out));
        // After a good read the message must be empty. After a refusal it must equal the one given
        // for the file, which the caller compares with the expected text.
        EXPECT_EQ(err_again, ok ? "" : *err);
        return ok;
    }
    Rows rows(const std::string& name, const std::string& bytes, const SheetLimits& limits = {}) {
        SheetRows out;
        std::string err;
        // EXPECT and not ASSERT, since gtest's fatal checks return without a value and cannot be
        // used in a function that returns one. After a failure the rows are still returned and
        // compared.
        EXPECT_TRUE(read(name, bytes, &out, &err, limits)) << err;
        return rows_of(out);
    }
};

// openpyxl (Debian's 3.0) writes strings inline and part names from the
// package's root; a date is its serial number, a formula without a value
// is an empty cell, a boolean is TRUE. The second sheet is not read.
TEST_F(Sheet, ReadsAWorkbookWrittenByOpenpyxl) {
    bool ok = false;
    dbftest::run_python(R"(
import datetime, sys, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Calon"
ws.append(["Angka Giliran", "No Pusat", "Nama", "No KP", "Nilai", "Tarikh", "Ya", "Rumus"])
ws.append(["0001", "AB123", "Siti Nur\u2019ain", 850312105678, 1.5, datetime.date(2008, 3, 12), True, "=B2"])
ws.append([])
ws["C5"] = "  jarak  "
ws["F5"] = 0.1
wb.create_sheet("Kedua")["A1"] = "bukan ini"
wb.save(sys.argv[1])
)", dir / "CALON.xlsx", &ok);
    // Stops here if the script failed, as there would be no workbook to judge the reader by.
    ASSERT_TRUE(ok);
    SheetRows out;
    std::string err;
    ASSERT_TRUE(read_sheet(dir / "CALON.xlsx", &out, &err)) << err;
    // The header has 8 cells and row 2 only 7: its last cell is the formula without a value, and
    // trailing empty cells are dropped. Empty cells before a value stay, so C5 and F5 give six
    // entries. The date 12 March 2008 is serial 39519: 1 January 2008 is 39448, then 31 + 29 + 11
    // days.
    EXPECT_EQ(rows_of(out), (Rows{
                                {1, {"Angka Giliran", "No Pusat", "Nama", "No KP", "Nilai", "Tarikh", "Ya", "Rumus"}},
                                {2, {"0001", "AB123", "Siti Nur\u2019ain", "850312105678", "1.5", "39519", "TRUE"}},
                                {5, {"", "", "  jarak  ", "", "", "0.1"}},
                            }));
}

// LibreOffice's own workbook: shared strings with xml:space, numbers, a
// date, an empty row and a gap; every cell of the first sheet. The file
// is closed after it is read.
TEST_F(Sheet, ReadsAWorkbookSavedByLibreOffice) {
    SheetRows out;
    std::string err;
    const std::size_t files = open_files();
    // The path starts from the source directory given by the build, so the test does not depend on
    // the directory it is run from.
    ASSERT_TRUE(read_sheet(std::string(RAPORIX_SOURCE_DIR) + "/tests/platform/sheet/fixtures/libreoffice.xlsx",
                           &out, &err))
        << err;
    EXPECT_EQ(open_files(), files);
    // Row 3 is empty and shows only as the gap between 2 and 4. In row 4 the empty D and E are
    // kept because F has a value, and the blanks around and inside "  Lim  Wei" are untouched.
    EXPECT_EQ(rows_of(out),
              (Rows{
                  {1, {"No Pusat", "Angka Giliran", "Nama", "No KP", "Tarikh Lahir", "1103 Bahasa Melayu"}},
                  {2, {"AB123", "0001", "Siti Nur\u2019ain & Zo\u00eb", "850312105678", "39519", "A+"}},
                  {4, {"AB123", "2", "  Lim  Wei", "", "", "1.5"}},
              }));
}

// Each cell type and the ways a sheet places its cells and rows.
TEST_F(Sheet, ReadsEveryCellTypeAndPlace) {
    // Numbers are compared as text. 8.50312105678E11 must come out as 850312105678, or an identity
    // number would not match the same number typed as text. 12345678901234567890 does not fit a
    // double: its shortest digits are 12345678901234567, filled up with zeros to
    // 12345678901234567000. -0 loses its sign, and 1E+300 keeps an exponent although it is
    // integral.
    struct Case {
        const char* what;
        std::string rows;
        Rows want;
    } cases[] = {
        {"shared strings: rich runs joined, phonetic reading left out, entities",
         R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c></row>)",
         {{1, {"Bahasa Melayu", "\u6F22\u5B57", "a & b \u00e9 <c>"}}}},
        {"numbers: integral without exponent or .0, others shortest",
         R"(<row r="2"><c r="A2"><v>8.50312105678E11</v></c><c r="B2" t="n"><v>1103.0</v></c>)"
         R"(<c r="C2"><v>0.30000000000000004</v></c><c r="D2"><v>-0</v></c><c r="E2"><v>1e-7</v></c>)"
         R"(<c r="F2"><v>12345678901234567890</v></c><c r="G2"><v>-42</v></c><c r="H2"><v>1E+300</v></c></row>)",
         {{2, {"850312105678", "1103", "0.30000000000000004", "0", "1e-07", "12345678901234567000", "-42", "1e+300"}}}},
        {"inline, formula text, boolean, error, ISO date",
         R"(<row r="3"><c r="A3" t="inlineStr"><is><r><t>Nur</t></r><r><t xml:space="preserve"> Ain</t></r></is></c>)"
         R"(<c r="B3" t="str"><f>A3&amp;"!"</f><v>Nur Ain!</v></c><c r="C3" t="b"><v>0</v></c>)"
         R"(<c r="D3" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="E3" t="d"><v>2008-03-12T00:00:00</v></c></row>)",
         {{3, {"Nur Ain", "Nur Ain!", "FALSE", "#DIV/0!", "2008-03-12T00:00:00"}}}},
        {"cells and rows without r follow the last; empty rows and cells are not kept",
         R"(<row><c><v>1</v></c><c r="C1"><v>3</v></c><c><v>4</v></c></row><row/>)"
         R"(<row r="7"><c r="B7" s="3"/><c r="AB7" t="inlineStr"><is><t></t></is></c></row><row><c r="B9"><v>2</v></c></row>)",
         {{1, {"1", "", "3", "4"}}, {8, {"", "2"}}}},
        {"a far column by its letters",
         R"(<row r="4"><c r="IV4" t="inlineStr"><is><t>x</t></is></c></row>)",
         {{4, [] {
               // Letters count in base 26 with A as 1: IV is 9 * 26 + 22 = 256, the last column
               // allowed, so the value lands at index 255 after 255 empty cells.
               std::vector<std::string> v(256);
               v[255] = "x";
               return v;
           }()}}},
    };
    // Cells refer to these by position from 0: 0 is the text in two runs, 1 the one with a
    // phonetic reading, 2 the one with entities. Each case gets them, though the first alone
    // refers to them.
    const std::string strings =
        R"(<si><r><rPr><b/></rPr><t>Bahasa </t></r><r><t>Melayu</t></r></si>)"
        R"(<si><t>&#x6F22;&#x5B57;</t><rPh sb="0" eb="1"><t>kanji</t></rPh></si>)"
        R"(<si><t>a &amp; b &#233; &lt;c&gt;</t></si>)";
    // In the case of places, the cell after C1 becomes D1, and <row/> takes number 2 although it
    // is not kept. Row 7 has one cell with a style alone and one with empty text, so it is dropped
    // too. The row after it is therefore 8, and its cell B9 gives the column B but does not move
    // the row to 9.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rows("CALON.xlsx", zip_of(dir, workbook(c.rows, strings))), c.want);
    }
}

// The first sheet is the workbook's first <sheet>, found through its
// relationship whatever the part is called; any prefix, the Strict
// namespaces, an absolute target and shared strings found by name.
TEST_F(Sheet, FindsTheFirstSheetThroughTheWorkbook) {
    const std::string strict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
    const std::string strict_rel = "http://purl.oclc.org/ooxml/officeDocument/relationships";
    // sheet1.xml stays in the zip with the value 2 in A1 as a decoy: a reader that went by the
    // usual part name, by the lowest sheetId or by the first relationship would return it.
    Entries e = workbook(R"(<row r="1"><c r="A1"><v>2</v></c></row>)");
    put(&e, "xl/workbook.xml",
        "<x:workbook xmlns:x=\"" + strict + "\" xmlns:rel=\"" + strict_rel +
            "\"><x:sheets><x:sheet name=\"Calon\" sheetId=\"7\" rel:id=\"rIdB\"/>"
            "<x:sheet name=\"A\" sheetId=\"1\" rel:id=\"rId1\"/></x:sheets></x:workbook>");
    // A target that begins with a slash counts from the package's root, and ".." is resolved, so
    // /xl/sheets/../data/calon.xml is the entry xl/data/calon.xml. There is no relationship for
    // shared strings here, which leaves their usual part name as the way to find them.
    put(&e, "xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" + strict_rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rIdB\" Type=\"" + strict_rel + "/worksheet\" Target=\"/xl/sheets/../data/calon.xml\"/>"
        "</Relationships>");
    put(&e, "xl/data/calon.xml",
        "<x:worksheet xmlns:x=\"" + strict + "\"><x:sheetData><x:row r=\"2\"><x:c r=\"B2\" t=\"s\"><x:v>0</x:v>"
        "</x:c></x:row></x:sheetData></x:worksheet>");
    // This part uses a default namespace where the workbook and the sheet use the prefix x, so
    // elements must be matched by namespace and local name and not by their written tag.
    put(&e, "xl/sharedStrings.xml", "<sst xmlns=\"" + strict + "\"><si><t>pertama</t></si></sst>");
    EXPECT_EQ(rows("CALON.xlsx", zip_of(dir, e)), (Rows{{2, {"", "pertama"}}}));
}

// CSV: either encoding, either separator, quotes, every line end.
TEST_F(Sheet, ReadsCsvFiles) {
    // The separator is judged by what stands outside quotes. In "x;y;z",b and c;d,e there are 3
    // semicolons and 2 commas in all, but outside quotes 1 and 2, so the comma wins and c;d stays
    // one value. In the Windows-1252 case the literal is split before Ali because A is a hex digit
    // and would be taken into \x92.
    struct Case {
        const char* what;
        std::string bytes;
        Rows want;
    } cases[] = {
        {"UTF-8 with a byte order mark, comma, CRLF", "\xEF\xBB\xBFNama,No KP\r\nZo\xC3\xAB,850312105678\r\n",
         {{1, {"Nama", "No KP"}}, {2, {"Zo\u00eb", "850312105678"}}}},
        {"UTF-8 without one, semicolon, LF, no end on the last line", "Nama;Nilai\nSiti;1,5\n;;\nAli;2",
         {{1, {"Nama", "Nilai"}}, {2, {"Siti", "1,5"}}, {4, {"Ali", "2"}}}},
        {"Windows-1252, CR line ends", "Nama,Tanda\rJos\xE9 \x92" "Ali\x92,\x80 \x96 \x85\r",
         {{1, {"Nama", "Tanda"}}, {2, {"Jos\u00e9 \u2019Ali\u2019", "\u20ac \u2013 \u2026"}}}},
        {"quotes: separators, doubled quotes and line ends inside; records counted",
         "a;\"b;c\"\n\"baris\r\nkedua\";\"kata \"\"x\"\"\";\"\"\n\n\"1,5\";z\n",
         {{1, {"a", "b;c"}}, {2, {"baris\r\nkedua", "kata \"x\""}}, {4, {"1,5", "z"}}}},
        {"the separator more often outside quotes; a tie is a comma", "\"x;y;z\",b\nc;d,e\n",
         {{1, {"x;y;z", "b"}}, {2, {"c;d", "e"}}}},
        {"blanks kept, empty values inside kept, trailing ones dropped", " a ,,c,,\n,,\n",
         {{1, {" a ", "", "c"}}}},
        {"a file of nothing", "", {}},
    };
    // Rows are numbered by record, not by line of text. The quoted line end in the second record
    // does not raise the count, while the blank record after it does, so the last one is 4.
    // Records with separators alone, such as ;; are counted and dropped in the same way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The upper-case ending shows that the kind of file is recognised whatever the case of its
        // letters.
        EXPECT_EQ(rows("calon.CSV", c.bytes), c.want);
    }
}

// What is refused, with its message; nothing is read.
TEST_F(Sheet, RefusesBadFilesWithAMessage) {
    // Limits low enough for short inputs to pass them. A case that uses {} runs under the defaults
    // of SheetLimits.
    SheetLimits small;
    small.rows = 3;
    small.unpacked_bytes = 2000;
    // The row has no number of its own, so it can be repeated and each copy takes the next one.
    const std::string row = R"(<row><c t="inlineStr"><is><t>x</t></is></c></row>)";
    Entries many = workbook(row);
    // workbook() gives 4 entries without strings, and 61 more make 65, one over the 64 allowed.
    for (int i = 0; i < 61; ++i) many.emplace_back("docProps/p" + std::to_string(i) + ".xml", "<p/>");
    // The text of 2100 letters passes the 2000 bytes of `small` while the sheet stays well below,
    // so the message must name the shared strings.
    Entries big_strings = workbook(row, "<si><t>" + std::string(2100, 'a') + "</t></si>");
    Entries no_book = workbook(row);
    // Index 1 is xl/workbook.xml in the order set by workbook().
    no_book.erase(no_book.begin() + 1);
    Entries no_sheet = workbook(row);
    put(&no_sheet, "xl/workbook.xml", std::string("<workbook xmlns=\"") + MAIN_NS + "\"><sheets/></workbook>");
    Entries lost_sheet = workbook(row);
    // Index 3 is the sheet's part. The workbook and its relationship still point to it, so the
    // reader gets as far as the name that the message gives.
    lost_sheet.erase(lost_sheet.begin() + 3);
    Entries book_doctype = workbook(row);
    // The entity is harmless and never used: the DOCTYPE alone is the reason for the refusal.
    put(&book_doctype, "xl/workbook.xml", "<!DOCTYPE workbook [<!ENTITY a \"b\">]><workbook/>");
    // Each entity repeats the one before it eight times: a is 10 letters, b 80 and c 640. A few
    // more levels would fill the memory from a tiny file, so the sheet is refused for its DOCTYPE
    // and not for the size of the result.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE w [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><worksheet><sheetData><row><c t=\"str\"><v>&c;</v></c></row>"
        "</sheetData></worksheet>";
    Entries sheet_doctype = workbook(row);
    put(&sheet_doctype, "xl/worksheets/sheet1.xml", laughs);
    // Opens the messages for a file that is not a valid workbook. Those for a limit passed or a
    // value outside the columns have their own wording and do not use it.
    const std::string X = "CALON.xlsx bukan buku kerja Excel (.xlsx) yang sah: ";
    // The row limit counts filled rows, but the message gives the sheet's number: with a limit of
    // 3, two rows, an empty one and two more are refused at row 5. IW is 9 * 26 + 23 = 257, one
    // past the last column. The long run of Z would overflow a plain column count, and the cell
    // after it must not wrap round into the first 256. A limit of whole megabytes is written as 1
    // MB, one of 2000 as bytes.
    struct Case {
        const char* what;
        std::string name, bytes;
        SheetLimits limits;
        std::string message;
    } cases[] = {
        {"not a zip", "CALON.xlsx", "No Pusat,Angka Giliran\n", {}, X + "ia bukan fail zip."},
        {"an empty file", "CALON.xlsx", "", {}, X + "ia bukan fail zip."},
        {"a zip without the workbook", "CALON.xlsx", zip_of(dir, no_book), {}, X + "tiada xl/workbook.xml."},
        {"a workbook without a sheet", "CALON.xlsx", zip_of(dir, no_sheet), {}, X + "buku kerja tanpa helaian."},
        {"a sheet's part missing", "CALON.xlsx", zip_of(dir, lost_sheet), {}, X + "tiada xl/worksheets/sheet1.xml."},
        {"65 entries", "CALON.xlsx", zip_of(dir, many), {},
         "CALON.xlsx terlalu besar: lebih daripada 64 bahagian dalam fail zip."},
        {"a sheet over the size", "CALON.xlsx", zip_of(dir, workbook(std::string(2000, ' ') + row)), small,
         "CALON.xlsx terlalu besar: helaiannya melebihi 2000 bait setelah dibuka."},
        {"a sheet over 1 MB", "CALON.xlsx", zip_of(dir, workbook(std::string(1 << 20, ' '))),
         [] { SheetLimits l; l.unpacked_bytes = 1 << 20; return l; }(),
         "CALON.xlsx terlalu besar: helaiannya melebihi 1 MB setelah dibuka."},
        {"shared strings over the size", "CALON.xlsx", zip_of(dir, big_strings), small,
         "CALON.xlsx terlalu besar: rentetan kongsinya melebihi 2000 bait setelah dibuka."},
        {"too many rows", "CALON.xlsx", zip_of(dir, workbook(row + row + "<row/>" + row + row)), small,
         "CALON.xlsx terlalu besar: lebih daripada 3 baris yang berisi (baris 5)."},
        {"a DOCTYPE in the workbook", "CALON.xlsx", zip_of(dir, book_doctype), {},
         X + "xl/workbook.xml memuat DOCTYPE, yang tidak dibenarkan."},
        {"entities in the sheet", "CALON.xlsx", zip_of(dir, sheet_doctype), {},
         X + "xl/worksheets/sheet1.xml memuat DOCTYPE, yang tidak dibenarkan."},
        {"bad XML", "CALON.xlsx", zip_of(dir, workbook("<row>\n<c><v>1</c></row>")), {},
         X + "XML xl/worksheets/sheet1.xml rosak (baris 2)."},
        {"a shared string not there", "CALON.xlsx",
         zip_of(dir, workbook(R"(<row r="4"><c r="C4" t="s"><v>1</v></c></row>)", "<si><t>a</t></si>")), {},
         X + "sel C4 merujuk rentetan kongsi '1' yang tiada."},
        {"rows out of order", "CALON.xlsx", zip_of(dir, workbook(R"(<row r="3"/><row r="2"/>)")), {},
         X + "nombor baris '2' tidak sah dalam xl/worksheets/sheet1.xml."},
        {"a value past the last column", "CALON.xlsx",
         zip_of(dir, workbook(R"(<row r="6"><c r="IW6"><v>1</v></c></row>)")), {},
         "CALON.xlsx baris 6: ada nilai di luar 256 lajur pertama."},
        {"a value after a cell past any sheet", "CALON.xlsx",
         zip_of(dir, workbook(R"(<row r="6"><c r="ZZZZZZZZZZZZZZ6"/><c><v>1</v></c></row>)")), {},
         "CALON.xlsx baris 6: ada nilai di luar 256 lajur pertama."},
        {"a CSV quote left open", "CALON.csv", "a,b\n\"c\nd,e\n", {},
         "CALON.csv baris 2: tanda petik yang dibuka di baris ini tidak ditutup."},
        {"a CSV over the size", "CALON.csv", std::string(2001, 'a'), small,
         "CALON.csv terlalu besar: melebihi 2000 bait."},
        {"too many CSV rows", "CALON.csv", "a\nb\n\n\nc\nd\n", small,
         "CALON.csv terlalu besar: lebih daripada 3 baris yang berisi (baris 6)."},
        {"a CSV value past the last column", "CALON.csv", std::string(300, ';') + "x\n", {},
         "CALON.csv baris 1: ada nilai di luar 256 lajur pertama."},
        {"another kind of file", "CALON.ods", "x", {},
         "CALON.ods bukan helaian yang dikenali: namanya mesti berakhir dengan .xlsx atau .csv."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SheetRows out;
        std::string err;
        // read() also runs the in-memory entry and puts a leftover row in `out` first, so the
        // check for no rows below means that the reader cleared it.
        EXPECT_FALSE(read(c.name, c.bytes, &out, &err, c.limits));
        EXPECT_EQ(err, c.message);
        EXPECT_TRUE(out.rows.empty());
    }
}

// A damaged entry and one whose directory says it is smaller than it
// is: each refused, the part never read past its declared size.
TEST_F(Sheet, RefusesADamagedOrLyingEntry) {
    const std::string marker = "TANDA-SEL-INI";
    // Stored and not deflated, so that the marker stands in the file as plain bytes.
    std::string bytes = zip_of(dir, workbook("<row><c t=\"str\"><v>" + marker + "</v></c></row>"), true);
    std::string crc = bytes;
    // One letter of the cell's text changes and the XML stays well formed, so nothing but the
    // checksum kept in the zip can show the damage.
    crc[crc.find(marker)] = 'X';
    // The sheet's declared size (local header and directory) cut to 10.
    std::string lying = bytes;
    // The name is found twice: in the entry's local header and in the directory at the end. The
    // relationship's target has no xl/ before it and does not match. Other entries come first, so
    // the offsets below do not run off the front of the file.
    for (std::size_t at = 0; (at = lying.find("xl/worksheets/sheet1.xml", at)) != std::string::npos; ++at) {
        // In both records the name follows a fixed part, 46 bytes in the directory and 30 in the
        // local header, so going back by that much reaches the signature that tells them apart.
        const bool central = lying.compare(at - 46, 4, "PK\x01\x02") == 0;
        const bool local = lying.compare(at - 30, 4, "PK\x03\x04") == 0;
        // The unpacked size is a little-endian field of 4 bytes, at offset 24 here and at 22 in
        // the local header. The string needs its length given, since it holds zero bytes. The
        // stored data and the packed size stay as they were.
        if (central) lying.replace(at - 46 + 24, 4, std::string("\x0A\0\0\0", 4));
        if (local) lying.replace(at - 30 + 22, 4, std::string("\x0A\0\0\0", 4));
    }
    SheetRows out;
    std::string err;
    EXPECT_FALSE(read("CALON.xlsx", crc, &out, &err));
    EXPECT_EQ(err, "CALON.xlsx bukan buku kerja Excel (.xlsx) yang sah: xl/worksheets/sheet1.xml rosak: "
                   "semakan CRC gagal.");
    EXPECT_FALSE(read("CALON.xlsx", lying, &out, &err));
    // Checks the message as far as the part's name; the reason after it is left open.
    EXPECT_NE(err.find("CALON.xlsx bukan buku kerja Excel (.xlsx) yang sah: xl/worksheets/sheet1.xml"),
              std::string::npos)
        << err;
    EXPECT_TRUE(out.rows.empty());
}

// A directory or a FIFO under the name is refused unopened (a FIFO would
// wait for a writer for ever); a missing file is named.
TEST_F(Sheet, RefusesWhatIsNoRegularFile) {
    // Both names have an accepted ending, so the refusal can only come from the kind of file.
    ASSERT_EQ(mkdir((dir / "CALON.xlsx").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir / "CALON.csv").c_str(), 0644), 0);
    SheetRows out;
    std::string err;
    // Calls read_sheet directly, because read() would first write to the name, and opening a FIFO
    // for writing waits for a reader.
    EXPECT_FALSE(read_sheet(dir / "CALON.xlsx", &out, &err));
    EXPECT_EQ(err, "CALON.xlsx ialah direktori, bukan fail biasa.");
    EXPECT_FALSE(read_sheet(dir / "CALON.csv", &out, &err));
    EXPECT_EQ(err, "CALON.csv ialah FIFO, bukan fail biasa.");
    // The message gives the file's name without its directory.
    EXPECT_FALSE(read_sheet(dir / "TIADA.csv", &out, &err));
    EXPECT_EQ(err, "Fail TIADA.csv tidak dapat dibuka: fail atau direktori tidak wujud.");
}

// The largest sheet the limit allows, 20 columns a row, is read whole and
// quickly; one row more is refused.
TEST_F(Sheet, ReadsTenThousandRowsOfTwentyColumns) {
    std::string rows, csv;
    for (int r = 1; r <= 10001; ++r) {
        rows += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 0; c < 20; ++c) {
            // Twenty columns run from A to T, so one letter is enough.
            const std::string ref = std::string(1, char('A' + c)) + std::to_string(r);
            // Odd columns hold a number that differs in each cell, r * 20 + c, and even ones the
            // shared string c / 2, from 0 to 9. Row 10001 thus ends with s9 and 10001 * 20 + 19 =
            // 200039. The CSV gets the same values, so one set of checks serves both files.
            rows += c % 2 ? "<c r=\"" + ref + "\"><v>" + std::to_string(r * 20 + c) + "</v></c>"
                          : "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(c / 2) + "</v></c>";
            csv += (c ? "," : "") + (c % 2 ? std::to_string(r * 20 + c) : "s" + std::to_string(c / 2));
        }
        rows += "</row>";
        csv += "\r\n";
    }
    std::string strings;
    for (int i = 0; i < 10; ++i) strings += "<si><t>s" + std::to_string(i) + "</t></si>";
    // The first element spells out its type, because a list of bare braces gives the loop nothing
    // to deduce it from.
    for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"CALON.xlsx", zip_of(dir, workbook(rows, strings))},
                                      {"CALON.csv", csv}}) {
        SCOPED_TRACE(name);
        dbftest::write_file(dir / name, bytes);
        SheetRows out;
        std::string err;
        // The clock covers read_sheet alone: the files are built and written before it starts.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(read_sheet(dir / name, &out, &err)) << err;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // Fatal, because back() below needs at least one row.
        ASSERT_EQ(out.rows.size(), 10001u);
        EXPECT_EQ(out.rows.back().number, 10001u);
        EXPECT_EQ(out.rows.back().cells.size(), 20u);
        EXPECT_EQ(out.rows.back().cells[18], "s9");
        EXPECT_EQ(out.rows.back().cells[19], "200039");
        // Far under in an optimised build; the bound catches a reader
        // gone quadratic, in a sanitizer build too.
        EXPECT_LT(ms, 5000) << ms;
        RecordProperty(name + "_ms", std::to_string(int(ms)));
        // The sheet has 10001 filled rows and no gaps, so with a limit of 10000 the first row too
        // many is the last one, and the message names it.
        SheetLimits fewer;
        fewer.rows = 10000;
        EXPECT_FALSE(read_sheet(dir / name, &out, &err, fewer));
        EXPECT_EQ(err, name + " terlalu besar: lebih daripada 10000 baris yang berisi (baris 10001).");
    }
}

}  // namespace
