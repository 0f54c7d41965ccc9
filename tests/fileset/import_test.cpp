/*
 * Builds small dBASE board tables in a temporary directory, runs the import of a centre on them
 * and reads the candidate table back, field by field or as raw bytes. The Import tests first make
 * an empty candidate table, then bring in one or more centres; the refusal tests spoil one table
 * and check the message, the record count and the number of tables left open. A slow scan written
 * here serves as a second way to reach the expected subject slots. The Transfer tests fill the
 * candidate table by hand, run the transfer under a headless terminal and check the result table.
 * Both fixtures hold their open tables in an OpenSet, and a candidate table must be open before an
 * import or a transfer.
 */
#include "fileset/import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "analysis/processing.h"
#include "board_tables.h"
#include "fileset/datamp.h"
#include "platform/text/text.h"
#include "support/sample_board.h"
#include "fileset/tables.h"
#include "fileset/transfer.h"
#include "platform/term/screen.h"
#include "support/headless.h"

using namespace boardtest;
using dbftest::InTempDir;

namespace {

// Field values come back at full field width, so an expected text needs its trailing blanks:
// pad("111", 12) is "111" and nine blanks.
std::string pad(const std::string& s, std::size_t w) { return pad_right(s, w); }

// The subject codes of the candidate in slot order, blanks removed, and
// the candidate's Jum_MP (the candidate table on the candidate's record).
std::vector<std::string> slots(TableRef t) {
    std::vector<std::string> codes;
    // Empty codes are dropped from the end alone. A gap before a filled slot stays in the list as
    // an empty string, so a comparison with the expected codes fails on it.
    for (int i = 1; i <= 12; ++i) codes.push_back(trim(t.get("M_Pel_" + std::to_string(i))));
    while (!codes.empty() && codes.back().empty()) codes.pop_back();
    return codes;
}

// The fixture for the import. File names in these tests are relative, so each test builds its
// board directories and tables below the temporary directory it runs in.
class Import : public InTempDir {
protected:
    // A new candidate table open as TM_SPM in the set.
    void new_candidate_table() {
        std::string err;
        // Closed first because a test may call this again while the table of the round before is
        // still open, as the loop over longer headers does.
        set.close();
        ASSERT_TRUE(BINAFAIL("TMSPM01.DBF", &err)) << err;
        ASSERT_TRUE(db_open("TMSPM01.DBF", "TM_SPM", &set.candidates, &err)) << err;
    }
    // Appends one centre to the candidate table, so calling it for two directories leaves the
    // candidates of both. The directory must end with its separator, because the file names are
    // joined straight onto it.
    void import(const std::string& dir) {
        std::string err;
        ASSERT_TRUE(SALINDATA(tm(), dir + "SPM2K_C.dbf", dir + "SPM2K_M.dbf", &err)) << err;
    }
    // Asks the set again on each call instead of keeping a reference, since new_candidate_table
    // opens another table into the same member.
    TableRef tm() const { return set.candidates.get(); }

    OpenSet set;
};

// (Fourteen subjects kept the first twelve before; more than twelve are
// refused now: see WrongRecordsAreRefusedNamingTheCandidate.)
TEST_F(Import, TwelveSubjectsFillTheSlotsInCodeOrder) {
    std::vector<Subject> subjects;
    // The codes are out of order on purpose, so a copy in file order would fail. There are exactly
    // twelve, the largest number the slots take.
    const std::vector<std::string> codes = {"1449", "1103", "3472", "1119", "1223", "1511",
                                            "4531", "4541", "3756", "1225", "6354", "1249"};
    for (const auto& c : codes) subjects.push_back({"850101015555", c});
    // No candidate has this number, so 9999 must reach no slot and must not raise the count above
    // 12.
    subjects.push_back({"OTHER", "9999"});
    make_board("p1/", {{"10101", "0001", "850101015555"}}, subjects);
    new_candidate_table();
    import("p1/");

    std::vector<std::string> sorted = codes;
    // Each code has four digits, so sorting as text gives the same order as sorting by number.
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(tm().reccount(), 1);
    tm().go_top();
    EXPECT_EQ(slots(tm()), sorted);
    EXPECT_EQ(tm().get("Jum_MP"), "12");
    EXPECT_EQ(tm().get("M_Pel_1"), "1103   ");  // left-aligned in the seven-character slot
}

TEST_F(Import, CandidatesInKeyOrderWithEveryFieldCopied) {
    // In the file the order is a, b, c. The keys, centre and then number, are 10102 0007, 10101
    // 0009 and 10101 0002, so the table must hold c, b, a.
    Candidate a{"10102", "0007", "111", "AHMAD BIN ALI", "4B", "1", "1", "1", "840202"};
    Candidate b{"10101", "0009", "222", "TAN AH KOW", "5A", "2", "2", "3", "830303"};
    Candidate c{"10101", "0002", "333", "MUTHU", "5C", "1", "3", "4", "821212"};
    make_board("p1/", {a, b, c}, {{"222", "1103"}, {"111", "1449"}, {"111", "1103"}});
    new_candidate_table();
    import("p1/");

    EXPECT_EQ(column(tm(), "No_Calon"), (std::vector<std::string>{"0002", "0009", "0007"}));
    // Record 3 is AHMAD, whose centre 10102 sorts last although his record comes first in the
    // file.
    tm().go_to(3);
    EXPECT_EQ(tm().get("NAMA_CAL"), pad("AHMAD BIN ALI", 40));
    EXPECT_EQ(tm().get("No_Kp"), pad("111", 12));
    EXPECT_EQ(tm().get("T_Lahir"), "840202");
    EXPECT_EQ(tm().get("Jantina") + tm().get("Keturunan") + tm().get("Agama"), "111");
    // Fields joined without blanks between them also prove their widths: "10102", "0007" and "4B"
    // give "1010200074B".
    EXPECT_EQ(tm().get("No_Pusat") + tm().get("No_Calon") + tm().get("No_Kelas"), "1010200074B");
    EXPECT_EQ(slots(tm()), (std::vector<std::string>{"1103", "1449"}));
    tm().go_to(1);  // MUTHU has no subject records
    // The count is right-aligned in two characters, so no subjects reads as a blank and a zero.
    EXPECT_EQ(tm().get("Jum_MP"), " 0");
    EXPECT_TRUE(slots(tm()).empty());
    // Attendance and the first grade are one blank each after an import.
    EXPECT_EQ(tm().get("Kehadiran") + tm().get("G_PEL_1"), "  ");
}

// Two candidates with one identity card number each got the other's
// subjects too; now the centre is refused, naming both. A blank number
// shared is refused as well, and one blank number alone is joined to
// the subject records with a blank NO_KP.
TEST_F(Import, SharedIdentityCardNumberIsRefusedNamingBothCandidates) {
    const std::vector<Subject> subjects = {
        {"555", "1449"}, {"", "1119"}, {"555", "1103"}, {"", "3472"}, {"", "1103"}};
    // 555 and 556 are used once each; the blank number is the one that two candidates share, and
    // the message writes it as "(kosong)".
    make_board("p1/",
               {{"10101", "0001", "555"}, {"10101", "0002", "556"}, {"10101", "0003", ""},
                {"10101", "0004", ""}},
               subjects);
    new_candidate_table();
    std::string err;
    EXPECT_FALSE(SALINDATA(tm(), "p1/SPM2K_C.dbf", "p1/SPM2K_M.dbf", &err));
    EXPECT_EQ(err, "Fail p1/SPM2K_C.dbf tidak diterima: No. K/P (kosong) bagi dua calon 0003 "
                   "dan calon 0004 pusat 10101.");
    // The board is written again with one blank number left. The three subject records with a
    // blank NO_KP must then go to that candidate, sorted by code.
    make_board("p1/", {{"10101", "0001", "555"}, {"10101", "0003", ""}}, subjects);
    import("p1/");
    // Candidate 0003 can be record 2 only if the refused import before left no record behind.
    tm().go_to(2);
    EXPECT_EQ(slots(tm()), (std::vector<std::string>{"1103", "1119", "3472"}));
}

// The second import goes after the first and is sorted by itself, so the numbers run 0001, 0002,
// 0001, 0002 and not in one merged order. Repeated numbers are refused within one centre's file,
// not against candidates already in the table.
TEST_F(Import, SameDirectoryTwiceImportsItsCandidatesTwice) {
    make_board("p1/", {{"10101", "0002", "1"}, {"10101", "0001", "2"}}, {{"1", "1103"}});
    new_candidate_table();
    import("p1/");
    import("p1/");
    EXPECT_EQ(column(tm(), "No_Calon"),
              (std::vector<std::string>{"0001", "0002", "0001", "0002"}));
}

TEST_F(Import, NameLongerThanFortyIsCut) {
    const std::string name = "NUR AISYAH BINTI MOHD RIDZUAN ABDUL KARIM";  // 41
    ASSERT_EQ(name.size(), 41u);
    make_board("p1/", {{"10101", "0001", "1", name}}, {{"1", "1103"}});
    new_candidate_table();
    import("p1/");
    tm().go_top();
    // The last letter, the 41st, is lost, and the import still succeeds without a message.
    EXPECT_EQ(tm().get("NAMA_CAL"), name.substr(0, 40));
}

TEST_F(Import, IndexFilesAreLeftInTheCurrentDirectory) {
    make_board("p1/", {{"10101", "0001", "1"}}, {{"1", "1103"}});
    new_candidate_table();
    import("p1/");
    EXPECT_TRUE(fileio::exists("MP99.TMP"));
    EXPECT_TRUE(fileio::exists("Index.TMP"));
    // The one table counted is the candidate table, which the fixture keeps open.
    EXPECT_EQ(db_tables_open(), 1u);  // the board's tables are closed again
}

// The subject look-up as a scan of the subject records from the first
// one, in index order, for every candidate: what the import must equal.
// Records marked deleted are passed over.
std::vector<std::vector<std::string>> scan_per_candidate(std::vector<Candidate> cands,
                                                         const std::vector<Subject>& subs) {
    // Deleted candidates go first, so that position i in the result matches record i + 1 of the
    // imported table.
    std::erase_if(cands, [](const Candidate& c) { return c.deleted; });
    // Positions are sorted instead of the records, so subs stays in file order.
    std::vector<std::size_t> by_key(subs.size());
    for (std::size_t i = 0; i < subs.size(); ++i) by_key[i] = i;
    // Padding to the field widths, 12 and 4, keeps number and code apart in the key. Joined bare,
    // "11" with 0100 gives "110100", which would sort before "11103" from "1" with 1103; padded,
    // the blank after "1" sorts before the second digit and number "1" comes first.
    auto key = [&](std::size_t i) { return pad(subs[i].kp, 12) + pad(subs[i].code, 4); };
    // Stable, so records with equal keys, such as a live one and its deleted repeat, keep their
    // file order.
    std::stable_sort(by_key.begin(), by_key.end(),
                     [&](auto x, auto y) { return key(x) < key(y); });
    std::stable_sort(cands.begin(), cands.end(), [](const Candidate& x, const Candidate& y) {
        // Centres have five characters and numbers four, so the joined text compares as centre
        // first and number second.
        return x.centre + x.number < y.centre + y.number;
    });
    std::vector<std::vector<std::string>> out;
    for (const auto& c : cands) {
        std::vector<std::string> codes;
        // Walks all subject records again for each candidate, which is slow but leaves no look-up
        // position to get wrong. At most twelve codes are taken, in key order.
        for (std::size_t i : by_key)
            if (codes.size() < 12 && !subs[i].deleted && pad(subs[i].kp, 12) == pad(c.kp, 12))
                codes.push_back(subs[i].code);
        out.push_back(codes);
    }
    return out;
}

// Mixed data the import takes: candidates in three centres in no order,
// one with a blank identity card number, some without subjects, numbers
// of the subject table that no candidate has, and records marked deleted
// in both tables (some of them repeating a live candidate or subject).
TEST_F(Import, EqualsTheScanFromTheFirstSubjectRecordOnMixedData) {
    // A fixed seed, so that a failure shows up again with the same data on the next run.
    std::mt19937 rng(7);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    std::vector<Candidate> cands;
    std::vector<Subject> subs;
    std::set<std::string> places;
    for (int i = 0; i < 300; ++i) {
        // Three centres, 10100 to 10102, and numbers from 1000 to 1499, so 300 draws can hit the
        // same place twice. Candidate 17 gets the blank identity card number.
        Candidate c{"1010" + std::to_string(pick(3)), std::to_string(1000 + pick(500)),
                    i == 17 ? "" : "KP" + std::to_string(i * 7)};
        // insert reports false for a centre and number already drawn. Such a repeat is marked
        // deleted, since two live ones would make the import refuse the centre. Of the new places
        // about one in fifteen is marked as well.
        c.deleted = !places.insert(c.centre + c.number).second || pick(15) == 0;
        cands.push_back(c);
    }
    for (int k = -1; k < 2200; k += 7) {
        const std::string kp = k < 0 ? "" : "KP" + std::to_string(k);
        std::vector<int> codes(40);
        for (int i = 0; i < 40; ++i) codes[std::size_t(i)] = 1100 + i;
        std::shuffle(codes.begin(), codes.end(), rng);
        // Gives 0 to 12 live records for a number, within the limit of twelve. They come from the
        // front of the shuffled codes, so no live code occurs twice. With n = 5 the two deleted
        // records take codes[0] and codes[1], which are live codes too.
        const int n = pick(13);
        for (int i = 0; i < n + 2; ++i)  // two more, marked deleted, one repeating a code
            subs.push_back({kp, std::to_string(codes[std::size_t(i < n ? i : i - n)]), i >= n});
    }
    // Mixes the records of different numbers, so that the import has to bring them together by key
    // and cannot lean on their file order.
    std::shuffle(subs.begin(), subs.end(), rng);
    make_board("p1/", cands, subs);
    new_candidate_table();
    import("p1/");
    const auto want = scan_per_candidate(cands, subs);
    ASSERT_EQ(tm().reccount(), static_cast<long>(want.size()));
    for (long r = 1; r <= tm().reccount(); ++r) {
        tm().go_to(r);
        // Record numbers start at 1 and the vector at 0, hence r - 1.
        const auto& codes = want[static_cast<std::size_t>(r - 1)];
        ASSERT_EQ(slots(tm()), codes) << "record " << r;
        // The stored count is checked apart from the slots, because it is a field of its own and
        // could disagree with them.
        ASSERT_EQ(tm().getn("Jum_MP"), static_cast<long>(codes.size())) << "record " << r;
    }
}

TEST_F(Import, SampleBoardTablesOfTwoCentres) {
    std::string err;
    // Two centres of 120 candidates each, which gives the 240 records expected below.
    ASSERT_TRUE(write_sample_board("board", 2, 120, 42, &err)) << err;
    // Counted straight from the board's subject tables, to be compared with the slots filled after
    // both imports.
    long subject_records = 0;
    for (const char* dir : {"board/PUSAT1/", "board/PUSAT2/"}) {
        OpenTable count;
        ASSERT_TRUE(db_open(std::string(dir) + "SPM2K_M.dbf", "COUNT", &count));
        subject_records += count->reccount();
    }
    // The two paths below are written with backslashes and in another letter case than the
    // directories opened above; the import must find them all the same.
    new_candidate_table();
    import("board\\pusat1\\");
    import("BOARD/PUSAT2/");
    ASSERT_EQ(tm().reccount(), 240);
    long slots_filled = 0;
    std::string previous_key;
    for (tm().go_top(); !tm().eof(); tm().skip()) {
        const auto codes = slots(tm());
        EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
        EXPECT_EQ(tm().getn("Jum_MP"), static_cast<long>(codes.size()));
        EXPECT_GE(codes.size(), 6u);
        slots_filled += tm().getn("Jum_MP");
        const std::string key = tm().get("No_Pusat") + tm().get("No_Calon");
        // Strictly less, so a repeated key fails as well as a wrong order. The empty starting text
        // sorts before the first key.
        EXPECT_LT(previous_key, key);  // candidate-key order within and across the centres
        previous_key = key;
    }
    // Nobody has more than twelve subjects, so every record found its slot.
    EXPECT_EQ(slots_filled, subject_records);
}

// Board tables that the import cannot use: reported, nothing appended.
struct BadBoard {
    // The cases fill these members by position, so a change of their order must be carried through
    // the case list as well. This one labels the case in a failure.
    const char* what;
    std::vector<FieldDef> candidate_fields, subject_fields;
    // With subject_file false no subject table is written; with candidate_not_dbf true the
    // candidate table is overwritten with plain text.
    bool subject_file = true, candidate_not_dbf = false;
    const char* file;  // the file the message names
    // A piece of the expected message, looked for anywhere in it: a field name or the reason.
    const char* problem;
};

// Takes the layout by value, so the caller's list keeps the field. A name that is not in the list
// removes nothing.
std::vector<FieldDef> without(std::vector<FieldDef> fields, const std::string& name) {
    std::erase_if(fields, [&](const FieldDef& f) { return f.name == name; });
    return fields;
}

TEST_F(Import, UnusableBoardTablesAreReportedAndNothingIsAppended) {
    const std::vector<BadBoard> cases = {
        {"subject file missing", board_candidates(), board_subjects(), false, false,
         "bad/SPM2K_M.dbf", "tidak wujud"},
        {"subject file without NO_KP", board_candidates(), without(board_subjects(), "NO_KP"),
         true, false, "bad/SPM2K_M.dbf", "NO_KP"},
        {"subject file without MP", board_candidates(), without(board_subjects(), "MP"), true,
         false, "bad/SPM2K_M.dbf", "MP"},
        {"candidate file without NO_KELAS", without(board_candidates(), "NO_KELAS"),
         board_subjects(), true, false, "bad/SPM2K_C.dbf", "NO_KELAS"},
        {"candidate file with a numeric NO_CALON",
         [] {
             auto f = board_candidates();
             // The name stays and the type changes, so this case fails on the field's type and not
             // on its absence.
             f[8] = {"NO_CALON", 'N', 4};
             return f;
         }(),
         board_subjects(), true, false, "bad/SPM2K_C.dbf", "NO_CALON"},
        {"candidate file not a dBASE table", board_candidates(), board_subjects(), true, true,
         "SPM2K_C.dbf", "dBASE"},
    };
    // One valid centre goes in first, so "nothing appended" is checked as a count that stays at 1
    // in a table with data.
    make_board("good/", {{"10101", "0001", "1"}}, {{"1", "1103"}});
    new_candidate_table();
    import("good/");
    for (const auto& c : cases) {
        // Without this the case of the missing subject file would find the one left by an earlier
        // case.
        std::filesystem::remove_all("bad");
        std::filesystem::create_directories("bad");
        std::string err;
        ASSERT_TRUE(db_create_filled("bad/SPM2K_C.dbf", c.candidate_fields,
                                     {{"X", "Y", "1", "830101", "1", "1", "1", "10101", "0002"}},
                                     &err));
        if (c.candidate_not_dbf) dbftest::write_file("bad/SPM2K_C.dbf", "not a table at all");
        if (c.subject_file) {
            ASSERT_TRUE(db_create_filled("bad/SPM2K_M.dbf", c.subject_fields, {{"1", "1"}}, &err));
        }

        // Emptied so that the text checked below can come only from the import.
        err.clear();
        EXPECT_FALSE(SALINDATA(tm(), "bad/SPM2K_C.dbf", "bad/SPM2K_M.dbf", &err)) << c.what;
        EXPECT_NE(err.find(c.file), std::string::npos) << c.what << ": " << err;
        EXPECT_NE(err.find(c.problem), std::string::npos) << c.what << ": " << err;
        EXPECT_EQ(tm().reccount(), 1) << c.what;
        // Still one open table: a refused import has closed whatever board tables it opened.
        EXPECT_EQ(db_tables_open(), 1u) << c.what;
    }
}

// Byte surgery on a table file: what its header claims.
void set_u32(std::string& b, std::size_t at, std::uint32_t v) {
    // Least significant byte first, as the dBASE header stores numbers: 10000 is 0x2710 and is
    // written as 10 27 00 00.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}
std::uint32_t u16_at(const std::string& b, std::size_t at) {
    // The casts matter where char is signed: a byte of 0x80 or more would otherwise turn negative
    // and fill the upper bits of the result.
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
// The header claims `count` records; the file grows (sparse, all zero
// bytes) to hold them.
void claim_records(const std::string& path, std::uint32_t count) {
    std::string b = dbftest::read_file(path);
    // Offset 4 of a dBASE header holds the record count; offsets 8 and 10, read below, hold the
    // header length and the record length.
    set_u32(b, 4, count);
    dbftest::write_file(path, b);
    // Header, records and one byte more, so the file is as long as its header says and the count
    // itself is what gets refused. The product is taken in 64 bits.
    std::filesystem::resize_file(path, u16_at(b, 8) + std::uint64_t(count) * u16_at(b, 10) + 1);
}
// Replaces one byte and keeps the length. The offset must lie inside the file.
void patch(const std::string& path, std::size_t at, char value) {
    std::string b = dbftest::read_file(path);
    b[at] = value;
    dbftest::write_file(path, b);
}

TEST_F(Import, BoardTablesThatAreNotWhatTheyClaimAreRefused) {
    const std::string C = "bad/SPM2K_C.dbf", M = "bad/SPM2K_M.dbf";
    // A 32-byte header and 32 bytes for each field put the mark here, and the header length is
    // normally one more. The offset is a multiple of 32, so it shares its high byte with that
    // length; patching the low byte at offset 8 is enough to leave the mark outside the header.
    const std::size_t c_mark = 32 + 32 * board_candidates().size();  // the 0x0D
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string file, problem;
    };
    // The claims lie just past the limits: 10000 candidates against 9999, and 199981 subject
    // records against 20 x 9999 = 199980.
    const std::vector<Case> cases = {
        {"more candidates than a centre holds", [&] { claim_records(C, 10000); }, C,
         "tidak diterima: kepalanya menyatakan 10000 calon, lebih daripada 9999."},
        {"more subject records than 20 for each of 9 999 candidates",
         [&] { claim_records(M, 199981); }, M,
         "tidak diterima: kepalanya menyatakan 199981 rekod mata pelajaran, lebih daripada "
         "199980."},
        {"more than 8 MB of subject records",
         [&] {
             std::string err;
             // A wide extra field reaches the size limit before the count limit: 1 + 12 + 4 + 200
             // = 217 bytes, times 40000 is 8,680,000, above 8 MB (8,388,608), while 40000 records
             // are far below 199980.
             ASSERT_TRUE(db_create_filled(M, {{"NO_KP", 'C', 12}, {"MP", 'C', 4}, {"ALAMAT", 'C', 200}},
                                          {{"1", "1103"}}, &err));
             claim_records(M, 40000);  // 217 bytes each
         },
         M, "tidak diterima: rekodnya mengambil lebih daripada 8 MB."},
        {"header a byte short of its fields' 0x0D",
         [&] { patch(C, 8, static_cast<char>(c_mark)); }, C, "tidak berakhir dengan 0x0D"},
        {"fields not ended by 0x0D", [&] { patch(C, c_mark, ' '); }, C,
         "tidak berakhir dengan 0x0D"},
        {"no candidates",
         [&] {
             std::string err;
             ASSERT_TRUE(db_create_filled(C, board_candidates(), {}, &err));
         },
         C, "tidak diterima: tiada calon."},
    };
    make_board("good/", {{"10101", "0001", "1"}}, {{"1", "1103"}});
    new_candidate_table();
    import("good/");
    // Written to disk first, so that the bytes read next are the full state to compare with after
    // each refusal.
    ASSERT_TRUE(tm().commit());
    const std::string table = dbftest::read_file("TMSPM01.DBF");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("bad");
        // Each case starts from a valid board and spoils one thing, so the message can be tied to
        // that change.
        make_board("bad/", {{"10101", "0002", "2"}, {"10101", "0003", "3"}}, {{"2", "1103"}});
        c.spoil();
        std::string err;
        EXPECT_FALSE(SALINDATA(tm(), C, M, &err));
        // Position 0: the message must begin with the name of the spoilt file, not just mention
        // it.
        EXPECT_EQ(err.find("Fail " + c.file + " "), 0u) << err;
        EXPECT_NE(err.find(c.problem), std::string::npos) << err;
        EXPECT_EQ(tm().reccount(), 1);
        // Byte for byte, which also catches a change in the header or in an existing record that
        // the count would not show.
        EXPECT_EQ(dbftest::read_file("TMSPM01.DBF"), table);
        EXPECT_EQ(db_tables_open(), 1u);
    }
}

// Board records that would be taken in wrong: each centre is refused,
// as a first centre and as a later one, naming the file, the candidate
// and why, and leaves the candidate table as it was.
struct WrongRecords {
    const char* what;
    std::vector<Candidate> candidates;
    std::vector<Subject> subjects;
    // Tells which of the two file names must open the message.
    char file;  // 'C' the candidate table, 'M' the subject table
    // Two pieces looked for in the message: whom it names and the reason it gives.
    std::string who, why;
    // Runs after make_board, which would overwrite its changes. The default does nothing, so a
    // case without byte changes can leave it out.
    std::function<void()> spoil = [] {};  // bytes written by hand after the tables
    std::vector<FieldDef> subject_fields = board_subjects();
};

// Codes count up from 1101, so n = 13 gives 1101 to 1113, without repeats. With n = 0 the list is
// empty.
std::vector<Subject> codes_of(const std::string& kp, int n) {
    std::vector<Subject> out;
    for (int i = 0; i < n; ++i) out.push_back({kp, std::to_string(1101 + i)});
    return out;
}

// Lets the case lists below append single records to a list in one expression. The left side is a
// copy, so theirs stays unchanged from case to case.
std::vector<Subject> operator+(std::vector<Subject> a, const std::vector<Subject>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Import, WrongRecordsAreRefusedNamingTheCandidate) {
    const std::string C = "bad/SPM2K_C.dbf", M = "bad/SPM2K_M.dbf";
    const std::vector<Candidate> two = {{"10101", "0002", "2"}, {"10101", "0003", "3"}};
    const std::vector<Subject> theirs = {{"2", "1103"}, {"3", "1449"}};
    const std::string first = "calon 0002 pusat 10101";
    // NO_KP is two characters wider than the 12 of the candidate table, so the keys of the two
    // tables cannot match.
    const std::vector<FieldDef> kp14 = {{"NO_KP", 'C', 14}, {"KERTAS", 'C', 2}, {"MP", 'C', 4}};
    // A code field of six characters, wide enough to hold "11034" and also " 1103 ", which is four
    // characters once its blanks are off.
    const std::vector<FieldDef> mp6 = {{"NO_KP", 'C', 12}, {"KERTAS", 'C', 2}, {"MP", 'C', 6}};
    // Several cases sit beside a value that is accepted. Thirteen live codes and a deleted one are
    // reported as 13, so deleted records are not counted. " 1103 " passes where "11034" does not.
    // The shared identity card number stands in the file with 0003 first, yet the message names
    // 0002 first, in key order. The byte 'D' is reported as its code, 0x44.
    const std::vector<WrongRecords> cases = {
        {"a NO_KP field of another width than the candidate table's", two, theirs, 'M', first,
         "NO_KP selebar 14, dalam SPM2K_C.dbf 12, maka tiada calon", [] {}, kp14},
        {"no subject records", two, {}, 'M', first, "tiada rekod, maka tiada calon"},
        {"only subject records marked deleted", two, {{"2", "1103", true}, {"3", "1449", true}},
         'M', first, "tiada rekod, maka tiada calon"},
        {"thirteen subjects, and one marked deleted", two,
         codes_of("2", 13) + std::vector<Subject>{{"2", "1449", true}}, 'M', "No. K/P 2",
         "mempunyai 13 mata pelajaran, lebih daripada 12"},
        {"a subject code of five characters (blanks around a code do not count)", two,
         {{"2", " 1103 "}, {"3", "11034"}}, 'M', "No. K/P 3",
         "kod mata pelajaran lebih daripada 4 aksara bagi No. K/P 3: \"11034\"", [] {}, mp6},
        {"the same subject twice", two, theirs + std::vector<Subject>{{"2", "1103"}}, 'M',
         "No. K/P 2", "mata pelajaran 1103 dua kali"},
        {"two codes that differ only in letter case", two,
         {{"2", "abcd"}, {"3", "1103"}, {"2", "ABCD"}}, 'M', "No. K/P 2",
         "mata pelajaran ABCD dua kali"},
        {"a candidate number twice in the centre",
         {{"10101", "0002", "2"}, {"10101", "0002", "3"}}, theirs, 'C', first,
         "dua kali (rekod 1 dan 2)"},
        {"one identity card number for two candidates",
         {{"10101", "0003", "2"}, {"10101", "0002", "2"}}, theirs, 'C',
         "calon 0002 dan calon 0003 pusat 10101", "No. K/P 2 bagi dua calon"},
        {"an end mark as a candidate's deletion flag",
         {{"10101", "0002", "2"}, {"10101", "0003", "3"}, {"10101", "0004", "4"}}, theirs, 'C',
         "calon 0003 pusat 10101",
         "tanda hapus rekod 2 (calon 0003 pusat 10101) ialah bait 0x1A, bukan kosong atau \"*\"",
         [&] { write_flag(C, 2, '\x1A'); }},
        {"another byte as the last candidate's deletion flag", two, theirs, 'C',
         "calon 0003 pusat 10101", "tanda hapus rekod 2 (calon 0003 pusat 10101) ialah bait 0x44",
         [&] { write_flag(C, 2, 'D'); }},
        {"an end mark as a subject record's deletion flag", two,
         theirs + std::vector<Subject>{{"3", "1119"}}, 'M', "No. K/P 3",
         "tanda hapus rekod 2 (No. K/P 3) ialah bait 0x1A", [&] { write_flag(M, 2, '\x1A'); }},
    };
    make_board("good/", {{"10101", "0001", "1"}}, {{"1", "1103"}});
    new_candidate_table();
    import("good/");
    ASSERT_TRUE(tm().commit());
    const std::string table = dbftest::read_file("TMSPM01.DBF");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("bad");
        make_board("bad/", c.candidates, c.subjects, c.subject_fields);
        c.spoil();
        // Turns the case's letter into the path that the message must name.
        const std::string file = c.file == 'C' ? C : M;
        std::string err;
        EXPECT_FALSE(SALINDATA(tm(), C, M, &err));
        EXPECT_EQ(err.find("Fail " + file + " tidak diterima: "), 0u) << err;
        EXPECT_NE(err.find(c.who), std::string::npos) << err;
        EXPECT_NE(err.find(c.why), std::string::npos) << err;
        EXPECT_EQ(tm().reccount(), 1);
        EXPECT_EQ(dbftest::read_file("TMSPM01.DBF"), table);
        EXPECT_EQ(db_tables_open(), 1u);
        // As the first centre of a new set: the same, and nothing made.
        std::string first;
        // A second set, so that the fixture's candidate table stays open and remains the one table
        // counted below.
        OpenSet other;
        EXPECT_FALSE(BINASPM(C, M, "BARU", "DATAMP.DBF", "TMBARU.DBF", other, &first));
        // The whole text must agree: a centre gets the same message whether it starts a set or
        // joins one.
        EXPECT_EQ(first, err);
        EXPECT_FALSE(fileio::exists("TMBARU.DBF"));
        EXPECT_EQ(db_tables_open(), 1u);
    }
}

TEST_F(Import, RecordsMarkedDeletedArePassedOverInBothTables) {
    std::vector<Subject> subjects = codes_of("1", 12);
    // Candidate 1 already has twelve live subjects. The deleted 1103 would be a repeat and the
    // deleted 9999 a thirteenth, and either would refuse the centre if it counted. The live record
    // for number 3 belongs to a deleted candidate and is passed over too.
    subjects = subjects + std::vector<Subject>{{"1", "1103", true}, {"1", "9999", true},
                                               {"2", "1449"},       {"2", "1103", true},
                                               {"3", "1119"}};
    // Deleted: a repeat of candidate 0001 (number and identity card
    // number) and candidate 0003.
    Candidate again{"10101", "0001", "1", "LAMA"}, gone{"10101", "0003", "3", "HAPUS"};
    again.deleted = gone.deleted = true;
    make_board("p1/", {{"10101", "0001", "1"}, again, gone, {"10101", "0002", "2"}}, subjects);
    new_candidate_table();
    import("p1/");
    EXPECT_EQ(column(tm(), "No_Calon"), (std::vector<std::string>{"0001", "0002"}));
    tm().go_to(1);
    EXPECT_EQ(slots(tm()).size(), 12u);
    EXPECT_EQ(tm().get("Jum_MP"), "12");
    // The name of the live record, not "LAMA" from its deleted repeat.
    EXPECT_EQ(tm().get("NAMA_CAL"), pad("CALON", 40));
    tm().go_to(2);
    EXPECT_EQ(slots(tm()), (std::vector<std::string>{"1449"}));
    EXPECT_FALSE(tm().any_deleted());  // the records taken in are live
}

// Codes that differ only in letter case are one subject, upper case, in
// the order of the codes so made; the new set has one result field for
// it (two, "MP_abcd" and "MP_ABCD", clashed before).
TEST_F(Import, CodesDifferingOnlyInCaseAreOneSubjectInUpperCase) {
    std::string err;
    // Starting a new set needs the subject master, so it is written before BINASPM is called.
    ASSERT_TRUE(write_subject_master(&err)) << err;
    make_board("p1/", {{"10101", "0001", "1"}, {"10101", "0002", "2"}},
               {{"1", " abcd "}, {"1", "\xE1x1"}, {"1", "B123"}, {"2", "ABCD"}, {"2", "  1103"}},
               {{"NO_KP", 'C', 12}, {"KERTAS", 'C', 2}, {"MP", 'C', 6}});
    ASSERT_TRUE(BINASPM("p1/SPM2K_C.dbf", "p1/SPM2K_M.dbf", "SPM01", "DATAMP.DBF", "TMSPM01.DBF",
                        set, &err))
        << err;
    // The order shows that case is changed before sorting: as written, "B123" comes before "abcd",
    // since capitals precede small letters; as "ABCD" it comes after. The byte 0xE1 sorts behind
    // the ASCII letters.
    tm().go_to(1);
    // 0xE1 is no ASCII letter: kept as it is.
    EXPECT_EQ(slots(tm()), (std::vector<std::string>{"ABCD", "B123", "\xE1X1"}));
    EXPECT_EQ(tm().get("M_Pel_1"), "ABCD   ");
    tm().go_to(2);
    EXPECT_EQ(slots(tm()), (std::vector<std::string>{"1103", "ABCD"}));
    EXPECT_EQ(tm().get("M_Pel_1"), "1103   ");
    std::vector<std::string> missing;
    // Makes the result table from the codes found in the candidate table and lists in missing
    // those it has to report.
    ASSERT_TRUE(ANAL_SB(tm(), set.master.get(), "SPM01.DBF", "MPSPM01.DBF", &set.subjects, &err,
                        &missing))
        << err;
    OpenTable results;
    ASSERT_TRUE(db_open("SPM01.DBF", "HASIL", &results, &err)) << err;
    // The 4 stands for the distinct codes 1103, ABCD, B123 and the one with 0xE1. Had abcd kept a
    // field of its own, there would be one more.
    EXPECT_EQ(results->field_count(), 27 + 4 + 1);
    EXPECT_GT(results->field_pos("MP_ABCD"), 0);
    // 1103 is not in the list, while the other three codes are; all four still count as fields
    // above.
    EXPECT_EQ(missing, (std::vector<std::string>{"ABCD", "B123", "\xE1X1"}));
}

// A board table that is a FIFO, a device or a directory is named as such,
// never opened (a FIFO would wait for a writer).
TEST_F(Import, BoardTablesThatAreNoFilesAreNamedWithoutWaiting) {
    struct Case {
        const char* file;
        // Puts the odd object in place of the table at the given path. It returns nothing, as
        // ASSERT_EQ requires of the function it stands in.
        std::function<void(const char*)> make;
        const char* kind;
    };
    // The FIFO is tried under both names, so neither table may be opened before its kind is known.
    // The link to /dev/null must be reported by what it leads to, a device.
    const std::vector<Case> cases = {
        {"bad/SPM2K_M.dbf", [](const char* f) { ASSERT_EQ(mkfifo(f, 0666), 0); }, "FIFO"},
        {"bad/SPM2K_C.dbf", [](const char* f) { ASSERT_EQ(mkfifo(f, 0666), 0); }, "FIFO"},
        {"bad/SPM2K_M.dbf", [](const char* f) { std::filesystem::create_directory(f); },
         "direktori"},
        {"bad/SPM2K_C.dbf", [](const char* f) { std::filesystem::create_symlink("/dev/null", f); },
         "peranti"},
    };
    new_candidate_table();
    // SIGALRM ends the process by default. The 20 seconds cover the whole loop, not each case.
    alarm(20);  // a wait would end the test here
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.kind);
        std::filesystem::remove_all("bad");
        make_board("bad/", {{"10101", "0001", "1"}}, {{"1", "1103"}});
        // The name must be free again, because mkfifo and create_symlink fail on one that exists.
        std::filesystem::remove(c.file);
        c.make(c.file);
        std::string err;
        EXPECT_FALSE(SALINDATA(tm(), "bad/SPM2K_C.dbf", "bad/SPM2K_M.dbf", &err));
        EXPECT_EQ(err, "Fail " + std::string(c.file) + " tidak diterima: nama itu ialah " + c.kind +
                           ", bukan fail biasa.");
        EXPECT_EQ(tm().reccount(), 0);
    }
    // Cancels the alarm, which would otherwise strike during a later test of the same process.
    alarm(0);
}

TEST_F(Import, LongerHeadersWithTheMarkAfterTheFieldsAreImported) {
    for (int room : {1, 32, 263}) {
        SCOPED_TRACE(room);
        std::filesystem::remove_all("p1");
        make_board("p1/", {{"10101", "0002", "2", "ALI"}, {"10101", "0001", "1", "SITI"}},
                   {{"1", "1103"}, {"2", "1449"}});
        // Room after the 0x0D, as other programs leave it.
        std::string b = dbftest::read_file("p1/SPM2K_C.dbf");
        // Worked out before the bytes change, since both this line and the insertion read the old
        // length at offset 8.
        const std::uint32_t header_len = u16_at(b, 8) + static_cast<std::uint32_t>(room);
        // The old header length is the offset of the first record, so the zero bytes land between
        // the 0x0D and the records.
        b.insert(u16_at(b, 8), static_cast<std::size_t>(room), '\0');
        // The new length must be stored as well, low byte first, or the records would be looked
        // for inside the added room. For example, 321 + 263 = 584 is 0x0248, stored as 48 02.
        b[8] = static_cast<char>(header_len & 0xFF);
        b[9] = static_cast<char>(header_len >> 8);
        dbftest::write_file("p1/SPM2K_C.dbf", b);
        new_candidate_table();
        import("p1/");
        // dbfread reads the file on disk, so the records have to be written out before it.
        ASSERT_TRUE(tm().commit());
        const auto t = dbftest::dbfread("TMSPM01.DBF");
        ASSERT_TRUE(t.ok);
        ASSERT_EQ(t.live.size(), 2u);
        // SITI has number 0001 and comes first, although her record is second in the board table.
        // Field 0 is the name and field 9 the first subject slot.
        EXPECT_EQ(t.live[0][0], dbftest::hex(pad("SITI", 40)));
        EXPECT_EQ(t.live[0][9], dbftest::hex("1103   "));
        EXPECT_EQ(t.live[1][0], dbftest::hex(pad("ALI", 40)));
        EXPECT_EQ(t.live[1][9], dbftest::hex("1449   "));
    }
}

TEST_F(Import, FirstCentreUnusableCreatesNothing) {
    make_board("p1/", {{"10101", "0001", "1"}}, {});
    std::filesystem::remove("p1/SPM2K_M.dbf");
    std::string err;
    EXPECT_FALSE(BINASPM("p1/SPM2K_C.dbf", "p1/SPM2K_M.dbf", "SPM01", "DATAMP.DBF",
                         "TMSPM01.DBF", set, &err));
    EXPECT_NE(err.find("p1/SPM2K_M.dbf"), std::string::npos) << err;
    EXPECT_FALSE(fileio::exists("TMSPM01.DBF"));
    // The refusal must leave the set empty as well, so a caller does not find one table open
    // without the other.
    EXPECT_FALSE(set.candidates || set.master);
    EXPECT_EQ(db_tables_open(), 0u);
}

TEST_F(Import, FirstCentreCreatesAndOpensTheTables) {
    std::string werr;
    ASSERT_TRUE(write_subject_master(&werr)) << werr;
    // Backslashes are used for writing the board and for reading it, so both sides must take them
    // as directory separators.
    make_board("p1\\", {{"10101", "0001", "1"}}, {{"1", "1103"}});
    std::string err;
    ASSERT_TRUE(BINASPM("p1\\SPM2K_C.dbf", "p1\\SPM2K_M.dbf", "SPM01", "DATAMP.DBF",
                        "TMSPM01.DBF", set, &err))
        << err;
    EXPECT_EQ(set.master->alias(), MP_TM_SPM);
    EXPECT_EQ(set.candidates->alias(), TM_SPM);
    EXPECT_EQ(column(tm(), "M_Pel_1"), (std::vector<std::string>{"1103   "}));
    // Closed before the file is read from disk below.
    set.close();
    // What another dBASE reader sees in the table on disk.
    const auto t = dbftest::dbfread("TMSPM01.DBF");
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(t.fields.size(), 52u);
    ASSERT_EQ(t.live.size(), 1u);
    EXPECT_EQ(t.live[0][9], dbftest::hex("1103   "));
    // Field 21 holds the number of subjects, here one, right-aligned in two characters.
    EXPECT_EQ(t.live[0][21], dbftest::hex(" 1"));
}

// ---- transfer to the result table ----------------------------------------

struct Keyed {
    // One candidate as it stands once grades are entered; add() turns it into a record. The
    // defaults describe a candidate who is present, so the tests name just what differs.
    std::string centre, number;
    std::vector<std::pair<std::string, std::string>> grades;  // slot code, grade
    std::string attendance = "H", a1 = "1", pass = "2";
};

// The fixture for the transfer. It starts with an empty, open candidate table, while the result
// table is made later, in transfer(), because its fields depend on the codes.
class Transfer : public InTempDir {
protected:
    void SetUp() override {
        // Must run first, since it sets up the temporary directory in which the table is then
        // created.
        InTempDir::SetUp();
        std::string err;
        ASSERT_TRUE(BINAFAIL("TMSPM01.DBF", &err)) << err;
        ASSERT_TRUE(db_open("TMSPM01.DBF", TM_SPM, &set.candidates, &err)) << err;
    }
    TableRef tm() const { return set.candidates.get(); }
    TableRef results() const { return set.results.get(); }
    void add(const Keyed& k) {
        // The puts that follow write into this new record, so they must come after it.
        ASSERT_TRUE(tm().append_blank());
        tm().put("No_Pusat", k.centre);
        tm().put("No_Calon", k.number);
        tm().put("NAMA_CAL", "CALON " + k.number);
        tm().put("Kehadiran", k.attendance);
        // A value that should not be carried over: the result table is expected to show a blank
        // here.
        tm().put("Lisan_BM", "Z");
        tm().put("Bil_A1", k.a1);
        tm().put("Jum_Lulus", k.pass);
        tm().put("LULUS_SEMU", "1");
        tm().put("Lulus_BM", "3");
        for (std::size_t i = 0; i < k.grades.size(); ++i) {
            // Slot names count from 1 and the list from 0. The table has twelve slots, so a longer
            // list has no place to go.
            tm().put("M_Pel_" + std::to_string(i + 1), k.grades[i].first);
            tm().put("G_PEL_" + std::to_string(i + 1), k.grades[i].second);
        }
        // Counts the listed grades, including one whose code has no field in the result table.
        tm().putn("Jum_MP", static_cast<long>(k.grades.size()));
    }
    // The result table for the codes, open as WORKFAIL; then the transfer,
    // which must finish without an alert.
    void transfer(const std::vector<std::string>& codes) {
        std::string err;
        // The codes fix which MP_ fields the result table gets; a grade under another code finds
        // no field.
        ASSERT_TRUE(BINA_ANAFA(codes, "SPM01.DBF", &err)) << err;
        ASSERT_TRUE(db_open("SPM01", WORKFAIL, &set.results, &err)) << err;
        HeadlessTerminal term;
        // No keys are supplied, so there is nothing to answer a prompt with.
        ASSERT_TRUE(run_keys(term, {}, [this] { PINDAHDATA(set); }));
    }

    OpenSet set;
};

TEST_F(Transfer, GradesLandInTheFieldOfTheirCodeInCandidateKeyOrder) {
    const std::vector<std::string> codes = {"1449", "1103", "1119", "3472", "1223", "1511",
                                            "4531", "4541", "3756", "1225", "6354", "1249"};
    Keyed twelve{"10102", "0001", {}};
    // The i-th character is the i-th grade: 1449 gets "1", 1225 gets "T" and 1249, the last, gets
    // "2".
    for (std::size_t i = 0; i < codes.size(); ++i)
        twelve.grades.push_back({codes[i], std::string(1, "123456789T12"[i])});
    add(twelve);
    // Mixes three situations: a code with blanks around it, a code without a field between two
    // that have one, and the grade T.
    add({"10101", "0005", {{" 1103  ", "2"}, {"9999", "1"}, {"1449", "T"}}, "H", "0", "1"});
    add({"10101", "0003", {}, "X", "0", "0"});
    transfer(codes);

    EXPECT_FALSE(set.candidates);  // closed by the transfer
    EXPECT_EQ(db_tables_open(), 1u);
    // The candidates were added as 10102, 10101 0005, 10101 0003, so this order comes from the
    // key.
    EXPECT_EQ(column(results(), "No_Pusat"),
              (std::vector<std::string>{"10101", "10101", "10102"}));
    EXPECT_EQ(column(results(), "No_Calon"), (std::vector<std::string>{"0003", "0005", "0001"}));
    results().go_to(3);  // twelve subjects: every grade in its field
    for (std::size_t i = 0; i < codes.size(); ++i)
        EXPECT_EQ(results().get("MP_" + codes[i]), twelve.grades[i].second) << codes[i];
    EXPECT_EQ(results().get("Jum_MP"), "12");
    results().go_to(2);  // the code without a field is passed over; blanks around a code do not count
    // 2 for 1103, T for 1449 and a blank for 1119, which this candidate does not take.
    EXPECT_EQ(results().get("MP_1103") + results().get("MP_1449") + results().get("MP_1119"), "2T ");
    EXPECT_EQ(results().get("NAMA_CAL"), pad("CALON 0005", 40));
    EXPECT_EQ(results().get("Kehadiran") + results().get("Lisan_BM"), "H ");
    EXPECT_EQ(results().get("Jum_Lulus") + results().get("LULUS_SEMU") + results().get("Lulus_BM"), " 1 1 3");
    // Three, although 9999 had no field: the count is carried over, not worked out again from the
    // grades placed.
    EXPECT_EQ(results().get("Jum_MP"), " 3");
    results().go_to(1);  // absent, no subjects
    // "X", a blank grade and a count of " 0": an absent candidate still gets a record.
    EXPECT_EQ(results().get("Kehadiran") + results().get("MP_1103") + results().get("Jum_MP"), "X  0");

    // Committed: another reader sees the three records while the table is open.
    const auto t = dbftest::dbfread("SPM01.DBF");
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.live.size(), 3u);
}

TEST_F(Transfer, FollowsTheCandidateOrderInForce) {
    add({"10101", "0002", {{"1103", "1"}}});
    add({"10101", "0001", {{"1103", "2"}}});
    // The entry loop's order (here reversed, to tell it from the key order).
    const TableRef t = tm();
    // The key A for 0002 puts it ahead of 0001. The index must be made before the transfer, which
    // closes the candidate table.
    ASSERT_TRUE(t.index_on([t](std::string& key) { key = t.get("No_Calon") == "0002" ? "A" : "B"; },
                           "test order", "test.TMP"));
    transfer({"1103"});
    // Grade 1 belongs to 0002, so it comes first; in the order of candidate numbers the column
    // would read 2, 1.
    EXPECT_EQ(column(results(), "MP_1103"), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
