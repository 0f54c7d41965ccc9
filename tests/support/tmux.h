// Drives the real program in tmux at exactly 80 x 25, as a user would:
// keys sent with send-keys, the screen read back with capture-pane.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/landmarks.h"
#include "support/temp_dir.h"

namespace tmuxtest {

namespace fs = std::filesystem;

inline bool available() { return std::system("command -v tmux >/dev/null") == 0; }

inline std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
    return out;
}

inline std::u32string decode(const std::string& s) {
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

// One tmux server of its own (socket and settings in a private
// directory) with the program in session "raporix". The program runs in
// `work_dir`, or in the private directory when none is given.
struct Tmux {
    TempDir own{"raporix-tmux"};
    fs::path dir = own.path;  // private: socket, settings, exit status
    fs::path work;            // where the program runs
    std::string tmux;

    explicit Tmux(const fs::path& work_dir = {}) {
        work = work_dir.empty() ? dir : work_dir;
        std::ofstream(dir / "tmux.conf") << "set -g escape-time 10\n";
        tmux = "tmux -S '" + (dir / "sock").string() + "' -f '" + (dir / "tmux.conf").string() + "' ";
    }
    ~Tmux() { run(tmux + "kill-server 2>/dev/null"); }
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Starts the program in a session of exactly 80 x 25 under TERM. Its
    // exit status goes to status_file(); with `exec` the program is the
    // pane's own process instead (see pid()) and leaves no status. `args`
    // follow the program's name as they are (quoted by the caller).
    void start(const std::string& term = "tmux-256color", bool exec = false,
               const std::string& args = "") {
        std::error_code ignored;
        fs::remove(status_file(), ignored);
        const std::string program = "TERM=" + term + " " + (exec ? "exec " : "") +
                                    "'" RAPORIX_BINARY "'" + (args.empty() ? "" : " " + args);
        const std::string cmd = "cd '" + work.string() + "' && " + program +
                                // (\$: the status of the program, not of the shell that starts tmux)
                                (exec ? std::string() : "; echo \\$? > '" + status_file() + "'");
        ASSERT_EQ(std::system((tmux + "new-session -d -s raporix -x 80 -y 25 \"" + cmd + "\"").c_str()), 0);
    }
    // Keeps the pane when its program has ended, so that what the program
    // left the terminal in can be read (call before start).
    void keep_dead_pane() { std::ofstream(dir / "tmux.conf", std::ios::app) << "set -g remain-on-exit on\n"; }
    // A format of the pane (see tmux's FORMATS): "#{alternate_on}",
    // "#{pane_dead_status}", ...
    std::string pane(const std::string& format) {
        std::string v = run(tmux + "display-message -p -t raporix '" + format + "'");
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
        return v;
    }
    // Waits until the pane's program has ended (see keep_dead_pane).
    bool wait_dead() {
        for (int i = 0; i < 200; ++i) {
            if (pane("#{pane_dead}") == "1") return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // The process of the pane: the program itself when started with exec.
    pid_t pid() { return static_cast<pid_t>(std::atol(run(tmux + "display-message -p -t raporix '#{pane_pid}'").c_str())); }

    std::vector<std::u32string> rows() {
        std::vector<std::u32string> lines;
        std::istringstream in(run(tmux + "capture-pane -p -t raporix 2>/dev/null"));
        for (std::string line; std::getline(in, line);) lines.push_back(decode(line));
        lines.resize(25);
        return lines;
    }
    // The text at a row and column, blank past the end of the row.
    std::u32string at(int row, int col, std::size_t len) {
        auto r = rows()[row];
        r.resize(col + len, U' ');
        return r.substr(col, len);
    }
    // A row as tmux gives it (UTF-8), for finding texts in it.
    std::string row(int r) {
        std::istringstream in(run(tmux + "capture-pane -p -t raporix 2>/dev/null"));
        std::string line;
        for (int i = 0; i <= r && std::getline(in, line); ++i) {
        }
        return line;
    }
    std::string status_file() const { return (dir / "status").string(); }
    void keys(const std::string& k, int times = 1) {
        for (int i = 0; i < times; ++i) run(tmux + "send-keys -t raporix " + k);
    }
    // Typed literally.
    void text(const std::string& t) { run(tmux + "send-keys -t raporix -l '" + t + "'"); }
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
    // Waits until the screen shows the landmark at its place; a failure
    // says what its row shows.
    bool wait_for(const Landmark& l) {
        if (wait_for(l.row, l.col, std::u32string(l.text.begin(), l.text.end()))) return true;
        ADD_FAILURE() << "row " << l.row << " never showed \"" << l.text << "\" at column " << l.col
                      << "; it shows \"" << row(l.row) << "\"";
        return false;
    }
    // From the banner into a set dialog of the start menu ("1" new set,
    // "2" an existing one), the set's name typed into its name field.
    bool into_set_dialog(char entry, const std::string& name) {
        const bool new_set = entry == '1';
        if (!wait_for(landmark::BANNER)) return false;
        keys("x");
        if (!wait_for(new_set ? landmark::NEW_SET : landmark::OPEN_SET)) return false;
        keys(std::string(1, entry));
        if (!wait_for(new_set ? landmark::NEW_NAME : landmark::OLD_NAME)) return false;
        text(name);
        keys("Enter");
        return true;
    }
    // Answers the new-set dialog's scheme box: A+ to G, or 1A to 9G.
    bool choose_scheme(bool aplus) {
        if (!wait_for(12, "Skema gred bagi set ini ?")) return false;
        if (!aplus) keys("Right");
        keys("Enter");
        return true;
    }
    // From the banner through the new-set dialog: the name, the scheme and
    // each centre's directory, up to the entry of the first candidate.
    bool new_set(const std::string& name, bool aplus, const std::vector<std::string>& centres) {
        if (!into_set_dialog('1', name) || !choose_scheme(aplus) || !wait_for(landmark::CENTRES))
            return false;
        text(std::to_string(centres.size()));
        for (const std::string& centre : centres) {
            if (!wait_for(landmark::CENTRE_DIR)) return false;
            text(centre);
            keys("Enter");
        }
        return true;
    }
    // The candidate the entry form shows, as centre + "|" + number; "" when
    // no form is shown.
    std::string form_candidate() {
        const std::string r = row(5);
        const auto centre = r.find("No. Pusat : "), number = r.find("Angka Giliran : ");
        if (centre == std::string::npos || number == std::string::npos) return {};
        auto word = [&](std::size_t at) { return r.substr(at, r.find(' ', at) - at); };
        return word(centre + 12) + "|" + word(number + 16);
    }
    // The subjects on the form: the rows from 10 on with a code and name.
    int subjects_on_form() {
        int n = 0;
        while (n < 12 && at(10 + n, 15, 37).find_first_not_of(U' ') != std::u32string::npos) ++n;
        return n;
    }
    // Waits until the row holds the text anywhere; a failure says what it shows.
    bool wait_for(int r, const std::string& text) {
        for (int i = 0; i < 200; ++i) {
            if (row(r).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "row " << r << " never showed \"" << text << "\"; it shows \"" << row(r) << "\"";
        return false;
    }
    // Waits until some row from `top` to `bottom` holds the text.
    bool wait_for_in(int top, int bottom, const std::string& text) {
        for (int i = 0; i < 200; ++i) {
            for (int r = top; r <= bottom; ++r)
                if (row(r).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "rows " << top << " to " << bottom << " never showed \"" << text << "\"";
        return false;
    }
};

}  // namespace tmuxtest
