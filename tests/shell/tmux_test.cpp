// Drives the real program in tmux at exactly 80 x 25, as a user would.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    return out;
}

std::u32string decode(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = len == 1 ? c : c & (0x3F >> (len - 1));
        for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
        out += cp;
        i += len;
    }
    return out;
}

struct Tmux {
    fs::path dir;
    std::string sock;
    std::string tmux;

    Tmux() {
        dir = fs::temp_directory_path() / ("raporix-tmux-" + std::to_string(getpid()));
        fs::create_directories(dir);
        sock = (dir / "sock").string();
        std::ofstream(dir / "tmux.conf") << "set -g escape-time 10\n";
        tmux = "tmux -S '" + sock + "' -f '" + (dir / "tmux.conf").string() + "' ";
    }
    ~Tmux() {
        run(tmux + "kill-session -t raporix 2>/dev/null");
        run(tmux + "kill-server 2>/dev/null");
        fs::remove_all(dir);
    }
    std::vector<std::u32string> rows() {
        std::vector<std::u32string> lines;
        std::istringstream in(run(tmux + "capture-pane -p -t raporix"));
        for (std::string line; std::getline(in, line);) lines.push_back(decode(line));
        lines.resize(25);
        return lines;
    }
    // The text at a row and column, or empty when the row is shorter.
    std::u32string at(int row, int col, std::size_t len) {
        auto r = rows()[row];
        r.resize(col + len, U' ');
        return r.substr(col, len);
    }
    // Starts the program in a session of exactly 80 x 25 under TERM.
    void start(const std::string& term) {
        const std::string cmd = "cd '" + dir.string() + "' && TERM=" + term + " '" RAPORIX_BINARY
                                "'; echo $? > '" + status_file() + "'";
        ASSERT_EQ(std::system((tmux + "new-session -d -s raporix -x 80 -y 25 \"" + cmd + "\"").c_str()), 0);
    }
    std::string status_file() const { return (dir / "status").string(); }
    void keys(const std::string& k) { run(tmux + "send-keys -t raporix " + k); }
    // The program's exit status, or "" when it is still running after the wait.
    std::string exit_status(int tries = 200) {
        std::string code;
        for (int i = 0; i < tries && code.empty(); ++i) {
            std::ifstream in(status_file());
            std::getline(in, code);
            if (code.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return code;
    }
    bool wait_for(int row, int col, const std::u32string& text) {
        for (int i = 0; i < 200; ++i) {
            if (at(row, col, text.size()) == text) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
};

}  // namespace

TEST(RealTerminal, BannerStartMenuAndEscEndTheProgram) {
    if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "tmux missing";
    Tmux t;
    t.start("tmux-256color");
    ASSERT_TRUE(t.wait_for(7, 22, U"        RAPORIX VERSI 2001        "));
    EXPECT_EQ(t.at(9, 22, 34), U"\u2551     Penganalisa Keputusan      \u2551");
    EXPECT_EQ(t.at(5, 17, 1), U"\u2588");

    t.keys("x");
    ASSERT_TRUE(t.wait_for(9, 32, U" 1. Fail Baru "));
    EXPECT_EQ(t.at(13, 32, 14), U" 3. Tamat     ");

    t.keys("Escape");
    EXPECT_EQ(t.exit_status(), "0");
}

// The movement keys arrive as the same keys whatever the terminal type.
TEST(RealTerminal, MenuKeysUnderEachTerminalType) {
    if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "tmux missing";
    for (const char* term : {"xterm-256color", "tmux-256color", "screen-256color"}) {
        SCOPED_TRACE(term);
        Tmux t;
        t.start(term);
        ASSERT_TRUE(t.wait_for(7, 22, U"        RAPORIX VERSI 2001        "));
        t.keys("x");
        ASSERT_TRUE(t.wait_for(9, 32, U" 1. Fail Baru "));
        // End then Home leaves entry 1: Enter opens the new-set dialog, not the end.
        t.keys("End");
        t.keys("Home");
        t.keys("Enter");
        ASSERT_TRUE(t.wait_for(12, 10, U"Nama Fail Baru : "));
        t.keys("Escape");  // back from the dialog to the start menu
        ASSERT_TRUE(t.wait_for(9, 32, U" 1. Fail Baru "));
        // Down twice reaches "3. Tamat".
        t.keys("Down");
        t.keys("Down");
        t.keys("Enter");
        EXPECT_EQ(t.exit_status(), "0");
    }
}
