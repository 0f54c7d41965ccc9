// The file layer's power-cut mode: at the cut, what is not durable goes
// (writes not synced, names whose directory was not synced), and what is
// durable stays; the table store's committed records among it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/store/store.h"
#include "support/dbf_tools.h"

namespace {

using dbftest::read_file;
using dbftest::write_file;

// The power-cut mode is state of the whole process, so no test may leave it on for the next.
// cut_after turns it on and off around the changes, and the teardown turns it off once more.
class PowerCut : public dbftest::InTempDir {
protected:
    void TearDown() override {
        fileio::set_power_cut_mode(false);
        InTempDir::TearDown();
    }
    // Runs the changes in power-cut mode, then cuts the power.
    static void cut_after(const std::function<void()>& changes) {
        // Turned on after the test has set up its files and before the first change: what the
        // files hold at this point counts as durable, and a cut goes back to it unless a sync
        // moves it on.
        fileio::set_power_cut_mode(true);
        changes();
        fileio::power_cut();
        // The checks, and the next case's set-up, run in the ordinary mode.
        fileio::set_power_cut_mode(false);
    }
    static int open_rw(const char* path) { return open(path, O_RDWR | O_CLOEXEC); }
};

// An empty string and nullptr are different expectations: "" wants a file that is there with no
// bytes in it, nullptr wants no file.
struct Case {
    const char* what;
    std::function<void()> changes;
    const char* a_txt;  // what A.TXT holds after the cut; nullptr: no such file
    const char* b_txt;
};

TEST_F(PowerCut, KeepsWhatIsDurableAndDropsTheRest) {
    const Case cases[] = {
        {"a write not synced",
         [] {
             const int fd = open_rw("A.TXT");
             // This alone turns "lama" into "lXYZ", and the next write stretches the four-byte
             // file to 14 bytes, so the cut has to undo both contents and length.
             fileio::write_at(fd, "A.TXT", "XYZ", 3, 1, nullptr);
             fileio::write_at(fd, "A.TXT", "tambah", 6, 8, nullptr);  // past the end
             close(fd);
         },
         "lama", "bee"},
        {"a write synced",
         [] {
             const int fd = open_rw("A.TXT");
             // Five bytes over four: the sync has to make the new length durable as well as the
             // bytes.
             fileio::write_at(fd, "A.TXT", "baru!", 5, 0, nullptr);
             fileio::sync_data(fd, "A.TXT", nullptr);
             fileio::write_at(fd, "A.TXT", "?", 1, 0, nullptr);  // after the sync: goes
             close(fd);
         },
         "baru!", "bee"},
        {"a truncation not synced",
         [] {
             const int fd = open_rw("A.TXT");
             fileio::truncate(fd, "A.TXT", 1, nullptr);
             close(fd);
         },
         "lama", "bee"},
        {"a new file whose directory was not synced",
         [] {
             const int fd = fileio::create_new("C.TXT", nullptr);
             fileio::write_at(fd, "C.TXT", "c", 1, 0, nullptr);
             // This makes the bytes durable but not the directory entry that names them, so the
             // file goes as a whole.
             fileio::sync(fd, "C.TXT", nullptr);
             close(fd);
         },
         "lama", "bee"},
        {"a rename and a remove, each with its directory synced",
         [] {
             // B.TXT now holds A's bytes under a durable name. If the remove below did not sync
             // the directory too, B.TXT would be back after the cut.
             fileio::rename_over("A.TXT", "B.TXT", nullptr);
             fileio::remove_file("B.TXT", nullptr);
         },
         nullptr, nullptr},
        {"a file put in place whole without a sync",
         [] { fileio::replace_whole("A.TXT", "ganti", nullptr, nullptr, false); }, "lama", "bee"},
        {"the same, then its directory synced by another one put in place with syncs",
         [] {
             fileio::replace_whole("A.TXT", "ganti", nullptr, nullptr, false);
             fileio::replace_whole("B.TXT", "kekal", nullptr, nullptr, true);
         },
         "", "kekal"},  // the new name is on disk, the bytes written to it are not
        {"a file discarded",
         [] { fileio::discard_file("A.TXT"); },
         "lama", "bee"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("C.TXT");
        write_file("A.TXT", "lama");
        write_file("B.TXT", "bee");
        cut_after(c.changes);
        EXPECT_EQ(std::filesystem::exists("A.TXT"), c.a_txt != nullptr);
        if (c.a_txt) {
            EXPECT_EQ(read_file("A.TXT"), c.a_txt);
        }
        EXPECT_EQ(std::filesystem::exists("B.TXT"), c.b_txt != nullptr);
        if (c.b_txt) {
            EXPECT_EQ(read_file("B.TXT"), c.b_txt);
        }
        EXPECT_FALSE(std::filesystem::exists("C.TXT"));
        for (const auto& e : std::filesystem::directory_iterator("."))
            EXPECT_NE(e.path().filename().string().rfind(".~", 0), 0u) << e.path();  // no file aside
    }
}

TEST_F(PowerCut, AMadeDirectoryStaysAndAFileNotSyncedInItGoes) {
    // make_directory sees to the durability of its own entry, while create_new leaves its new name
    // to a later sync of the directory.
    cut_after([] {
        fileio::make_directory("CETAKAN", nullptr);
        const int fd = fileio::create_new("CETAKAN/x.prn", nullptr);
        close(fd);
    });
    EXPECT_TRUE(std::filesystem::is_directory("CETAKAN"));
    EXPECT_FALSE(std::filesystem::exists("CETAKAN/x.prn"));
}

TEST_F(PowerCut, CommittedRecordsSurviveAndTheRestGo) {
    ASSERT_TRUE(db_create("T", {{"NAMA", 'C', 6}}));
    ASSERT_TRUE(db_use("T", "T"));
    for (const char* name : {"SATU", "DUA"}) {
        ASSERT_TRUE(db_append_blank());
        ASSERT_TRUE(db_put("NAMA", name));
    }
    ASSERT_TRUE(db_commit());
    const std::string committed = read_file("T.DBF");
    // Closed before the fork, because the child opens the table itself and a table in use is
    // refused.
    db_close_all();
    // In a child: a record appended and one changed, written but not yet
    // synced when the power goes.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        fileio::set_power_cut_mode(true);
        if (!db_use("T", "T")) _exit(1);
        db_append_blank();
        db_put("NAMA", "TIGA");
        db_go_top();
        db_put("NAMA", "ESA");
        // The hook runs before the operation it is told of, so at the first sync the commit's
        // writes are made but not durable. _exit ends the child at once, without running the exit
        // handlers it inherited from the test program.
        fileio::set_fault_hook([](fileio::Op op, const std::string&) {
            if (op == fileio::Op::Sync) fileio::power_cut(), _exit(0);
            return 0;
        });
        db_commit();
        _exit(2);  // the commit never synced
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    db_close_all();
    EXPECT_EQ(read_file("T.DBF"), committed);
    ASSERT_TRUE(db_use("T", "T"));
    // The appended "TIGA" would make three, and a surviving change would read "ESA" in the first
    // record.
    EXPECT_EQ(db_reccount(), 2);
    EXPECT_EQ(db_get("NAMA"), "SATU  ");
}

}  // namespace
