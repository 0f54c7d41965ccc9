#include "platform/store/table.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "support/child.h"
#include "support/dbf_tools.h"
#include "platform/store/dbf_format.h"

using namespace dbftest;

namespace {

// A field of the current record of the table open under `alias`, the
// current work area left as it was.
std::string value_in(const std::string& alias, const std::string& field) {
    const std::string was = db_alias();
    std::string v = db_select(alias) ? db_get(field) : std::string();
    if (!was.empty()) db_select(was);
    return v;
}


// A table file put together byte by byte here, independent of the store's
// writer: fields, and records given whole (deletion flag included).
struct RawField {
    // Copied into the descriptor as given, case included. At most ten bytes, so that a NUL still
    // follows the name.
    std::string name;
    char type;
    int width;
    int decimals = 0;
};

// The defaults describe a plain table, so a test names just the one thing it wants to be
// different.
struct RawOptions {
    unsigned char version = 0x03;
    unsigned char language = 0;
    int extra_header = 0;  // bytes of room after the 0x0D mark
    bool end_mark = true;
};

// The caller must give each record at its full length, flag included, because lengths are not
// checked here. For kBoard the header comes to 32 + 3 * 32 + 1 = 129 bytes and a record to 1 + 10
// + 4 + 2 = 17.
std::string raw_dbf(const std::vector<RawField>& fields, const std::vector<std::string>& records,
                    RawOptions o = {}) {
    const int header_len = 32 + 32 * static_cast<int>(fields.size()) + 1 + o.extra_header;
    // Starts at one for the deletion flag that stands before the fields.
    int record_len = 1;
    for (const auto& f : fields) record_len += f.width;
    std::string b(32, '\0');
    b[0] = static_cast<char>(o.version);
    // The date of the last update, stored as year less 1900, month and day.
    b[1] = 99, b[2] = 12, b[3] = 31;
    const auto n = static_cast<std::uint32_t>(records.size());
    // The count is stored low byte first: 3000 is 0x0BB8 and gives B8 0B 00 00.
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>(n >> (8 * i) & 0xFF);
    // Two bytes, low one first. With 263 bytes of extra room the header of kBoard is 392 long,
    // stored as 88 01.
    b[8] = static_cast<char>(header_len & 0xFF), b[9] = static_cast<char>(header_len >> 8);
    b[10] = static_cast<char>(record_len & 0xFF), b[11] = static_cast<char>(record_len >> 8);
    b[29] = static_cast<char>(o.language);
    for (const auto& f : fields) {
        std::string d(32, '\0');
        // Replaces as many bytes as the name has, so the descriptor keeps its 32 bytes and the
        // rest of the name's place stays NUL.
        d.replace(0, f.name.size(), f.name);
        d[11] = f.type;
        d[16] = static_cast<char>(f.width);
        d[17] = static_cast<char>(f.decimals);
        b += d;
    }
    b += '\x0D';
    b.append(static_cast<std::size_t>(o.extra_header), '\0');
    for (const auto& r : records) b += r;
    if (o.end_mark) b += '\x1A';
    return b;
}

// Raw records written out in the tests rely on this layout: " AMINAH    8301 5" is a flag, ten
// characters, four and two.
const std::vector<RawField> kBoard = {{"NAMA_CAL", 'C', 10}, {"NO_KP", 'C', 4}, {"JUM", 'N', 2}};

// Values come as they are stored, with their padding, and fields count from 1.
std::vector<std::string> all_values() {
    std::vector<std::string> v;
    for (int i = 1; i <= db_field_count(); ++i) v.push_back(db_get(i));
    return v;
}

// The second name has eleven characters, so it is stored as LULUS_SEMU. A record takes 1 + 8 + 2 +
// 3 = 14 bytes and the header 129, which are the numbers the size checks below use.
const std::vector<FieldDef> kPeople = {{"NAMA", 'C', 8}, {"Lulus_Semua", 'N', 2}, {"KOD", 'C', 3}};

// Record i holds "P" and i, the number i, and "K"; past 99 the number no longer fits its field of
// two. Called again on a closed table it replaces the file, which is how the failure tests start
// each round afresh. A failed assertion here leaves this helper but not the test that called it.
void make_people(const std::string& file, int n) {
    std::vector<RecordValues> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({std::string("P") + std::to_string(i), std::to_string(i), "K"});
    ASSERT_TRUE(db_create_filled(file, kPeople, rows));
}

class TableStore : public InTempDir {};

}  // namespace

// The last number a child reported: read until it reaches `enough`, then
// the child is killed and what it reported before the kill read too; -1
// when it reported none.
static long last_reported_after_kill(Child& child, long enough) {
    long last = -1;
    // A child that ends early has no more lines to give, and the loop then stops instead of
    // waiting for a number that will not come.
    while (last < enough)
        if (auto l = child.line()) last = std::stol(*l);
        else break;
    // The child is still at work when this strikes, so the kill can land anywhere in its next
    // change or commit.
    child.kill();
    EXPECT_TRUE(child.killed());
    while (auto l = child.line()) last = std::stol(*l);
    return last;
}

TEST_F(TableStore, RoundTripIsByteExactForAnIndependentReader) {
    std::string err;
    ASSERT_TRUE(db_create("people", kPeople, &err)) << err;
    ASSERT_TRUE(db_use("people", "ORANG", &err)) << err;
    const std::vector<std::vector<std::string>> put = {
        {"  Ali", "7", "ABCDE"},      // leading blanks kept; long value cut
        {"Siti Aminah", " 12 ", ""},  // cut to 8; number realigned
        {"", "", "x"},
    };
    // Values go in unpadded, too long or loosely spaced, and the table of stored values below says
    // what each must become.
    for (const auto& r : put) {
        ASSERT_TRUE(db_append_blank(&err)) << err;
        for (std::size_t i = 0; i < r.size(); ++i) ASSERT_TRUE(db_put(static_cast<int>(i) + 1, r[i]));
    }
    // Marked, not removed: the record stays in the file and in the header's count, and the reader
    // lists it apart from the live ones.
    db_go_to(2);
    db_delete();
    // Closing writes the pending changes, so no commit is needed before the file is read from
    // outside. The alias is matched whatever its case.
    ASSERT_TRUE(db_close("orang", &err)) << err;

    const std::vector<std::vector<std::string>> stored = {
        {"  Ali   ", " 7", "ABC"}, {"Siti Ami", "12", "   "}, {"        ", "  ", "x  "}};
    ReadTable t = dbfread("people.DBF");  // the name as given, ".DBF" added
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(t.fields.size(), 3u);
    const std::vector<std::tuple<std::string, char, int>> want = {
        {"NAMA", 'C', 8}, {"LULUS_SEMU", 'N', 2}, {"KOD", 'C', 3}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(t.fields[i].name, std::get<0>(want[i]));
        EXPECT_EQ(t.fields[i].type, std::get<1>(want[i]));
        EXPECT_EQ(t.fields[i].width, std::get<2>(want[i]));
    }
    // The outside reader gives values as hex, so padding and odd bytes are compared exactly.
    auto as_hex = [](const std::vector<std::string>& r) {
        std::vector<std::string> h;
        for (const auto& v : r) h.push_back(hex(v));
        return h;
    };
    ASSERT_EQ(t.live.size(), 2u);
    EXPECT_EQ(t.live[0], as_hex(stored[0]));
    EXPECT_EQ(t.live[1], as_hex(stored[2]));
    ASSERT_EQ(t.deleted.size(), 1u);
    EXPECT_EQ(t.deleted[0], as_hex(stored[1]));
    EXPECT_EQ(header_count("people.DBF"), 3u);
    std::string bytes = read_file("people.DBF");
    // 32 + 96 + 1 for the header, 3 * 14 for the records and one for the end mark: 172 bytes, with
    // nothing after them.
    EXPECT_EQ(bytes.size(), 32 + 3 * 32 + 1 + 3 * 14 + 1u);
    EXPECT_EQ(bytes.back(), '\x1A');
    EXPECT_EQ(bytes[0], '\x03');

    ASSERT_TRUE(db_use("PEOPLE.DBF", "ORANG", &err)) << err;
    for (const auto& r : stored) {
        EXPECT_EQ(all_values(), r);
        EXPECT_EQ(db_deleted(), db_recno() == 2);
        db_skip();
    }
    EXPECT_TRUE(db_eof());
}

TEST_F(TableStore, ReadsTablesWrittenByPythonDbf) {
    bool ok;
    run_python(R"(
import dbf
t = dbf.Table('Board.dbf', 'NAMA_CAL C(40); NO_KP C(12); JUM N(2,0)', dbf_type='db3')
t.open(mode=dbf.READ_WRITE)
t.append(('AHMAD BIN ALI', '830101015555', 7))
t.append(('TAN MEI LING', '831231', 12))
t.close()
)",
               "", &ok);
    // Checked first, since without the table the script makes, the rest would fail for a
    // misleading reason.
    ASSERT_TRUE(ok);
    std::string err;
    ASSERT_TRUE(db_use("BOARD", "SPM_C", &err)) << err;  // Board.dbf, found whatever its case
    ASSERT_EQ(db_reccount(), 2);
    // The name has 13 characters, and 27 blanks fill the field of 40.
    EXPECT_EQ(db_get("nama_cal"), std::string("AHMAD BIN ALI") + std::string(27, ' '));
    EXPECT_EQ(db_get("No_Kp"), "830101015555");
    EXPECT_EQ(db_get("JUM"), " 7");
    EXPECT_EQ(db_getn("JUM"), 7);
    db_skip();
    EXPECT_EQ(db_get("NO_KP"), "831231      ");
    EXPECT_EQ(db_getn("JUM"), 12);
    EXPECT_EQ(db_field_type(3), 'N');
    EXPECT_EQ(db_field_width(1), 40);
}

TEST_F(TableStore, AcceptsWhatOtherProgramsWrite) {
    const std::vector<std::string> recs = {" AMINAH    8301 5", "*TAN       8302 9"};
    struct Case {
        const char* what;
        std::vector<RawField> fields;
        RawOptions options;
    };
    // The cases hold the same two records in differing headers, so one set of expectations serves
    // them all.
    const std::vector<Case> cases = {
        {"plain", kBoard, {}},
        {"larger header", kBoard, {.extra_header = 263}},
        {"one byte of room after the 0x0D", kBoard, {.extra_header = 1}},
        {"no end mark", kBoard, {.end_mark = false}},
        {"language driver", kBoard, {.language = 0x57}},
        {"memo version byte", kBoard, {.version = 0x83}},
        {"lower-case names", {{"nama_cal", 'C', 10}, {"no_kp", 'C', 4}, {"jum", 'N', 2}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The name on disk is in small letters and the open below asks for capitals, so the lookup
        // by case is exercised here too.
        write_file("foreign.dbf", raw_dbf(c.fields, recs, c.options));
        std::string err;
        ASSERT_TRUE(db_use("FOREIGN", "F", &err)) << err;
        ASSERT_EQ(db_reccount(), 2);
        EXPECT_EQ(db_get("NAMA_CAL"), "AMINAH    ");
        EXPECT_EQ(db_get("no_kp"), "8301");
        EXPECT_EQ(db_getn("Jum"), 5);
        EXPECT_FALSE(db_deleted());
        db_skip();
        EXPECT_TRUE(db_deleted());
        EXPECT_EQ(db_get(1), "TAN       ");
        // Appending keeps the file readable by others, with its header.
        ASSERT_TRUE(db_append_blank(&err)) << err;
        db_put("NAMA_CAL", "BARU");
        // The close writes the appended record and the header, which is what the outside reader
        // then sees.
        ASSERT_TRUE(db_close("F", &err)) << err;
        EXPECT_EQ(header_count("foreign.dbf"), 3u);
        ReadTable t = dbfread("foreign.dbf");
        // AMINAH and the new record. TAN is marked deleted, so the new one is the second live
        // record though it is the third in the file.
        ASSERT_EQ(t.live.size(), 2u);
        EXPECT_EQ(t.live[1][0], hex("BARU      "));
        // The header the append wrote says code page 437, whatever it said before.
        const std::string bytes = read_file("foreign.dbf");
        EXPECT_EQ(bytes[29], '\x01');
        EXPECT_EQ(bytes.back(), '\x1A');
    }
}

TEST_F(TableStore, RefusesFilesThatAreNotTables) {
    const std::string good = raw_dbf(kBoard, {" AMINAH    8301 5", " TAN       8302 9"});
    // Works on a copy, so a case differs from the good table in one byte.
    auto with = [&](std::size_t at, char value) {
        std::string b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // The good file has 164 bytes: a header of 129, two records of 17 and the end mark. Descriptor
    // i starts at 32 + 32 * i with its type 11 bytes in, so 32 + 32 + 11 is the type of the second
    // field. Byte 6 is the third byte of the count, where a 1 adds 65536 records. Ten bytes off
    // the end leave 154, short of the 163 that header and records need.
    const std::vector<Case> cases = {
        {"empty", "", "terlalu pendek"},
        {"truncated header", good.substr(0, 20), "terlalu pendek"},
        {"truncated records", good.substr(0, good.size() - 10), "bilangan rekod melebihi saiz fail"},
        {"wrong version", with(0, 0x30), "bait versi 0x30"},
        {"text file", std::string("NAMA,NO_KP\nALI,8301\n") + std::string(40, 'x'), "bait versi"},
        {"header beyond file", with(9, 0x7F), "panjang kepala melebihi saiz fail"},
        {"unknown field type", with(32 + 32 + 11, 'Q'), "berjenis 'Q'"},
        {"record length", with(10, 40), "panjang rekod tidak sepadan"},
        {"count beyond file", with(6, 1), "bilangan rekod melebihi saiz fail"},
        {"no fields", with(32, 0x0D), "tiada medan"},
        // The fields would start a byte early, on the 0x0D, or run on
        // where the mark should be.
        {"header one byte short", with(8, static_cast<char>(good[8] - 1)), "0x0D"},
        {"descriptors without their 0x0D", with(32 + 3 * 32, ' '), "0x0D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("BAD.DBF", c.bytes);
        std::string err;
        EXPECT_FALSE(db_use("BAD", "B", &err));
        // The cause is matched as well as the refusal, so a case cannot pass by being refused for
        // some other fault.
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find("BAD.DBF"), std::string::npos) << err;
        EXPECT_FALSE(db_used("B"));
        // A refused open must not have repaired or touched the file.
        EXPECT_EQ(read_file("BAD.DBF"), c.bytes);
    }
    std::string err;
    EXPECT_FALSE(db_use("MISSING", "M", &err));
    EXPECT_EQ(err, "Fail MISSING.DBF tidak wujud.");
}

TEST_F(TableStore, SurvivesDamagedFilesWithoutReadingOutOfBounds) {
    const std::string good = raw_dbf(kBoard, {" AMINAH    8301 5", "*TAN       8302 9"});
    std::mt19937 rng(7);
    for (int round = 0; round < 1000; ++round) {
        std::string b = good;
        const int changes = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < changes; ++i) b[rng() % b.size()] = static_cast<char>(rng() % 256);
        if (round % 5 == 0) b.resize(rng() % b.size());
        write_file("FUZZ.DBF", b);
        if (!db_use("FUZZ", "F")) continue;
        for (db_go_top(); !db_eof(); db_skip()) {
            for (int f = 1; f <= db_field_count(); ++f) db_get(f);
        }
        const long read = db_reccount();
        db_close("F");
        // Reading changes nothing, but for finishing a commit cut short:
        // the count then goes down to the records read, and what stood
        // after their end mark goes.
        const std::string after = read_file("FUZZ.DBF");
        if (after == b) continue;
        ASSERT_EQ(header_count("FUZZ.DBF"), std::uint32_t(read)) << "reading must not change the file";
        ASSERT_GE(b.size(), after.size());
        ASSERT_EQ(after.back(), '\x1A');
        EXPECT_EQ(after.substr(0, 4), b.substr(0, 4));
        EXPECT_EQ(after.substr(8), b.substr(8, after.size() - 8));
    }
}

TEST_F(TableStore, FindsFilesWhateverTheirCase) {
    std::filesystem::create_directory("PUSAT1");
    make_people("PUSAT1/SPM2K_C.DBF", 2);
    // The directory is matched whatever its case as well, and a backslash separates directories as
    // a slash does.
    for (const char* typed : {"PUSAT1/SPM2K_C.dbf", "pusat1/spm2k_c", "Pusat1\\Spm2k_C.DBF"}) {
        SCOPED_TRACE(typed);
        std::string err;
        ASSERT_TRUE(db_use(typed, "SPM_C", &err)) << err;
        EXPECT_EQ(db_reccount(), 2);
        db_close("SPM_C");
        // The plain existence check follows the same rules as the open, once the default extension
        // has been added.
        EXPECT_TRUE(fileio::exists(fileio::with_default_ext(typed, ".DBF")));
    }
    // An extension as typed is kept; a new file takes the name as given.
    make_people("SPM98.DAT", 1);
    EXPECT_TRUE(std::filesystem::exists("SPM98.DAT"));
    // No extension is added by this call, and the bare name is not a file.
    EXPECT_FALSE(fileio::exists("SPM98"));
    ASSERT_TRUE(db_use("spm98.dat", "S"));
    db_close("S");
    make_people("New.Dbf", 1);
    EXPECT_TRUE(std::filesystem::exists("New.Dbf"));
    // Creating over an existing file of another case replaces that file.
    make_people("NEW.DBF", 3);
    // The three records went into New.Dbf, under the name it already had.
    EXPECT_FALSE(std::filesystem::exists("NEW.DBF"));
    EXPECT_EQ(header_count("New.Dbf"), 3u);
}

// A name that is there as typed is that file, though others differ from it
// in case only; otherwise the first of them in byte order.
TEST_F(TableStore, TheNameAsTypedWinsOverOtherCases) {
    std::filesystem::create_directory("Pusat");
    // The record counts tell the files apart: whichever one is opened shows itself by its count.
    const std::vector<std::pair<const char*, int>> files = {{"SPM.DBF", 1}, {"spm.DBF", 2}, {"Spm.dbf", 3}};
    for (const auto& [name, records] : files) {  // made apart: the store would find the one before
        make_people("Pusat/NEW.DBF", records);
        std::filesystem::rename("Pusat/NEW.DBF", std::string("Pusat/") + name);
    }
    struct Case {
        const char* typed;
        const char* found;
        long records;
    };
    // Capitals come before small letters in byte order, so SPM.DBF is the first of the three. It
    // is the answer for "sPm" and also for "spm.dbf", since no file has exactly that name; "spm"
    // becomes "spm.DBF", which is there as typed.
    for (const Case& c : {Case{"Pusat/spm", "Pusat/spm.DBF", 2}, Case{"Pusat/Spm.dbf", "Pusat/Spm.dbf", 3},
                          Case{"Pusat\\SPM", "Pusat/SPM.DBF", 1}, Case{"PUSAT/sPm", "Pusat/SPM.DBF", 1},
                          Case{"pusat/spm.dbf", "Pusat/SPM.DBF", 1}}) {
        SCOPED_TRACE(c.typed);
        std::string err;
        ASSERT_TRUE(db_use_read_only(c.typed, "P", &err)) << err;
        EXPECT_EQ(db_file(), c.found);
        EXPECT_EQ(db_reccount(), c.records);
        db_close("P");
        TableShape shape;
        // The header lookup must settle on the same file as the open did.
        ASSERT_TRUE(db_shape(c.typed, &shape, &err)) << err;
        EXPECT_EQ(shape.records, c.records);
    }
    std::string err;
    EXPECT_FALSE(db_use("pusat/TIADA", "P", &err));
    // The directory is reported as it is on disk, while the missing file keeps the name that was
    // typed.
    EXPECT_EQ(err, "Fail Pusat/TIADA.DBF tidak wujud.");
}

TEST_F(TableStore, FieldNamesAndAliasesAreSignificantToTenCharacters) {
    make_people("T", 1);
    ASSERT_TRUE(db_use("T", "MP_WORKFAIL"));
    // MP_WORKFAIL has eleven characters, so the first ten are enough to find it, and a longer name
    // that begins with the same ten finds it too. The alias itself is still given back whole.
    EXPECT_TRUE(db_used("mp_workfai"));
    EXPECT_TRUE(db_select("MP_WORKFAIL_X"));
    EXPECT_EQ(db_alias(), "MP_WORKFAIL");
    EXPECT_EQ(db_field_name(2), "LULUS_SEMU");
    EXPECT_EQ(db_get("lulus_semua"), " 1");
    EXPECT_EQ(db_field_pos("Lulus_Semu"), 2);
    // An unknown field reads as an empty string, not as blanks, and a put to it is refused.
    EXPECT_EQ(db_get("NOSUCH"), "");
    EXPECT_FALSE(db_put("NOSUCH", "x"));
    std::string err;
    EXPECT_FALSE(db_use("T", "mp_workfail", &err));
    // The message shows the alias cut to the ten characters that count.
    EXPECT_EQ(err, "Alias MP_WORKFAI sudah digunakan.");
}

TEST_F(TableStore, FieldNamesAreFoundByTheirFullTenCharacters) {
    // Names that share their first eight or nine characters, and a name
    // another program wrote twice: the first of the two is the one used.
    write_file("names.dbf", raw_dbf({{"M_PEL_1", 'C', 1}, {"M_PEL_10", 'C', 1}, {"M_PEL_1", 'C', 1},
                                     {"ABCDEFGHIJ", 'C', 1}, {"ABCDEFGHI", 'C', 1}, {"ABCDEFGH", 'C', 1}},
                                    {" abcdef"}));
    ASSERT_TRUE(db_use("names", "N"));
    // A position of 0 means no such field. "M_PEL_100" has nine characters, so all of them count
    // and nothing matches, while "ABCDEFGHIJK" is cut to ten and finds the fourth field. A name
    // with a NUL inside matches nothing, even when the part before it is a field.
    const std::vector<std::pair<std::string, int>> cases = {
        {"m_pel_1", 1},    {"M_Pel_10", 2},  {"M_PEL_100", 0}, {"M_PEL_", 0},
        {"abcdefghij", 4}, {"ABCDEFGHIJK", 4}, {"ABCDEFGHI", 5}, {"ABCDEFGH", 6},
        {"ABCDEFG", 0},    {"", 0},          {std::string("M_PEL_1\0", 8), 0}};
    for (const auto& [name, pos] : cases) EXPECT_EQ(db_field_pos(name), pos) << name;
    // "a" is the first field's value; "c" would mean the second M_PEL_1 had been taken.
    EXPECT_EQ(db_get("M_PEL_1"), "a");
    EXPECT_EQ(db_get("ABCDEFGH"), "f");
}

TEST_F(TableStore, NumbersAreRightAlignedAndOverflowShowsStars) {
    ASSERT_TRUE(db_create("N", {{"A", 'N', 3}, {"B", 'N', 6, 2}}));
    ASSERT_TRUE(db_use("N", "N"));
    db_append_blank();
    EXPECT_EQ(db_getn("A"), 0);  // blank reads 0
    // The sign takes a place too: -12 fills the three characters and -100 does not fit, just as
    // 1000 does not.
    const std::vector<std::tuple<long, std::string>> cases = {
        {7, "  7"}, {-12, "-12"}, {999, "999"}, {1000, "***"}, {-100, "***"}};
    for (const auto& [value, text] : cases) {
        // An overflow is not an error to the caller: the put succeeds and the stars are what is
        // stored.
        ASSERT_TRUE(db_putn("A", value));
        EXPECT_EQ(db_get("A"), text);
    }
    db_putn("A", -12);
    EXPECT_EQ(db_getn("A"), -12);
    db_putn("B", 42);
    // Two decimals make "42.00", five characters, and one blank brings it to the width of six.
    EXPECT_EQ(db_get("B"), " 42.00");
    EXPECT_EQ(db_getn("B"), 42);
}

TEST_F(TableStore, EndAndBeginningFollowXbase) {
    ASSERT_TRUE(db_create("E", kPeople));
    ASSERT_TRUE(db_use("E", "E"));
    // An empty table is at its beginning and its end at once, and its record number is one past
    // the count of 0.
    db_go_top();
    EXPECT_TRUE(db_eof());
    EXPECT_TRUE(db_bof());
    EXPECT_EQ(db_recno(), 1);
    db_skip(-1);
    db_skip(1);
    EXPECT_TRUE(db_eof());
    db_close("E");

    make_people("P", 3);
    ASSERT_TRUE(db_use("P", "P"));
    EXPECT_EQ(db_recno(), 1);
    EXPECT_FALSE(db_eof());
    // Three steps from record 1 lead to 4, one past the last record; that place has a number but
    // no record behind it.
    db_skip(3);
    EXPECT_TRUE(db_eof());
    EXPECT_EQ(db_recno(), 4);
    EXPECT_EQ(db_get("NAMA"), std::string(8, ' '));  // blank values past the end
    EXPECT_FALSE(db_put("NAMA", "X"));
    // Stepping back from the end lands on the last record, not on the one before it.
    db_skip(-1);
    EXPECT_EQ(db_recno(), 3);
    // Going back too far stops on the first record and sets the beginning flag, which the next
    // step forward clears.
    db_skip(-5);
    EXPECT_TRUE(db_bof());
    EXPECT_EQ(db_recno(), 1);
    db_skip(1);
    EXPECT_FALSE(db_bof());
    // A number past the end is refused and still moves: the table is left at its end.
    EXPECT_FALSE(db_go_to(9));
    EXPECT_TRUE(db_eof());
    EXPECT_TRUE(db_go_to(2));
    EXPECT_EQ(db_get("NAMA"), "P2      ");
    db_go_bottom();
    EXPECT_EQ(db_recno(), 3);

    // The search starts from the top, as record 2 is found although record 3 was current.
    EXPECT_TRUE(db_locate([] { return db_getn("LULUS_SEMU") == 2; }));
    EXPECT_EQ(db_recno(), 2);
    // A search without a match leaves the table at its end, where fields read as blanks.
    EXPECT_FALSE(db_locate([] { return db_get("KOD") == "Z  "; }));
    EXPECT_TRUE(db_eof());
    EXPECT_EQ(db_get("KOD"), "   ");
}

TEST_F(TableStore, WorkAreasAreSelectedByAlias) {
    make_people("A", 2);
    make_people("B", 3);
    ASSERT_TRUE(db_use("A", "ALFA"));
    ASSERT_TRUE(db_use("B", "BETA"));
    EXPECT_EQ(db_alias(), "BETA");
    db_go_bottom();
    ASSERT_TRUE(db_select("alfa"));
    EXPECT_EQ(db_reccount(), 2);
    EXPECT_EQ(db_recno(), 1);
    EXPECT_EQ(value_in("BETA", "NAMA"), "P3      ");
    // A condition that looks at another table leaves the searched one current.
    ASSERT_TRUE(db_select("BETA"));
    EXPECT_TRUE(db_locate([] { return db_select("ALFA") && value_in("BETA", "NAMA") == "P2      "; }));
    EXPECT_EQ(db_alias(), "BETA");
    EXPECT_EQ(db_recno(), 2);
    ASSERT_TRUE(db_select("ALFA"));
    EXPECT_FALSE(db_select("GAMMA"));
    EXPECT_EQ(db_alias(), "ALFA");
    db_close("ALFA");
    EXPECT_EQ(db_alias(), "");
    EXPECT_TRUE(db_eof());
    EXPECT_EQ(db_get("NAMA"), "");
    EXPECT_FALSE(db_put("NAMA", "x"));
    EXPECT_TRUE(db_close_all());
    EXPECT_FALSE(db_used("BETA"));
}

TEST_F(TableStore, PackRemovesMarkedRecordsAndReplacesTheFile) {
    make_people("P", 5);
    ASSERT_TRUE(db_use("P", "P"));
    for (long n : {2, 4}) {
        db_go_to(n);
        db_delete();
    }
    db_go_to(5);
    db_delete();
    // Takes the mark off again, so record 5 has to survive the pack.
    db_recall();
    // Comparing inode numbers before and after shows that the pack put a new file under the name
    // and did not rewrite the old one.
    struct stat before;
    ASSERT_EQ(stat("P.DBF", &before), 0);
    std::string err;
    ASSERT_TRUE(db_pack(&err)) << err;
    struct stat after;
    ASSERT_EQ(stat("P.DBF", &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(db_reccount(), 3);
    // The pack renumbers the records and leaves the table on the first.
    EXPECT_EQ(db_recno(), 1);
    std::vector<std::string> names;
    for (; !db_eof(); db_skip()) names.push_back(db_get("NAMA"));
    EXPECT_EQ(names, (std::vector<std::string>{"P1      ", "P3      ", "P5      "}));
    EXPECT_EQ(header_count("P.DBF"), 3u);
    ReadTable t = dbfread("P.DBF");
    EXPECT_EQ(t.live.size(), 3u);
    EXPECT_TRUE(t.deleted.empty());
    // The packed file is still held exclusively.
    EXPECT_FALSE(db_use("P", "AGAIN", &err));
    // No file is left beside it.
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(".")) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(TableStore, OpensEachTableExclusively) {
    make_people("LOCK", 1);
    // The child keeps the table open until it is released, so the checks below run against a table
    // that is surely in use.
    Child other([](const ChildSide& side) {
        side.report(db_use("LOCK", "L") ? "y" : "n");
        side.wait_release();
        return 0;
    });
    // Waiting for this report makes certain that the child has opened the table before it is tried
    // here.
    ASSERT_EQ(other.line(), "y");
    std::string err;
    EXPECT_FALSE(db_use("LOCK", "L", &err));
    EXPECT_EQ(err, "Fail LOCK.DBF sedang digunakan dan tidak dapat dibuka.");
    // Making a table anew would replace the file under its user, so it is refused in the same way,
    // and the one record is still there.
    EXPECT_FALSE(db_create("LOCK", kPeople, &err));
    EXPECT_NE(err.find("sedang digunakan"), std::string::npos);
    EXPECT_EQ(header_count("LOCK.DBF"), 1u);
    other.release();
    // The table is free once the child has ended, so the open below must come after this wait.
    other.wait();
    EXPECT_TRUE(db_use("LOCK", "L", &err)) << err;
    // Within one program too: a second work area cannot open it.
    EXPECT_FALSE(db_use("lock.dbf", "L2", &err));
}

TEST_F(TableStore, TablesOpenedReadOnlyAreSharedButNotWritten) {
    make_people("SHARED", 2);
    const std::string bytes = read_file("SHARED.DBF");
    // One pipe carries the child's answer, and closing the other tells the child to end.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {  // another copy of the program reading it
        // The child must drop its own copy of the write end, or its read below would not see the
        // end of the pipe when the parent closes its copy.
        close(release[1]);
        char c = db_use_read_only("SHARED", "S") ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1) _exit(3);
        if (read(release[0], &c, 1) < 0) _exit(4);
        _exit(0);
    }
    close(release[0]);
    char c = 0;
    // Blocks until the child has tried its open, so the opens that follow overlap with a reader in
    // another process.
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    std::string err;
    // Read here too, in two work areas; never written.
    ASSERT_TRUE(db_use_read_only("shared.dbf", "S1", &err)) << err;
    ASSERT_TRUE(db_use_read_only("SHARED", "S2", &err)) << err;
    EXPECT_EQ(db_reccount(), 2);
    EXPECT_EQ(db_get("NAMA"), "P1      ");
    EXPECT_FALSE(db_put("NAMA", "X"));
    EXPECT_FALSE(db_append_blank(&err));
    EXPECT_NE(err.find("hanya boleh dibaca"), std::string::npos) << err;
    // A deletion mark on a table opened for reading does nothing, not even to the copy in memory.
    db_delete();
    EXPECT_FALSE(db_deleted());
    // Opening it for writing, or replacing it, is refused while it is read.
    EXPECT_FALSE(db_use("SHARED", "W", &err));
    EXPECT_EQ(err, "Fail SHARED.DBF sedang digunakan dan tidak dapat dibuka.");
    EXPECT_FALSE(db_create("SHARED", kPeople, &err));
    EXPECT_NE(err.find("sedang digunakan"), std::string::npos);
    EXPECT_TRUE(db_close_all(&err)) << err;
    // Ends the child's read and with it the child. Its hold must be gone before the table can be
    // opened for writing below, hence the wait.
    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(read_file("SHARED.DBF"), bytes);
    // A table open for writing is not read elsewhere.
    ASSERT_TRUE(db_use("SHARED", "W", &err)) << err;
    EXPECT_FALSE(db_use_read_only("SHARED", "R", &err));
    close(ready[0]);
    close(ready[1]);
}

// Small tables are read with one call, larger ones header first: tables
// of a few records to several times 64 kB read alike, and are refused alike.
// An end mark in place of a deletion flag ends the records, or (Kept) is
// the damaged flag of a record that counts.
TEST_F(TableStore, TablesOfEverySizeReadAlike) {
    auto record = [](int i) {
        std::string name = "N" + std::to_string(i), jum = std::to_string(i % 100);
        return std::string(i % 3 ? " " : "*") + name + std::string(10 - name.size(), ' ') + "8301" +
               std::string(2 - jum.size(), ' ') + jum;
    };
    struct Case {
        const char* what;
        RawOptions options;
        int stop_at;  // a record whose deletion flag is an end mark, -1 for none
    };
    const std::vector<Case> cases = {
        {"plain", {}, -1},
        {"larger header", {.extra_header = 263}, -1},
        {"no end mark", {.end_mark = false}, -1},
        {"an end mark in place of the last record", {}, 0},
    };
    for (int n : {2, 3000, 3847, 3848, 3900, 12000}) {
        std::vector<std::string> recs;
        for (int i = 0; i < n; ++i) recs.push_back(record(i));
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", records: " + std::to_string(n));
            std::vector<std::string> stored = recs;
            const int live = c.stop_at < 0 ? n : n - 1;
            if (c.stop_at >= 0) stored[std::size_t(live)][0] = '\x1A';
            const std::string bytes = raw_dbf(kBoard, stored, c.options);
            write_file("SIZES.DBF", bytes);
            std::string err;
            ASSERT_TRUE(db_use_read_only("sizes", "S", &err)) << err;
            ASSERT_EQ(db_reccount(), live);
            for (int i : {0, live / 2, live - 1}) {
                db_go_to(i + 1);
                EXPECT_EQ(std::string(db_record_view()), recs[std::size_t(i)]);
                EXPECT_EQ(db_deleted(), i % 3 == 0);
                EXPECT_EQ(db_getn("JUM"), i % 100);
            }
            EXPECT_EQ(db_file(), "SIZES.DBF");
            db_skip();
            EXPECT_TRUE(db_eof());
            EXPECT_EQ(db_get("NAMA_CAL"), std::string(10, ' '));
            EXPECT_EQ(db_bad_flag(), 0);
            db_close("S");
            // Kept: every record the header counts, the end mark a damaged
            // flag of its record; an exclusive open still ends there.
            ASSERT_TRUE(db_use_read_only("sizes", "S", &err, EndMarks::Kept)) << err;
            EXPECT_EQ(db_reccount(), n);
            EXPECT_EQ(db_bad_flag(), c.stop_at < 0 ? 0 : live + 1);
            db_close("S");
            ASSERT_TRUE(db_use("sizes", "S", &err)) << err;
            EXPECT_EQ(db_reccount(), live);
            EXPECT_EQ(db_bad_flag(), 0);
            db_close("S");
            // The exclusive open put the file back as it was before the
            // commit cut short: every reader now finds it whole.
            if (c.stop_at >= 0) {
                EXPECT_EQ(header_count("SIZES.DBF"), std::uint32_t(live));
                EXPECT_EQ(read_file("SIZES.DBF").size(), bytes.size() - 17);
                ASSERT_TRUE(db_use_read_only("sizes", "S", &err, EndMarks::Kept)) << err;
                EXPECT_EQ(db_reccount(), live);
                EXPECT_EQ(db_bad_flag(), 0);
                db_close("S");
                EXPECT_EQ(dbfread("SIZES.DBF").live.size() + dbfread("SIZES.DBF").deleted.size(),
                          std::size_t(live));
            }
            // One byte short of its records: refused, whatever its size.
            write_file("SIZES.DBF", bytes.substr(0, 32 + 3 * 32 + 1 + std::size_t(c.options.extra_header) +
                                                        std::size_t(n) * 17 - 1));
            EXPECT_FALSE(db_use("SIZES", "S", &err));
            EXPECT_NE(err.find("bilangan rekod melebihi saiz fail"), std::string::npos) << err;
        }
    }
}

// A deletion flag other than blank or "*" is found wherever it is and
// whatever byte it is; "*" records and blank ones are sound.
TEST_F(TableStore, TheFirstDamagedDeletionFlagIsFound) {
    const std::vector<std::string> recs = {" AMINAH    8301 5", "*TAN       8302 9",
                                           " ALI       8303 1", " SITI      8304 2"};
    for (const char flag : {'\0', 'X', '\x1A', '\xFE'})
        for (std::size_t at : {0u, 2u, 3u}) {
            SCOPED_TRACE(std::to_string(int(static_cast<unsigned char>(flag))) + " at " +
                         std::to_string(at));
            std::vector<std::string> stored = recs;
            stored[at][0] = flag;
            write_file("FLAGS.DBF", raw_dbf(kBoard, stored));
            std::string err;
            ASSERT_TRUE(db_use_read_only("flags", "F", &err, EndMarks::Kept)) << err;
            EXPECT_EQ(db_reccount(), 4);
            EXPECT_EQ(db_bad_flag(), long(at) + 1);
            db_close("F");
        }
    write_file("FLAGS.DBF", raw_dbf(kBoard, recs));
    ASSERT_TRUE(db_use_read_only("flags", "F", nullptr, EndMarks::Kept));
    EXPECT_EQ(db_bad_flag(), 0);
    db_close("F");
}

// A FIFO under a table's name (nobody writing to it) is refused at once,
// for reading and for writing, never waited on.
TEST_F(TableStore, AFifoNamedAsATableIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo("PAIP.DBF", 0666), 0);
    alarm(20);  // a wait would end the test here
    std::string err;
    EXPECT_FALSE(db_use_read_only("PAIP", "P", &err));
    EXPECT_EQ(err, "Fail PAIP.DBF tidak dapat dibuka: bukan fail biasa.");
    EXPECT_FALSE(db_use("paip", "P", &err));
    EXPECT_NE(err.find("bukan fail biasa"), std::string::npos) << err;
    // A pending alarm would otherwise go off during some later test.
    alarm(0);
    EXPECT_FALSE(db_used("P"));
}

// What a name stands for when it is no regular file, found by the name
// alone (a FIFO is never opened), without regard to case.
TEST_F(TableStore, WhatANameStandsForWhenItIsNoFile) {
    ASSERT_EQ(mkfifo("PAIP.DBF", 0666), 0);
    std::filesystem::create_directory("DIR.DBF");
    std::filesystem::create_symlink("/dev/null", "ALAT.DBF");
    std::filesystem::create_symlink("TIADA.DBF", "PUTUS.DBF");
    write_file("FAIL.DBF", raw_dbf(kBoard, {}));
    alarm(20);
    for (const auto& [name, kind] : std::vector<std::pair<const char*, const char*>>{
             {"paip.dbf", "FIFO"}, {"DIR.DBF", "direktori"}, {"ALAT.DBF", "peranti"},
             {"FAIL.DBF", ""}, {"PUTUS.DBF", ""}, {"TIADA.DBF", ""}, {"", ""}})
        EXPECT_EQ(fileio::not_a_file(name), kind) << name;
    alarm(0);
}

TEST_F(TableStore, ShapeIsWhatTheHeaderClaims) {
    write_file("CLAIM.DBF", raw_dbf(kBoard, {" AMINAH    8301 5", " TAN       8302 9"}));
    std::string err;
    TableShape shape;
    // The shape is read by file name, without an alias or a work area being opened.
    ASSERT_TRUE(db_shape("claim", &shape, &err)) << err;
    EXPECT_EQ(shape.records, 2);
    EXPECT_EQ(shape.record_len, 17);
    write_file("CLAIM.DBF", "not a table at all, not a table at all");
    EXPECT_FALSE(db_shape("claim", &shape, &err));
    EXPECT_NE(err.find("CLAIM.DBF bukan jadual dBASE III"), std::string::npos) << err;
}

TEST_F(TableStore, CommittedRecordsSurviveAKill) {
    ASSERT_TRUE(db_create("CRASH", {{"NO", 'N', 6}, {"NAMA", 'C', 12}}));
    Child writer([](const ChildSide& side) {
        if (!db_use("CRASH", "C")) return 1;
        // The loop has no end of its own: a successful run is ended by the kill. The report comes
        // after the commit, so a reported number stands for a record that must be in the file.
        for (long i = 1;; ++i) {
            db_append_blank();
            db_putn("NO", i);
            db_put("NAMA", "CALON " + std::to_string(i));
            if (!db_commit()) return 2;
            side.report(std::to_string(i));
        }
    });
    const long last = last_reported_after_kill(writer, 40);
    ASSERT_GE(last, 40);

    std::string err;
    ASSERT_TRUE(db_use("CRASH", "C", &err)) << err;
    // There may be more records than were reported, since the kill can come after a commit and
    // before its report.
    ASSERT_GE(db_reccount(), last);
    ReadTable t = dbfread("CRASH.DBF");
    ASSERT_GE(t.live.size(), static_cast<std::size_t>(last));
    for (long n = 1; n <= last; ++n) {
        db_go_to(n);
        ASSERT_EQ(db_getn("NO"), n);
        const std::string name = "CALON " + std::to_string(n);
        ASSERT_EQ(db_get("NAMA"), name + std::string(12 - name.size(), ' '));
        ASSERT_EQ(t.live[static_cast<std::size_t>(n - 1)][1], hex(db_get("NAMA")));
    }
}

// A commit of appended records killed before any one of its file
// operations: the store and python3-dbfread, which goes by the end mark
// rather than the count, both read the old records or both the new ones.
// With a power cut at the kill too: what was not synced goes with it.
TEST_F(TableStore, AnAppendKilledAtAnyStepReadsTheSameInTheStoreAndInDbfread) {
    for (const bool power_cut : {false, true})
    for (int k = 1;; ++k) {
        SCOPED_TRACE(std::string(power_cut ? "power cut" : "killed") + " before operation " +
                     std::to_string(k));
        // Each round starts again from two committed records, as the round before left its own
        // behind.
        make_people("K", 2);
        Child child([k, power_cut](const ChildSide&) {
            fileio::set_power_cut_mode(power_cut);
            if (!db_use("K", "K")) return 1;
            for (int i = 0; i < 3; ++i) db_append_blank(), db_put("NAMA", "BARU");
            int ops = 0;
            // Set after the open and the appends, so that k counts the operations of the commit
            // alone.
            fileio::set_fault_hook([&](fileio::Op, const std::string&) {
                if (++ops == k) {
                    if (power_cut) fileio::power_cut();
                    // SIGKILL cannot be caught, so the child gets no chance to tidy up or finish
                    // its writes.
                    kill(getpid(), SIGKILL);
                }
                return 0;
            });
            return db_commit() ? 0 : 2;
        });
        const int status = child.wait();
        const bool killed = WIFSIGNALED(status);
        // Ending with 1 or 2 means that the open or the commit failed by itself, which no round
        // expects.
        ASSERT_TRUE(killed || WEXITSTATUS(status) == 0);
        std::string err;
        ASSERT_TRUE(db_use("K", "K", &err)) << err;
        const long count = db_reccount();
        db_close("K");
        // Two is the table before the commit and five the table after it. Three or four would be a
        // commit that went in by halves.
        EXPECT_TRUE(count == 2 || count == 5) << count;
        if (!killed) {
            EXPECT_EQ(count, 5);
        }
        const ReadTable t = dbfread("K.DBF");
        EXPECT_EQ(static_cast<long>(t.live.size() + t.deleted.size()), count);
        // Appending again after the kill: exactly the records the store had, and one more.
        ASSERT_TRUE(db_use("K", "K", &err)) << err;
        // Record bytes left behind the old end by the killed commit must not come back to life
        // when the table grows over them.
        ASSERT_TRUE(db_append_blank() && db_put("NAMA", "LAGI") && db_commit(&err)) << err;
        db_close("K");
        const ReadTable again = dbfread("K.DBF");
        EXPECT_EQ(static_cast<long>(again.live.size()), count + 1);
        EXPECT_EQ(header_count("K.DBF"), static_cast<std::uint32_t>(count + 1));
        // The child ended by itself, so k is past the commit's last operation and each step before
        // it has had its turn.
        if (!killed) break;
    }
}

TEST_F(TableStore, AFailedCommitLeavesTheCommittedFileAndIsReported) {
    struct Change {
        const char* what;
        std::function<void()> make;
        int ops;  // file operations of the commit when none fails
    };
    const std::vector<Change> changes = {
        {"append", [] { db_append_blank(), db_put("NAMA", "BARU"); }, 4},
        {"change and append", [] { db_go_to(1), db_put("NAMA", "UBAH"), db_append_blank(); }, 5},
        {"deletion mark", [] { db_go_to(2), db_delete(); }, 2},
        {"changes apart",
         [] { db_go_to(3), db_put("KOD", "X"), db_go_to(1), db_put("KOD", "Y"); }, 3},
    };
    // A commit may write the day's date into bytes 1 to 3, so they are blanked before two files
    // are compared.
    auto dateless = [](std::string file) { return file.replace(1, 3, 3, '\0'); };
    for (const Change& change : changes) {
        make_people("F", 3);
        ASSERT_TRUE(db_use("F", "F"));
        change.make();
        ASSERT_TRUE(db_close("F"));
        const std::string clean = read_file("F.DBF");  // as a commit that goes through leaves it
        // Fail the k-th file operation of the commit, for every k it has.
        for (int k = 1;; ++k) {
            SCOPED_TRACE(std::string(change.what) + ", operation " + std::to_string(k));
            make_people("F", 3);
            ASSERT_TRUE(db_use("F", "F"));
            // Taken before the change is made, as the state that a failed commit has to leave.
            const std::string before = read_file("F.DBF");
            change.make();
            int ops = 0;
            // One operation fails and those after it succeed, as the count has then gone past k.
            fileio::set_fault_hook(
                [&](fileio::Op, const std::string&) { return ++ops == k ? ENOSPC : 0; });
            std::string err;
            const bool ok = db_commit(&err);
            fileio::set_fault_hook({});
            // The hook was not reached a k-th time, so nothing failed in this round and k - 1 is
            // the number of operations the commit took.
            if (ops < k) {  // the commit has fewer operations
                EXPECT_TRUE(ok) << err;
                EXPECT_GE(k - 1, change.ops) << "every operation of the commit has failed once";
                db_close("F");
                break;
            }
            EXPECT_FALSE(ok);
            EXPECT_NE(err.find("F.DBF tidak dapat"), std::string::npos) << err;
            EXPECT_NE(err.find("cakera penuh"), std::string::npos) << err;
            // Holds for a late failure too, when some records are already written: what the commit
            // had put in the file is taken back.
            EXPECT_EQ(read_file("F.DBF"), before);
            // Once the disk takes writes again, the same changes go in.
            ASSERT_TRUE(db_commit(&err)) << err;
            const long count = db_reccount();
            db_close("F");
            EXPECT_EQ(header_count("F.DBF"), static_cast<std::uint32_t>(count));
            EXPECT_EQ(dateless(read_file("F.DBF")), dateless(clean));
        }
    }
}

// Bytes this process has handed to write calls so far, as the kernel counts them.
std::uint64_t bytes_written() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // The file has one name and number to a line. The number grows for as long as the process
    // lives, so callers use the difference of two readings.
    while (io >> key >> value) {
        if (key == "wchar:") return value;
    }
    ADD_FAILURE() << "no write count in /proc/self/io";
    return 0;
}

TEST_F(TableStore, ACommitOfChangedRecordsSyncsOnceAndWritesOnlyThem) {
    // Large enough, at 1.4 million bytes, that rewriting the table would stand out at once in the
    // byte count.
    make_people("BIG", 100000);
    const std::uint64_t rl = 14, header_len = 32 + 3 * 32 + 1;
    struct Case {
        const char* what;
        std::function<void()> make;
        std::vector<long> records;  // the records whose bytes reach the file
        bool appends;
    };
    const std::vector<Case> cases = {
        {"one field", [] { db_go_to(54321), db_put("NAMA", "UBAH"); }, {54321}, false},
        {"deletion mark", [] { db_go_to(100000), db_delete(); }, {100000}, false},
        {"one record again and again",
         [] {
             db_go_to(7), db_put("NAMA", "A"), db_putn("LULUS_SEMU", 9), db_put("KOD", "Z");
             db_delete(), db_recall();
         },
         {7}, false},
        {"records far apart",
         [] {
             db_go_to(99999), db_put("KOD", "X"), db_go_to(1), db_put("KOD", "Y");
             db_go_to(99999), db_put("NAMA", "B");
         },
         {1, 99999}, false},
        {"change and append",
         [] { db_go_to(5), db_put("KOD", "Q"), db_append_blank(), db_put("NAMA", "BARU"); },
         {5, 100001}, true},
    };
    // The table stays open through the cases, so each one builds on the commits before it.
    ASSERT_TRUE(db_use("BIG", "B"));
    struct stat opened;
    ASSERT_EQ(stat("BIG.DBF", &opened), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = read_file("BIG.DBF");
        c.make();
        std::map<fileio::Op, int> ops;
        // Counts the operations by kind and lets them through: the comma expression returns 0.
        fileio::set_fault_hook([&](fileio::Op op, const std::string&) { return ++ops[op], 0; });
        const std::uint64_t written = bytes_written();
        std::string err;
        ASSERT_TRUE(db_commit(&err)) << err;
        const std::uint64_t bytes = bytes_written() - written;
        fileio::set_fault_hook({});
        const std::string after = read_file("BIG.DBF");

        // A new day's date may ride along with changed records, before their one sync.
        const bool dated = !c.appends && after.compare(1, 3, before, 1, 3) != 0;
        const auto records = static_cast<std::uint64_t>(c.records.size());
        EXPECT_EQ(ops[fileio::Op::Sync], c.appends ? 2 : 1);
        // Appends: the records, then their first byte over the old end mark, then the count.
        EXPECT_EQ(ops[fileio::Op::Write], int(c.records.size()) + (c.appends ? 2 : dated ? 1 : 0));
        EXPECT_EQ(ops[fileio::Op::Rename] + ops[fileio::Op::Truncate], 0);
        // For "change and append" this is 2 * 14 + 9 = 37 bytes, however large the table is.
        EXPECT_EQ(bytes, records * rl + (c.appends ? 8 + 1 : 0) + (dated ? 3 : 0));
        // Nothing but those records (and the header's date and count) differs.
        ASSERT_EQ(after.size(), before.size() + (c.appends ? rl : 0));
        // Walks the whole file: a byte that differs has to belong to the header's changing part,
        // the end mark or a listed record.
        for (std::size_t i = 0; i < after.size(); ++i) {
            if (i < before.size() && after[i] == before[i]) continue;
            // Bytes 1 to 3 are the date and 4 to 7 the count, which may change with an append and
            // not otherwise.
            const bool in_header = i >= 1 && i < (c.appends ? 8u : 4u);
            const bool end_mark = c.appends && i == after.size() - 1;
            // Offset 185 is (185 - 129) / 14 + 1 = 5, the flag of record 5, and an offset in the
            // header gives 0. The place of the old end mark falls in the appended record, which is
            // listed.
            const long record = i < header_len ? 0 : long((i - header_len) / rl) + 1;
            const bool listed = std::count(c.records.begin(), c.records.end(), record) > 0;
            ASSERT_TRUE(in_header || end_mark || listed)
                << "byte " << i << " changed";
        }
    }
    struct stat committed;
    ASSERT_EQ(stat("BIG.DBF", &committed), 0);
    EXPECT_EQ(committed.st_ino, opened.st_ino);  // never replaced
    EXPECT_EQ(header_count("BIG.DBF"), 100001u);
    db_close("B");
    ASSERT_TRUE(db_use("BIG", "B"));
    const std::vector<std::tuple<long, std::string, std::string>> stored = {
        {1, "KOD", "Y  "},      {5, "KOD", "Q  "},        {7, "NAMA", "A       "},
        {7, "LULUS_SEMU", " 9"}, {7, "KOD", "Z  "},        {54321, "NAMA", "UBAH    "},
        {99999, "KOD", "X  "},  {99999, "NAMA", "B       "}, {100001, "NAMA", "BARU    "},
    };
    for (const auto& [n, field, value] : stored) {
        SCOPED_TRACE(std::to_string(n) + " " + field);
        ASSERT_TRUE(db_go_to(n));
        EXPECT_EQ(db_get(field), value);
        // Record 7 was marked and recalled within one commit, so it must not read as deleted here.
        EXPECT_EQ(db_deleted(), n == 100000);
    }
    db_go_to(100000);
    EXPECT_TRUE(db_deleted());
}

TEST_F(TableStore, ChangedRecordsSurviveAKill) {
    const long n = 50;
    make_people("CHG", n);
    Child writer([](const ChildSide& side) {
        if (!db_use("CHG", "C")) return 1;
        // Change i goes to record i mod n + 1, each record through its values in turn.
        for (long i = 0;; ++i) {
            db_go_to(i % n + 1);
            db_putn("LULUS_SEMU", (i / n) % 100);
            db_put("NAMA", "UBAH" + std::to_string(i / n % 10000));
            if (!db_commit()) return 2;
            side.report(std::to_string(i));
        }
    });
    const long last = last_reported_after_kill(writer, 20 * n);
    ASSERT_GE(last, 20 * n);

    // Every record holds its last reported change; only the change after the
    // last report may have gone in too (the kill came before its report).
    auto name_of = [](long round) {
        std::string s = "UBAH" + std::to_string(round % 10000);
        return s + std::string(8 - s.size(), ' ');
    };
    EXPECT_EQ(header_count("CHG.DBF"), static_cast<std::uint32_t>(n));
    std::string err;
    ASSERT_TRUE(db_use("CHG", "C", &err)) << err;
    ASSERT_EQ(db_reccount(), n);
    ReadTable t = dbfread("CHG.DBF");
    ASSERT_EQ(t.live.size(), static_cast<std::size_t>(n));
    for (long r = 1; r <= n; ++r) {
        SCOPED_TRACE(r);
        const long round = (last - (r - 1)) / n;
        db_go_to(r);
        const bool next_went_in = (last + 1) % n == r - 1 && db_get("NAMA") == name_of(round + 1);
        const long want = next_went_in ? round + 1 : round;
        ASSERT_EQ(db_get("NAMA"), name_of(want));
        ASSERT_EQ(db_getn("LULUS_SEMU"), want % 100);
        ASSERT_EQ(t.live[static_cast<std::size_t>(r - 1)][0], hex(name_of(want)));
    }
}

TEST_F(TableStore, FailedReplacementsLeaveTheOldFile) {
    make_people("F", 2);
    ASSERT_TRUE(db_use("F", "F"));
    // Left pending, so that the pack has a record to drop and the close further down has something
    // to write.
    db_delete();
    const std::string before = read_file("F.DBF");
    // Unlike a fault at one chosen operation, this fails each write for as long as the hook is
    // set.
    fileio::set_fault_hook([](fileio::Op op, const std::string&) {
        return op == fileio::Op::Write ? ENOSPC : 0;
    });
    std::string err;
    EXPECT_FALSE(db_pack(&err));
    EXPECT_EQ(err, "Fail F.DBF tidak dapat ditulis: cakera penuh.");
    EXPECT_EQ(read_file("F.DBF"), before);
    // The table is still open on its old file after the failed pack, with both records.
    EXPECT_EQ(db_reccount(), 2);
    EXPECT_FALSE(db_create("F2", kPeople, &err));
    EXPECT_FALSE(fileio::exists("F2.DBF"));
    EXPECT_FALSE(db_index_on([] { return db_get("NAMA"); }, "NAMA", "idx.tmp", &err));
    // An index that could not be written must not be left in force as the order.
    EXPECT_EQ(db_index_key(), "");
    // Closing with a failed commit reports it and still frees the area.
    EXPECT_FALSE(db_close("F", &err));
    EXPECT_FALSE(db_used("F"));
    // The deletion mark is lost with the close and the file is as it was before it.
    EXPECT_EQ(read_file("F.DBF"), before);
    // Nothing is left beside the table.
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(".")) ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(TableStore, IndexOrderKeepsRecordOrderForEqualKeys) {
    std::vector<RecordValues> rows;
    // The A's are records 2 and 5, the B's 1, 3 and 6, and the C is 4. Equal keys keep the order
    // of their numbers, which gives 2, 5, 1, 3, 6, 4.
    const std::vector<std::string> kods = {"B", "A", "B", "C", "A", "B"};
    for (std::size_t i = 0; i < kods.size(); ++i)
        rows.push_back({std::string("R") + std::to_string(i + 1), "0", kods[i]});
    ASSERT_TRUE(db_create_filled("IX", kPeople, rows));
    ASSERT_TRUE(db_use("IX", "IX"));
    db_go_bottom();
    std::string err;
    ASSERT_TRUE(db_index_on([] { return db_get("KOD"); }, "IX->KOD", "Index.TMP", &err)) << err;
    EXPECT_EQ(db_index_key(), "IX->KOD");
    // Walks the table in the order in force and leaves it at the end, so a test that needs a place
    // has to go there again afterwards.
    auto order = [] {
        std::vector<long> seq;
        for (db_go_top(); !db_eof(); db_skip()) seq.push_back(db_recno());
        return seq;
    };
    EXPECT_EQ(order(), (std::vector<long>{2, 5, 1, 3, 6, 4}));
    db_go_top();
    EXPECT_EQ(db_recno(), 2);
    db_skip(-1);
    EXPECT_TRUE(db_bof());
    EXPECT_EQ(db_recno(), 2);
    db_go_bottom();
    EXPECT_EQ(db_recno(), 4);
    db_skip();
    EXPECT_TRUE(db_eof());
    db_skip(-1);
    EXPECT_EQ(db_recno(), 4);
    // A record is reached by its number whatever the order, while the step from it follows the
    // index: after 3 comes 6, the next B.
    db_go_to(3);
    db_skip();
    EXPECT_EQ(db_recno(), 6);

    // A changed key and an appended record take their place at once.
    db_go_to(3);
    // Record 3 moves up among the A's, between 2 and 5, so the next step from it leads to 5.
    db_put("KOD", "A");
    db_skip();
    EXPECT_EQ(db_recno(), 5);
    db_append_blank();
    db_put("KOD", "B");
    EXPECT_EQ(order(), (std::vector<long>{2, 3, 5, 1, 6, 7, 4}));
    db_append_blank();
    EXPECT_EQ(order().front(), 8);  // a blank key sorts first

    // The index file is one file whatever the case of its name.
    ASSERT_TRUE(db_index_on([] { return db_get("NAMA"); }, "IX->NAMA", "index.tmp", &err)) << err;
    EXPECT_TRUE(std::filesystem::exists("Index.TMP"));
    EXPECT_FALSE(std::filesystem::exists("index.tmp"));
    EXPECT_EQ(read_file("Index.TMP").substr(0, 16), "RAPORIX INDEX 1\n");

    db_go_to(6);
    // Dropping the order does not move the table, and the records follow their numbers again.
    db_clear_order();
    EXPECT_EQ(db_index_key(), "");
    EXPECT_EQ(db_recno(), 6);
    EXPECT_EQ(order(), (std::vector<long>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(TableStore, PackKeepsTheOrderInForce) {
    std::vector<RecordValues> rows;
    for (const char* k : {"C", "A", "B", "A"}) rows.push_back({k, "0", k});
    ASSERT_TRUE(db_create_filled("PK", kPeople, rows));
    ASSERT_TRUE(db_use("PK", "PK"));
    ASSERT_TRUE(db_index_on([] { return db_get("KOD"); }, "KOD", "pk.tmp"));
    db_go_to(2);
    db_delete();
    // The pack drops one of the two A's and renumbers the rest, so the index made on the old
    // numbers cannot serve any more and the order has to be built again.
    ASSERT_TRUE(db_pack());
    std::vector<std::string> seq;
    for (db_go_top(); !db_eof(); db_skip()) seq.push_back(db_get("KOD"));
    EXPECT_EQ(seq, (std::vector<std::string>{"A  ", "B  ", "C  "}));
}

// Names with letters beyond ASCII, stored in code page 437, read back as
// the same letters in Debian's dBASE readers and in GDAL, which take the
// code page from the header's language driver byte.
TEST_F(TableStore, NonAsciiNamesReadBackInOtherReaders) {
    // Stored bytes on the left, the same name in UTF-8 on the right. The literal with \xA5 is
    // split because the E after it would be read as another hex digit.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"JOS\x90", "JOSÉ"}, {"NU\xA5" "EZ", "NUÑEZ"}, {"M\x9ALLER", "MÜLLER"},
        {"FRAN\x80OIS", "FRANÇOIS"}};
    const std::vector<FieldDef> layout = {{"NAMA_CAL", 'C', 10}, {"JUM", 'N', 2}};
    auto language = [](const std::string& file) {
        return static_cast<int>(static_cast<unsigned char>(read_file(file).at(29)));
    };
    // Made by the store and filled by commits; made elsewhere with 0 there
    // and then packed by the store.
    ASSERT_TRUE(db_create("BARU", layout));
    EXPECT_EQ(language("BARU.DBF"), 1);
    ASSERT_TRUE(db_use("BARU", "B"));
    for (const auto& n : names) {
        ASSERT_TRUE(db_append_blank());
        db_put("NAMA_CAL", n.first);
        ASSERT_TRUE(db_commit());
    }
    db_close("B");
    std::vector<std::string> raw;
    // Each of the letters is one byte in code page 437, so size() is also the number of places the
    // name takes in its field.
    for (const auto& n : names) raw.push_back(" " + n.first + std::string(10 - n.first.size(), ' ') + " 1");
    // Marked as deleted, so the pack has to drop it: the name is not among those the readers
    // should print.
    raw.push_back("*DIBUANG    2");
    write_file("LAMA.DBF", raw_dbf({{"NAMA_CAL", 'C', 10}, {"JUM", 'N', 2}}, raw));
    ASSERT_EQ(language("LAMA.DBF"), 0);
    ASSERT_TRUE(db_use("LAMA", "L"));
    ASSERT_TRUE(db_pack());
    db_close("L");
    std::string want;
    for (const auto& n : names) want += n.second + "\n";

    for (const char* file : {"BARU.DBF", "LAMA.DBF"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(language(file), 1);
        bool ok = false;
        EXPECT_EQ(run_python("import sys\nfrom dbfread import DBF\n"
                             "for r in DBF(sys.argv[1]): print(r['NAMA_CAL'].strip())\n",
                             file, &ok),
                  want);
        EXPECT_EQ(run_python("import sys, dbf\nt = dbf.Table(sys.argv[1]); t.open()\n"
                             "for r in t: print(r.nama_cal.strip())\n",
                             file, &ok),
                  want);
        // A missing tool counts as a failure, so that this check is not passed over unseen.
        if (access("/usr/bin/ogrinfo", X_OK) != 0) {
            ADD_FAILURE() << "this test needs GDAL's ogrinfo (apt-get install -y gdal-bin)";
            continue;
        }
        std::string ogr;
        if (FILE* p = popen(("/usr/bin/ogrinfo -ro -al -q " + std::string(file) + " 2>&1").c_str(), "r")) {
            char buf[4096];
            for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) ogr.append(buf, n);
            pclose(p);
        }
        // The tool's output is matched line by line, with the line break included, so that extra
        // characters after the name would be noticed.
        for (const auto& n : names)
            EXPECT_NE(ogr.find("NAMA_CAL (String) = " + n.second + "\n"), std::string::npos) << ogr;
    }
}

// A table reached through a symbolic link: a save writes through it, and
// so do the whole-file replacements (a pack, a table made anew), which
// put the new file at the link's target and keep the link.
TEST_F(TableStore, ReplacingALinkedTableReplacesItsTargetAndKeepsTheLink) {
    std::filesystem::create_directories("data/lama");
    make_people("data/P", 3);
    std::filesystem::create_symlink("data/P.DBF", "P.DBF");           // relative
    std::filesystem::create_symlink("../P.DBF", "data/lama/CHAIN.DBF");  // a link to the link
    auto is_link = [](const char* name) { return std::filesystem::is_symlink(name); };
    // Gives the first field of the live records, in hex, as read by the outside reader.
    auto names_in = [](const std::string& file) {
        std::vector<std::string> names;
        for (const auto& row : dbfread(file).live) names.push_back(row.at(0));
        return names;
    };

    ASSERT_TRUE(db_use("P", "P"));
    db_go_to(2);
    db_delete();
    std::string err;
    ASSERT_TRUE(db_pack(&err)) << err;
    db_go_top();
    db_put("NAMA", "UBAH");  // saved into the packed file, through the link
    ASSERT_TRUE(db_close("P", &err)) << err;
    EXPECT_TRUE(is_link("P.DBF"));
    // Read at the target and not through the link, to prove that both the pack and the later save
    // arrived there.
    EXPECT_EQ(names_in("data/P.DBF"), (std::vector<std::string>{hex("UBAH    "), hex("P3      ")}));

    ASSERT_TRUE(db_create_filled("data/lama/CHAIN", kPeople, {{"BARU", "1", "K"}}, &err)) << err;
    EXPECT_TRUE(is_link("data/lama/CHAIN.DBF"));
    EXPECT_TRUE(is_link("P.DBF"));
    EXPECT_EQ(names_in("data/P.DBF"), (std::vector<std::string>{hex("BARU    ")}));

    // A link whose target is not there yet: the table is made there.
    std::filesystem::create_symlink("data/BARU.DBF", "N.DBF");
    ASSERT_TRUE(db_create("N", kPeople, &err)) << err;
    EXPECT_TRUE(is_link("N.DBF"));
    EXPECT_TRUE(std::filesystem::is_regular_file("data/BARU.DBF"));
    // Nothing is left beside the targets.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("data"), {}), 3);
}

TEST(FieldNameKey, EveryByteInEveryPlaceIsMatchedAsUpperCase) {
    // Each byte value at each of the ten places, beside letters of both
    // cases: the packed key is the name's bytes, big end first, with only
    // 'a' to 'z' made upper case; a NUL makes no key.
    auto expected = [](const std::string& name) {
        // Works the key out the plain way, a byte at a time, to compare with the store's own
        // packing. The first byte goes to the top of lo, shifted by 56, the eighth to its bottom,
        // and the ninth and tenth to the two halves of hi.
        DbfNameKey k;
        for (std::size_t i = 0; i < 10; ++i) {
            unsigned char c = i < name.size() ? static_cast<unsigned char>(name[i]) : 0;
            if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
            if (i < 8) k.lo |= std::uint64_t(c) << (8 * (7 - i));
            else k.hi = static_cast<std::uint16_t>(k.hi | c << (8 * (9 - i)));
        }
        return k;
    };
    for (std::size_t at = 0; at < 10; ++at)
        for (int byte = 0; byte < 256; ++byte) {
            // Ten characters, among them the neighbours of the letter ranges: "`" is just before
            // 'a', "{" just after 'z' and "@" just before 'A', where a range that is one off would
            // show.
            std::string name = "aZ_9mQ`{@x";
            name[at] = static_cast<char>(byte);
            DbfNameKey got;
            // The added tail makes the name longer than ten bytes, and it must have no effect on
            // the key.
            const bool ok = dbf_pack_name(name + "tail", got);
            ASSERT_EQ(ok, byte != 0) << at << " " << byte;
            if (ok) {
                ASSERT_TRUE(got == expected(name)) << at << " " << byte;
            }
        }
    DbfNameKey a, b;
    ASSERT_TRUE(dbf_pack_name("kod", a) && dbf_pack_name("KOD", b));
    EXPECT_TRUE(a == b);
    // The shorter name is filled with zero bytes, which sort below "1", so KOD comes before KOD1.
    ASSERT_TRUE(dbf_pack_name("KOD1", b));
    EXPECT_TRUE(a < b);  // keys order as the names do
}
