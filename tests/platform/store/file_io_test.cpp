// The file layer's care for what stands under a name: a replaced file
// keeps the permissions and group of the one it replaces, a scratch file
// replaces a link planted under its name instead of writing through it,
// the temporary files of writers that are gone are swept away while
// those of live writers stay, and the fault hook fails opens and reads
// when it is installed for them.
#include "platform/store/file_io.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fileset/datamp.h"
#include "platform/store/table.h"
#include "support/dbf_tools.h"

using namespace dbftest;
namespace fs = std::filesystem;

namespace {

class FileLayer : public InTempDir {};

const std::vector<FieldDef> kFields{{"NAMA", 'C', 8}, {"NO", 'N', 3}};

struct stat stat_of(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A group other than the process's own, where one can be set (as root).
gid_t other_group() {
    if (geteuid() != 0) return getegid();
    const group* g = getgrnam("nogroup");
    return g ? g->gr_gid : getegid();
}

// A process id that no process has: one of a child that has ended.
pid_t gone_pid() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    waitpid(pid, nullptr, 0);
    return pid;
}

}  // namespace

TEST_F(FileLayer, AReplacedFileKeepsThePermissionsAndGroupOfTheOneItReplaces) {
    struct Case {
        const char* name;
        std::function<bool(std::string* err)> replace;
    };
    const Case cases[] = {
        {"replace_whole", [](std::string* err) { return fileio::replace_whole("T.DBF", "baru", nullptr, err); }},
        {"a table made again",
         [](std::string* err) { return db_create_filled("T.DBF", kFields, {{"BARU", "1"}}, err); }},
        {"a pack",
         [](std::string* err) {
             if (!db_use("T.DBF", "T", err)) return false;
             db_go_top();
             db_delete();
             const bool ok = db_pack(err);
             db_close("T");
             return ok;
         }},
    };
    for (const Case& c : cases)
        for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0664)}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(mode));
            ASSERT_TRUE(db_create_filled("T.DBF", kFields, {{"A", "1"}, {"B", "2"}}));
            ASSERT_EQ(chown("T.DBF", static_cast<uid_t>(-1), other_group()), 0);
            ASSERT_EQ(chmod("T.DBF", mode), 0);
            const ino_t before = stat_of("T.DBF").st_ino;
            std::string err;
            ASSERT_TRUE(c.replace(&err)) << err;
            const struct stat after = stat_of("T.DBF");
            EXPECT_NE(after.st_ino, before);  // a new file in its place
            EXPECT_EQ(after.st_mode & 07777, mode);
            EXPECT_EQ(after.st_gid, other_group());
        }
}

// Index files and the subject master are the program's own scratch and
// supplied files in its working directory: a link planted under one of
// their names, to nothing or to a file, is replaced itself.
TEST_F(FileLayer, AScratchFileReplacesALinkPlantedUnderItsName) {
    fs::create_directory("lain");
    write_file("lain/MANGSA", "jangan diubah");
    ASSERT_TRUE(db_create_filled("T.DBF", kFields, {{"B", "2"}, {"A", "1"}}));
    struct Case {
        const char* name;
        std::string target;  // what the link points to
        std::function<bool(std::string* err)> write;
    };
    const Case cases[] = {
        {"DATAMP.DBF", "lain/BARU.DBF", [](std::string* err) { return write_subject_master(err); }},
        {"Index.TMP", "lain/INDEKS", [](std::string* err) {
             const bool ok = db_use("T.DBF", "T", err) &&
                             db_index_on_fields({db_field_pos("NAMA")}, "NAMA", "Index.TMP", err);
             db_close("T");
             return ok;
         }},
        {"MP99.TMP", "lain/MANGSA", [](std::string* err) {
             const bool ok = db_use("T.DBF", "T", err) &&
                             db_index_on_fields({db_field_pos("NAMA")}, "NAMA", "MP99.TMP", err);
             db_close("T");
             return ok;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_symlink(fs::absolute(c.target), c.name);
        std::string err;
        ASSERT_TRUE(c.write(&err)) << err;
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.name))) << "still a link";
        EXPECT_FALSE(fs::exists("lain/BARU.DBF"));
        EXPECT_FALSE(fs::exists("lain/INDEKS"));
        EXPECT_EQ(read_file("lain/MANGSA"), "jangan diubah");
    }
}

TEST_F(FileLayer, TemporaryFilesOfWritersThatAreGoneAreSweptAway) {
    const std::string dead = std::to_string(gone_pid());
    const std::string self = std::to_string(getpid());
    const std::string parent = std::to_string(getppid());  // a live process
    struct Entry {
        std::string name;
        bool stays;
    };
    const Entry entries[] = {
        {".~SPM26.DBF." + dead + ".3", false},  // a whole-file replace's
        {".~SPM26.xlsx." + dead, false},         // an export's
        {".~RINGKASAN-SPM26.pdf." + self, false},  // this process's, not held: a leftover
        {".~SPM25.xlsx." + self, true},          // this process's, held while written
        {".~SPM24.xlsx." + parent, true},        // a live process's
        {".~nama-sahaja", true},                 // no process id: not one of these
        {".~20270102-101010-LAPORAN." + dead + ".prn", true},  // a print job's: the printer's own
        {"SPM26.DBF." + dead, true},             // not a temporary name
    };
    int held = -1;
    for (const Entry& e : entries) {
        write_file(e.name, "x");
        if (e.name == ".~SPM25.xlsx." + self) {
            held = open(e.name.c_str(), O_RDONLY);
            ASSERT_TRUE(fileio::lock_exclusive(held));
        }
    }
    fs::create_directory(".~SPM23.DBF." + dead);  // a directory: never removed
    fileio::remove_left_behind(".");
    for (const Entry& e : entries) EXPECT_EQ(fs::exists(e.name), e.stays) << e.name;
    EXPECT_TRUE(fs::is_directory(".~SPM23.DBF." + dead));
    close(held);
}

// Opens and reads are asked of a hook installed for them, with the file
// found: the open fails with the hook's errno (the file closed again, no
// descriptor left) and so does the read. A hook installed for changes only
// is never asked about them.
TEST_F(FileLayer, AHookForOpensAndReadsFailsThemAndOneForChangesIsNotAsked) {
    write_file("TABEL.DBF", "0123456789");
    const int probe = open("/dev/null", O_RDONLY);  // the next free descriptor
    close(probe);
    std::vector<fileio::Op> asked;
    auto hook = [&](fileio::Op op, const std::string& path) {
        asked.push_back(op);
        return (op == fileio::Op::Open || op == fileio::Op::Read) && path == "TABEL.DBF" ? EIO : 0;
    };
    fileio::set_fault_hook(hook);
    std::string found;
    int fd = fileio::open_typed("tabel.dbf", O_RDONLY, &found);
    ASSERT_GE(fd, 0);
    char buf[4];
    EXPECT_EQ(fileio::read_at(fd, found, buf, sizeof buf, 2), 4);
    EXPECT_EQ(std::string(buf, 4), "2345");
    close(fd);
    EXPECT_TRUE(asked.empty());

    fileio::set_fault_hook(hook, fileio::Asked::ChangesOpensReads);
    errno = 0;
    EXPECT_EQ(fileio::open_typed("tabel.dbf", O_RDONLY, &found), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(found, "TABEL.DBF");
    EXPECT_EQ(fileio::open_existing("TABEL.DBF", O_RDONLY), -1);
    fd = open("TABEL.DBF", O_RDONLY);
    EXPECT_EQ(fd, probe);  // the failed opens left nothing open
    errno = 0;
    EXPECT_EQ(fileio::read_at(fd, "TABEL.DBF", buf, sizeof buf, 0), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(fileio::read_at(fd, "LAIN.DBF", buf, sizeof buf, 8), 2);  // another file reads on
    close(fd);
    fileio::set_fault_hook({});
    EXPECT_EQ(asked, (std::vector<fileio::Op>{fileio::Op::Open, fileio::Op::Open, fileio::Op::Read,
                                              fileio::Op::Read}));
}
