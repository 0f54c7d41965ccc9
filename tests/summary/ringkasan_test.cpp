// "raporix ringkasan" run as a command on sets made on disk: the
// tab-separated sections exactly, the ranking of a district's schools,
// the PDF read back with poppler, and every way it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <regex>

#include "support/print_tools.h"
#include "support/headless.h"
#include "fileset/datamp.h"
#include "fileset/dialogs.h"
#include "fileset/set_state.h"
#include "platform/term/keys.h"
#include "summary/set_reader.h"
#include "summary_sets.h"

using namespace summarytest;

namespace {

// A second school's set: 1103 of both candidates, 1119 of one; the
// subject name has a code page 437 letter.
SetSpec second(const std::string& name) {
    SetSpec s;
    s.name = name;
    s.subjects = {{"1103", "1103", "Bahasa Melayu"}, {"1119", "1119", "Bahasa Inggeris \x82"}};
    s.classes = {"5A"};
    // The second candidate has no 1119 entry, so 1103 averages 3 / 2 = 1.50, 1119 gives 2 / 1 =
    // 2.00 and the whole set 5 / 3 = 1.67.
    s.results = {result("5A", "H", 1, {{"1103", "1"}, {"1119", "2"}}), result("5A", "H", 1, {{"1103", "2"}})};
    return s;
}

// Three sets on disk: SPM01 in the working directory, a smaller and better one in daerah/B, and in
// daerah/C a copy of the first. The copy's equal figures make the tie in the ranking test, and its
// missing settings file leaves the school name empty.
class Ringkasan : public dbftest::InTempDir {
protected:
    void SetUp() override {
        // Has to come first: the relative paths below count on the directory it prepares.
        InTempDir::SetUp();
        make_set(crafted("SPM01"));
        write_settings(".", "SMK Contoh");
        std::filesystem::create_directories("daerah/B");
        std::filesystem::create_directories("daerah/C");
        make_set(second("daerah/B/SPM02"));
        write_settings("daerah/B", "SMK Bukit");
        make_set(crafted("daerah/C/SPM01"));  // no settings file there
    }
};

const std::string SUBJECTS_01 =
    "\t1103\tBahasa Melayu\t4\t3.75\n"
    "\t1449\tMatematik\t3\t3.00\n"
    "\t1511\tSains\t2\t3.00\n"
    "\t\t\t0\t0.00\n";
const std::string CLASSES_01 = "\tA\t4\t2.50\n\t5B\t5\t4.00\n\t5C\t0\t0.00\n";
const std::string HEADLINE_HEAD =
    "set\tskema\thadir\tsemua_a\tsemua_a_plus\tmin_c_semua\tbil_lulus_semua\tgagal_min_satu\t"
    "layak_sijil\tgps_peratus\n";
// Of the five present: only 2 2 2 is all A band (1A, 2A), 6C or better
// and passed; "T", "X", "t" and "0" (no grade here) count as none; 9G once.
const std::string HEADLINE_01 = "\t1A-9G\t5\t1\t-\t1\t1\t1\t-\t-\n";
const std::string HEADLINE_02 = "\t1A-9G\t2\t2\t-\t2\t2\t0\t-\t-\n";

// Each line of the block prefixed with the set's name.
std::string of_set(const std::string& set, const std::string& block) {
    // With "SPM01", the line "\tA\t4\t2.50" becomes "SPM01\tA\t4\t2.50". Each line of the block
    // must end in a newline, as the start of the next one is counted from it.
    std::string out;
    std::size_t at = 0;
    while (at < block.size()) {
        const std::size_t end = block.find('\n', at);
        out += set + block.substr(at, end - at + 1);
        at = end + 1;
    }
    return out;
}

TEST_F(Ringkasan, TabSeparatedSectionsExactly) {
    const Outcome r = run_program({"ringkasan", "--tsv", "SPM01", "daerah/b/spm02"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "set\tsekolah\tdaftar\thadir\tgps\tlulus_semua\n"
                     "SPM01\tSMK Contoh\t6\t5\t3.33\t40.00\n"
                     "daerah/b/spm02\tSMK Bukit\t2\t2\t1.67\t100.00\n"
                     "\n"
                     "set\tkod_mp\tnama_mp\tambil\tgpmp\n" +
                         of_set("SPM01", SUBJECTS_01) +
                         "daerah/b/spm02\t1103\tBahasa Melayu\t2\t1.50\n"
                         "daerah/b/spm02\t1119\tBahasa Inggeris \u00e9\t1\t2.00\n"
                         "\n"
                         "set\tkelas\tambil\tgps\n" +
                         of_set("SPM01", CLASSES_01) + "daerah/b/spm02\t5A\t3\t1.67\n" + "\n" +
                         HEADLINE_HEAD + of_set("SPM01", HEADLINE_01) + of_set("daerah/b/spm02", HEADLINE_02));
    // Nothing was written anywhere.
    EXPECT_FALSE(std::filesystem::exists("RINGKASAN-SPM02.pdf"));
}

// Hundreds of sets: the lines go out as they are made, all of them, and
// an output that cannot take them is reported.
TEST_F(Ringkasan, ManySetsAllWrittenAndAFullOutputReported) {
    std::vector<std::string> args{"ringkasan", "--tsv"};
    for (int i = 0; i < 400; ++i) args.push_back(i % 2 ? "SPM01" : "daerah/b/spm02");
    const Outcome r = run_program(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string sets = "set\tsekolah\tdaftar\thadir\tgps\tlulus_semua\n", classes = "set\tkelas\tambil\tgps\n";
    std::string headline = HEADLINE_HEAD;
    for (int i = 0; i < 400; ++i) {
        sets += i % 2 ? "SPM01\tSMK Contoh\t6\t5\t3.33\t40.00\n" : "daerah/b/spm02\tSMK Bukit\t2\t2\t1.67\t100.00\n";
        classes += i % 2 ? of_set("SPM01", CLASSES_01) : "daerah/b/spm02\t5A\t3\t1.67\n";
        headline += i % 2 ? of_set("SPM01", HEADLINE_01) : of_set("daerah/b/spm02", HEADLINE_02);
    }
    EXPECT_GT(r.out.size(), std::size_t(1) << 16);
    EXPECT_EQ(r.out.substr(0, sets.size() + 1), sets + "\n");
    const std::string end = classes + "\n" + headline;
    ASSERT_GE(r.out.size(), end.size());
    EXPECT_EQ(r.out.substr(r.out.size() - end.size()), end);
    for (const char* sets_given : {"SPM01", "SPM01 SPM01 SPM01 SPM01 SPM01 SPM01 SPM01 SPM01"}) {
        SCOPED_TRACE(sets_given);
        std::string cmd = "'" RAPORIX_BINARY "' ringkasan --tsv";
        for (int i = 0; i < 60; ++i) cmd += std::string(" ") + sets_given;
        const int rc = std::system((cmd + " >/dev/full 2>run.err").c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1) << rc;
        EXPECT_EQ(dbftest::read_file("run.err"), "raporix ringkasan: keluaran tidak dapat ditulis.\n");
    }
}

TEST_F(Ringkasan, DistrictRankingBestFirstTiesShareARank) {
    const Outcome r = run_program({"ringkasan", "--tsv", "--kedudukan", "SPM01", "daerah/b/spm02", "daerah/C/SPM01"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Cuts out the first section; the + 1 keeps the newline of its last line.
    const std::string sets = r.out.substr(0, r.out.find("\n\n") + 1);
    // A lower GPS is better, so 1.67 comes first. The two sets of 30 / 9 share rank 2 and stay in
    // the order given. The two tabs in a row are the empty school name of daerah/C.
    EXPECT_EQ(sets, "set\tsekolah\tdaftar\thadir\tgps\tlulus_semua\tkedudukan\n"
                    "daerah/b/spm02\tSMK Bukit\t2\t2\t1.67\t100.00\t1\n"
                    "SPM01\tSMK Contoh\t6\t5\t3.33\t40.00\t2\n"
                    "daerah/C/SPM01\t\t6\t5\t3.33\t40.00\t2\n");
    // The other sections keep the sets in the order given.
    EXPECT_NE(r.out.find(of_set("SPM01", CLASSES_01) + "daerah/b/spm02\t5A\t3\t1.67\n" +
                         of_set("daerah/C/SPM01", CLASSES_01)),
              std::string::npos)
        << r.out;
}

TEST_F(Ringkasan, PdfOnA4WithTheFigures) {
    const Outcome r = run_program({"ringkasan", "SPM01", "daerah/B/SPM02"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The default name comes from the second of the two sets, without its directory, and the file
    // goes into the working directory.
    EXPECT_EQ(r.out, "RINGKASAN-SPM02.pdf\n");
    const std::string info = command_output("pdfinfo RINGKASAN-SPM02.pdf");
    EXPECT_NE(info.find("595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Ringkasan Keputusan SPM"), std::string::npos) << info;
    // -layout keeps the cells of a table row on one line, which the patterns below rely on.
    const std::string text = command_output("pdftotext -layout RINGKASAN-SPM02.pdf -");
    for (const char* want : {"RINGKASAN KEPUTUSAN SPM", "SMK Contoh", "SMK Bukit", "Ringkasan setiap set",
                             "GPMP setiap mata pelajaran: SPM01", "GPS setiap kelas: SPM01",
                             "Taburan gred setiap mata pelajaran: daerah/B/SPM02",
                             "Calon mengikut bilangan mata pelajaran lulus: daerah/B/SPM02",
                             "Bahasa Inggeris \u00e9", "GPS setiap set"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
    // The set lines, and the differences to the set named before.
    EXPECT_TRUE(std::regex_search(text, std::regex("SPM01 +SMK Contoh +6 +5 +3\\.33 +\u2013 +40\\.00 +\u2013")))
        << text;
    // Differences come from the exact fractions: 5/3 - 10/3 = -5/3, written -1.67, where the
    // rounded 1.67 - 3.33 would give -1.66. The share of passes rises from 40.00 to 100.00, hence
    // +60.00.
    EXPECT_TRUE(std::regex_search(text, std::regex("SPM02 +SMK Bukit +2 +2 +1\\.67 +-1\\.67 +100\\.00 +\\+60\\.00")))
        << text;
    // 1.50 here against 3.75 in SPM01 gives -2.25.
    EXPECT_TRUE(std::regex_search(text, std::regex("1103 +Bahasa Melayu +2 +1\\.50 +-2\\.25"))) << text;
    EXPECT_TRUE(std::regex_search(text, std::regex("5C +0 +0\\.00"))) << text;

    // --pdf names the file, and a second run replaces it whole.
    const Outcome again = run_program({"ringkasan", "--kedudukan", "--pdf", "daerah/d.pdf", "SPM01"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(again.out, "daerah/d.pdf\n");
    EXPECT_NE(command_output("pdftotext daerah/d.pdf -").find("Kedudukan set mengikut GPS"), std::string::npos);
    // rfind from position 0 matches only at the start of the name, so this asks that no entry
    // beginning with ".~" is left behind.
    for (const auto& e : std::filesystem::directory_iterator("daerah"))
        EXPECT_EQ(e.path().filename().string().rfind(".~", 0), std::string::npos) << e.path();
}

// The summary PDF names the program as the report PDFs do, and checks
// its font as they do theirs: without DejaVu Sans (fontconfig would offer
// another family) no PDF is made and the font is named.
TEST_F(Ringkasan, PdfCreatorAndFontAreTheReportPdfs) {
    ASSERT_EQ(run_program({"ringkasan", "--pdf", "r.pdf", "SPM01"}).status, 0);
    EXPECT_EQ(pdf_info("r.pdf", "Creator"), "raporix " RAPORIX_VERSION);

    TempDir fonts;
    ASSERT_TRUE(offer_only_dejavu(fonts, "DejaVuSansMono.ttf"));
    setenv("FONTCONFIG_FILE", (fonts / "fonts.conf").c_str(), 1);
    const Outcome r = run_program({"ringkasan", "--pdf", "tiada.pdf", "SPM01"});
    unsetenv("FONTCONFIG_FILE");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "raporix ringkasan: Fon DejaVu Sans tiada (yang ada: DejaVu Sans Mono); pasang pakej "
                     "fonts-dejavu-core.\n");
    EXPECT_FALSE(std::filesystem::exists("tiada.pdf"));
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_NE(e.path().filename().string().rfind(".~", 0), 0u) << e.path();
}

// A command line that must be refused: status 1 when a set cannot be used, 2 when the command line
// itself is wrong, and then the usage is printed too.
struct Refusal {
    std::vector<std::string> args;
    int status;
    const char* message;  // a part of what standard error says
};

TEST_F(Ringkasan, RefusalsWithTheirExitStatus) {
    // SPM03: a candidate without attendance; SPM04: nothing transferred
    // yet; SPM05: its class table gone.
    SetSpec three = crafted("SPM03");
    three.results[2] = result("5B", "", 2, {});
    make_set(three);
    SetSpec four = crafted("SPM04");
    four.results.clear();
    make_set(four);
    make_set(crafted("SPM05"));
    std::filesystem::remove("K_SPM05.DBF");
    ASSERT_EQ(mkfifo("PAIP.DBF", 0666), 0);  // read, it would wait for ever
    // SPM06: an end mark as the flag of its result table's third record,
    // where the count stopped before (the full-screen program still ends
    // the records there: a commit cut short); SPM07: a damaged flag in
    // its class table.
    make_set(crafted("SPM06"));
    write_flag("SPM06.DBF", 3, '\x1A');
    make_set(crafted("SPM07"));
    write_flag("K_SPM07.DBF", 2, 'D');

    const std::vector<Refusal> cases{
        {{"ringkasan", "--tsv", "SPM01", "TIADA"}, 1, "Set fail TIADA tidak wujud"},
        {{"ringkasan", "--tsv", "SPM03"}, 1, "Set fail SPM03 belum lengkap: 1 calon belum diberi Kehadiran."},
        {{"ringkasan", "--tsv", "SPM04"}, 1, "Set fail SPM04 belum lengkap: jadual keputusannya tiada rekod."},
        {{"ringkasan", "--tsv", "SPM05"}, 1, "Fail K_SPM05.DBF tidak wujud ! Set fail ini tidak lengkap"},
        {{"ringkasan", "--tsv", "A:SPM01"}, 1, "Huruf pemacu seperti A: tiada makna di sini !"},
        {{"ringkasan", "--tsv", "PAIP"}, 1, "Fail PAIP.DBF tidak dapat dibuka: bukan fail biasa."},
        {{"ringkasan", "--tsv", "SPM06"}, 1,
         "Fail SPM06.DBF rosak: tanda hapus rekod 3 bukan kosong atau \"*\"."},
        {{"ringkasan", "--tsv", "SPM01", "SPM07"}, 1,
         "Fail K_SPM07.DBF rosak: tanda hapus rekod 2 bukan"},
        {{"eksport", "SPM06"}, 1, "Fail SPM06.DBF rosak: tanda hapus rekod 3"},
        {{"ringkasan", "--tsv", "--pdf", "x.pdf", "SPM01"}, 2, "--tsv dan --pdf tidak boleh digunakan bersama."},
        {{"ringkasan", "--semua", "SPM01"}, 2, "pilihan --semua tidak dikenali."},
        {{"ringkasan", "--pdf"}, 2, "--pdf perlu nama fail."},
        {{"ringkasan", "--tsv"}, 2, "tiada set fail diberi."},
        {{"eksport", "--tsv", "SPM01"}, 2, "pilihan --tsv tidak dikenali."},
        {{"eksport"}, 2, "tiada set fail diberi."},
    };
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(".")) files += e.is_regular_file();
    for (const Refusal& c : cases) {
        const Outcome r = run_program(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << c.message;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("Penggunaan: raporix "), std::string::npos);
        }
    }
    std::size_t after = 0;
    for (const auto& e : std::filesystem::directory_iterator(".")) after += e.is_regular_file();
    EXPECT_EQ(after, files);  // no PDF, no workbook, nothing else
}

struct OutputCase {
    std::vector<std::string> args;  // after "ringkasan"
    std::string message;            // all that standard error says, after "raporix ringkasan: "
};

TEST_F(Ringkasan, AnOutputThatMustNotBeReplacedIsRefusedAndNothingIsWritten) {
    std::filesystem::create_directories("nota");
    ASSERT_EQ(mkfifo("paip.pdf", 0666), 0);
    // A socket stands for a device here: a real device would be replaced,
    // as root, by a program that does not refuse it.
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un at{};
    at.sun_family = AF_UNIX;
    std::strcpy(at.sun_path, "soket.pdf");
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    close(sock);
    dbftest::write_file("nota.pdf", "bukan PDF\n");
    make_set(crafted("SPM07.DAT"));  // a result table named without .DBF
    std::filesystem::create_directories("RINGKASAN-SPM02.pdf");
    const std::string name_rule = " tidak ditulis: nama yang berakhir dengan .DBF atau .TMP ialah nama "
                                  "jadual atau fail indeks.";
    const std::string not_regular = " tidak ditulis: nama itu bukan fail biasa (peranti, FIFO atau soket).";
    const std::vector<OutputCase> cases{
        // The shell's pattern with the output's name forgotten: the first
        // school's result table would have become the PDF.
        {{"--kedudukan", "--pdf", "daerah/C/SPM01.DBF", "daerah/B/SPM02.DBF"},
         "Fail keluaran daerah/C/SPM01.DBF" + name_rule},
        {{"--pdf", "datamp.dbf", "SPM01"}, "Fail keluaran datamp.dbf" + name_rule},
        {{"--pdf", "Index.Tmp", "SPM01"}, "Fail keluaran Index.Tmp" + name_rule},
        {{"--pdf", "soket.pdf", "SPM01"}, "Fail keluaran soket.pdf" + not_regular},
        {{"--pdf", "paip.pdf", "SPM01"}, "Fail keluaran paip.pdf" + not_regular},
        {{"--pdf", "nota", "SPM01"}, "Fail keluaran nota tidak ditulis: nama itu ialah direktori."},
        {{"--pdf", "nota.pdf", "SPM01"}, "Fail keluaran nota.pdf tidak ditulis: fail yang sedia ada itu bukan PDF."},
        {{"--pdf", "SPM07.DAT", "SPM07.DAT"},
         "Fail keluaran SPM07.DAT tidak ditulis: fail itu salah satu jadual yang sedang dibaca."},
        {{"daerah/B/SPM02"}, "Fail keluaran RINGKASAN-SPM02.pdf tidak ditulis: nama itu ialah direktori."},
    };
    const auto before = snapshot();
    for (const OutputCase& c : cases) {
        std::vector<std::string> args{"ringkasan"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = run_program(args);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_EQ(r.err, "raporix ringkasan: " + c.message + "\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(snapshot(), before);

    // A symbolic link is replaced itself, never written through.
    std::filesystem::create_symlink("SPM01.DBF", "pautan.pdf");
    const std::string table = dbftest::read_file("SPM01.DBF");
    const Outcome r = run_program({"ringkasan", "--pdf", "pautan.pdf", "SPM01"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::is_symlink("pautan.pdf"));
    EXPECT_EQ(dbftest::read_file("pautan.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(dbftest::read_file("SPM01.DBF"), table);
}

// An A+-G set beside the 1A-9G one: every section worked out by hand,
// the digit as the grade value ("0" = A+ counts 0 in GPS and GPMP).
class TwoScales : public Ringkasan {
protected:
    void SetUp() override {
        Ringkasan::SetUp();
        std::filesystem::create_directories("BARU");
        make_set(crafted_aplus("BARU/SPM25"));
        write_settings("BARU", "SMK Baharu");
    }
};

TEST_F(TwoScales, EverySectionOfAnAplusSetByHand) {
    const Outcome r = run_program({"ringkasan", "--tsv", "BARU/SPM25", "SPM01"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "set\tsekolah\tdaftar\thadir\tgps\tlulus_semua\n"
                     "BARU/SPM25" + std::string(APLUS_SET_LINE) +
                         "SPM01\tSMK Contoh\t6\t5\t3.33\t40.00\n"
                         "\n"
                         "set\tkod_mp\tnama_mp\tambil\tgpmp\n" +
                         of_set("BARU/SPM25", APLUS_SUBJECTS) + of_set("SPM01", SUBJECTS_01) +
                         "\n"
                         "set\tkelas\tambil\tgps\n" +
                         of_set("BARU/SPM25", APLUS_CLASSES) + of_set("SPM01", CLASSES_01) + "\n" +
                         HEADLINE_HEAD + of_set("BARU/SPM25", APLUS_HEADLINE) + of_set("SPM01", HEADLINE_01));
}

TEST_F(TwoScales, PdfComparesOnlySetsOfOneScaleAndShowsTheHeadlineFigures) {
    const Outcome r = run_program({"ringkasan", "--pdf", "dua.pdf", "SPM01", "BARU/SPM25"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = command_output("pdftotext -layout dua.pdf -");
    const std::vector<std::string> wanted{
        // Beza is a dash between the scales: sets, subjects, classes.
        "SPM25 +SMK Baharu +8 +7 +2\\.57 +\u2013 +42\\.86 +\u2013",
        "1103 +Bahasa Melayu +5 +3\\.40 +\u2013",
        "5B +6 +2\\.00 +\u2013",
        "Skala gred set-set ini berbeza \\(1A-9G dan A\\+-G\\)",
        // Each set's distribution on its own grades.
        "Taburan gred setiap mata pelajaran: BARU/SPM25",
        "A\\+ +A +A- +B\\+ +B +C\\+ +C +D +E +G",
        // The headline figures, counts and per cent of the present.
        "Angka utama: BARU/SPM25 \\(skala A\\+-G\\)",
        "gred A \\(A\\+, A, A-\\) +2 +28\\.57",
        "gred A\\+ +1 +14\\.29",
        "sekurang-kurangnya C +3 +42\\.86",
        "Gagal \\(G\\) sekurang-kurangnya satu mata pelajaran +2 +28\\.57",
        "Layak sijil \\(lulus Bahasa Melayu dan Sejarah\\) +4 +57\\.14",
        "GPS peratus.* +71\\.43",
        "Angka utama: SPM01 \\(skala 1A-9G\\)",
        "gred A \\(1A, 2A\\) +1 +20\\.00",
    };
    for (const std::string& want : wanted)
        EXPECT_TRUE(std::regex_search(text, std::regex(want))) << want << "\n" << text;
    // Within one scale the difference is made.
    ASSERT_EQ(run_program({"ringkasan", "--pdf", "satu.pdf", "BARU/SPM25", "daerah/B/SPM02"}).status, 0);
    ASSERT_EQ(run_program({"ringkasan", "--pdf", "sama.pdf", "daerah/B/SPM02", "SPM01"}).status, 0);
    EXPECT_TRUE(std::regex_search(command_output("pdftotext -layout sama.pdf -"),
                                  std::regex("SPM01 +SMK Contoh +6 +5 +3\\.33 +\\+1\\.67")));
    EXPECT_EQ(command_output("pdftotext sama.pdf -").find("Skala gred set-set ini berbeza"), std::string::npos);
}

TEST_F(TwoScales, RankingSetsOfDifferentScalesIsAUsageError) {
    const auto before = snapshot();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"ringkasan", "--tsv", "--kedudukan", "SPM01", "BARU/SPM25"},
             {"ringkasan", "--kedudukan", "BARU/SPM25", "daerah/B/SPM02"},
             {"ringkasan", "--kedudukan", "--pdf", "daerah.pdf", "SPM01", "daerah/B/SPM02", "BARU/SPM25"}}) {
        const Outcome r = run_program(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(r.err.rfind("raporix ringkasan: --kedudukan tidak boleh digunakan bagi set yang skala "
                              "grednya berbeza (1A-9G dan A+-G)", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("Penggunaan: raporix ringkasan"), std::string::npos);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(snapshot(), before);
    // Sets of one scale are ranked, the A+-G ones too.
    const Outcome r = run_program({"ringkasan", "--tsv", "--kedudukan", "BARU/SPM25", "BARU/SPM25"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("\n\n")),
              "set\tsekolah\tdaftar\thadir\tgps\tlulus_semua\tkedudukan\n"
              "BARU/SPM25\tSMK Baharu\t8\t7\t2.57\t42.86\t1\n"
              "BARU/SPM25\tSMK Baharu\t8\t7\t2.57\t42.86\t1");
}

// A result table whose fields mark both schemes, or neither: no
// subcommand takes it, and nothing is written.
TEST_F(Ringkasan, AResultTableOfNoKnownSchemeIsRefusedByBoth) {
    struct Layout {
        const char* set;
        std::vector<FieldDef> fields;
    };
    std::vector<FieldDef> both = result_layout({"1103", "1449", "1511", "9999"}), neither = both;
    both.push_back({"BIL_APLUS", 'N', 2});
    std::erase_if(neither, [](const FieldDef& f) { return f.name == "Bil_A1"; });
    for (const Layout& l : {Layout{"SPM08", both}, Layout{"SPM09", neither}}) {
        SetSpec s = crafted(l.set);
        make_set(s);
        create(std::string(l.set) + ".DBF", l.fields, s.results);
    }
    const auto before = snapshot();
    for (const char* set : {"SPM08", "SPM09"})
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"ringkasan", "--tsv", set}, {"ringkasan", set}, {"eksport", set}, {"eksport", "--csv", set}}) {
            const Outcome r = run_program(args);
            EXPECT_EQ(r.status, 1) << set;
            EXPECT_EQ(r.err, "raporix " + args[0] + ": Set ini tidak dikenali: tiada medan BIL_A1 atau "
                                 "BIL_APLUS dalam " + set + ".DBF.\n");
            EXPECT_EQ(r.out, "");
        }
    EXPECT_EQ(snapshot(), before);
}

// A set whose editor session or processing run was cut short: its
// analysis tables disagree with its result table until the program
// opens it again, so neither subcommand takes it.
TEST_F(Ringkasan, ASetTheProgramDidNotFinishIsRefusedByBoth) {
    for (const char* suffix : {STALE_SUFFIX, JOURNAL_SUFFIX}) {
        SCOPED_TRACE(suffix);
        const std::string mark = std::string("SPM01.DBF") + suffix;
        dbftest::write_file(mark, "");
        const std::string why = unfinished_work("SPM01.DBF", "SPM01");
        ASSERT_NE(why.find("Bukalah set itu dalam RAPORIX dahulu."), std::string::npos) << why;
        struct Case {
            std::vector<std::string> args;
            std::string out;  // what the other set gives
        };
        for (const Case& c : std::vector<Case>{{{"ringkasan", "--tsv", "SPM01", "daerah/B/SPM02"}, ""},
                                               {{"ringkasan", "SPM01"}, ""},
                                               {{"eksport", "SPM01", "daerah/B/SPM02"}, "daerah/B/SPM02.xlsx\n"},
                                               {{"eksport", "--csv", "SPM01", "daerah/B/SPM02"},
                                                "daerah/B/SPM02-csv\n"}}) {
            const Outcome r = run_program(c.args);
            EXPECT_EQ(r.status, 1) << c.args[1];
            EXPECT_EQ(r.err, "raporix " + c.args[0] + ": " + why + "\n");
            EXPECT_EQ(r.out, c.out);
        }
        for (const char* output : {"RINGKASAN-SPM01.pdf", "SPM01.xlsx", "SPM01-csv"})
            EXPECT_FALSE(std::filesystem::exists(output)) << output;
        std::filesystem::remove(mark);
    }
    EXPECT_EQ(run_program({"ringkasan", "--tsv", "SPM01"}).status, 0);
}

// A process id that no process has: that of a child which has ended.
pid_t gone_process() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

// The temporary files that killed writers leave are removed before the
// next write into their directory; those of a writer still at work stay.
TEST_F(Ringkasan, TemporaryFilesOfGoneWritersAreRemovedThoseOfLiveOnesKept) {
    const std::string gone = std::to_string(gone_process()), live = std::to_string(getpid());
    std::filesystem::create_directories("SPM01-csv");
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> left;  // temporary files of a gone writer, which must go
    };
    const std::vector<Case> cases{
        {{"ringkasan", "SPM01"}, {".~RINGKASAN-SPM01.pdf." + gone}},
        {{"ringkasan", "--pdf", "daerah/d.pdf", "SPM01"}, {"daerah/.~d.pdf." + gone}},
        {{"eksport", "SPM01"}, {".~SPM01.xlsx." + gone}},
        {{"eksport", "--csv", "SPM01"}, {".~SPM01.xlsx." + gone, "SPM01-csv/.~SPM01.csv." + gone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<int> held;
        for (const char* dir : {".", "daerah", "SPM01-csv"}) {
            const int fd = open((std::string(dir) + "/.~KERJA.pdf." + live).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            ASSERT_GE(fd, 0);
            ASSERT_TRUE(fileio::lock_exclusive(fd));  // as NewFile holds what it writes
            held.push_back(fd);
        }
        for (const std::string& f : c.left) dbftest::write_file(f, "separuh");
        const Outcome r = run_program(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& f : c.left) EXPECT_FALSE(std::filesystem::exists(f)) << f;
        for (const char* dir : {".", "daerah", "SPM01-csv"})
            EXPECT_TRUE(std::filesystem::exists(std::string(dir) + "/.~KERJA.pdf." + live)) << dir;
        for (int fd : held) close(fd);
    }
}

// A set named as the systems the tables come from name it, in code page
// 437, is shown by its name in the PDF.
TEST_F(Ringkasan, ASetNamedInCodePage437IsNamedInThePdf) {
    make_set(crafted("K\x82S"));
    const Outcome r = run_program({"ringkasan", "--pdf", "k.pdf", "K\x82S"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(command_output("pdftotext k.pdf -").find("GPS setiap kelas: K\u00e9S"), std::string::npos);
}

// The school name as RAPORIX.CFG holds it: UTF-8 as written, the en dash
// too (only the printed reports lack it), in the table and the PDF; a
// file that also holds code page 437 bytes is code page 437 throughout.
TEST_F(Ringkasan, TheSchoolNameIsShownAsWritten) {
    dbftest::write_file("daerah/B/RAPORIX.CFG", "SEKOLAH = SMK P\xC3\xA9rak \xE2\x80\x93 Ipoh\n");
    dbftest::write_file("daerah/C/RAPORIX.CFG", "# \x82\nSEKOLAH = SMK P\xC3\xA9rak\n");
    const Outcome r = run_program({"ringkasan", "--tsv", "daerah/B/SPM02", "daerah/C/SPM01"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("daerah/B/SPM02\tSMK P\u00e9rak \u2013 Ipoh\t2\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("daerah/C/SPM01\tSMK P\u251c\u2310rak\t6\t"), std::string::npos) << r.out;

    const Outcome pdf = run_program({"ringkasan", "--pdf", "p.pdf", "daerah/B/SPM02"});
    ASSERT_EQ(pdf.status, 0) << pdf.err;
    EXPECT_NE(command_output("pdftotext -layout p.pdf -").find("SMK P\u00e9rak \u2013 Ipoh"), std::string::npos);
}

// A child process standing for the full-screen program: it runs the
// open-set dialog on the set and holds it until the pipe closes.
class FullScreenCopy {
public:
    explicit FullScreenCopy(const std::string& name) {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0) return;
        child_ = fork();
        if (child_ == 0) {
            close(ready[0]);
            close(hold[1]);
            HeadlessTerminal term;
            std::vector<int> keys(name.begin(), name.end());
            keys.push_back(K_ENTER);
            const auto set = run_keys(term, keys, [] { return BUKAOLDFAI(); });
            const char opened = set && set->files.open ? 'y' : 'n';
            if (write(ready[1], &opened, 1) != 1) _exit(2);
            char c;
            while (read(hold[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        close(hold[0]);
        hold_ = hold[1];
        char opened = 'n';
        if (child_ > 0 && read(ready[0], &opened, 1) == 1) holding_ = opened == 'y';
        close(ready[0]);
    }
    ~FullScreenCopy() {
        if (hold_ >= 0) close(hold_);
        if (child_ > 0) waitpid(child_, nullptr, 0);
    }
    bool holding() const { return holding_; }

private:
    pid_t child_ = -1;
    int hold_ = -1;
    bool holding_ = false;
};

TEST_F(Ringkasan, ASetOpenInTheFullScreenProgramIsRefusedInItsWords) {
    ASSERT_TRUE(write_subject_master());
    FullScreenCopy program("SPM01");
    // Without a set really held, the refusals below would be tested against nothing.
    ASSERT_TRUE(program.holding());
    // Both commands, each in two output forms, must give the same sentence; only the command's
    // name in front differs.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"ringkasan", "--tsv", "SPM01"}, {"ringkasan", "SPM01"}, {"eksport", "SPM01"}, {"eksport", "--csv", "SPM01"}}) {
        const Outcome r = run_program(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "raporix " + args[0] +
                             ": Set fail SPM01 sedang dibuka oleh program lain dan tidak dapat digunakan sekarang.\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists("RINGKASAN-SPM01.pdf"));
    EXPECT_FALSE(std::filesystem::exists("SPM01.xlsx"));
    EXPECT_FALSE(std::filesystem::exists("SPM01-csv"));
    // Another set of the same directory is free.
    EXPECT_EQ(run_program({"ringkasan", "--tsv", "daerah/B/SPM02"}).status, 0);
}

TEST_F(Ringkasan, WhileASetIsReadTheFullScreenProgramCannotOpenIt) {
    ASSERT_TRUE(write_subject_master());
    SetOnDisk set;
    std::string err;
    ASSERT_TRUE(find_set("SPM01", &set, &err)) << err;
    // Held by the test process until the end of the test, so it covers both the dialog in the
    // child and the second reader.
    SetReadLock lock;
    ASSERT_TRUE(lock.take(set, &err)) << err;
    {
        // The inner block ends the child and reaps it before the second reader starts.
        FullScreenCopy program("SPM01");
        EXPECT_FALSE(program.holding());
    }
    // A second reader is welcome beside the first.
    EXPECT_EQ(run_program({"ringkasan", "--tsv", "SPM01"}).status, 0);
}

}  // namespace
