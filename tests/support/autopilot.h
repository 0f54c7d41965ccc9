// A secretary at the keyboard, for the demo working directory, tests and
// benchmarks: a headless terminal that answers each screen of the
// program as a person keying a season would. It reads only what the
// screen shows (texts, the cursor, the colours of an alert box) and
// types keys, so the whole program runs exactly as it does for a user.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fileset/fields.h"
#include "platform/term/term_headless.h"

struct AutopilotPlan {
    enum class Start { NewSet, OpenSet } start = Start::NewSet;
    std::string set_name = "DEMO01";
    // The answer to the new-set dialog's scheme box.
    GradeScheme scheme = GradeScheme::A1_G9;
    std::vector<std::string> centre_dirs;  // each ends with "/"
    std::uint64_t seed = 1;
    int absent_per_mille = 20;  // candidates marked "X"
    // Stop the entry pass (Esc, then "  Ya  ") after this many saves;
    // negative: key every candidate.
    int stop_after = -1;
    // "FAIL INI SUDAH WUJUD !" answered "2. HAPUS FAIL LAMA" (else the first button).
    bool replace_old = false;
    // At the main menu, before leaving it: "3. Edit Data" with Del on the
    // first record and Esc (the editor's pack), then "4. Proses Semula".
    bool edit_and_reprocess = false;
    // The keys typed in the editor instead of Del, before its Esc.
    std::vector<int> editor_keys;
    // A bound on the keys typed, so that a screen answered wrongly ends
    // the run instead of going round for ever.
    long max_keys = 2000000;
};

class Autopilot : public HeadlessTerminal {
public:
    explicit Autopilot(AutopilotPlan plan);
    std::optional<int> read_key(int timeout_ms) override;

    int saved() const { return saved_; }
    bool reached_main_menu() const { return main_menu_seen_; }
    // The whole screen each time an alert box was answered.
    const std::vector<std::string>& alerts() const { return alerts_; }

private:
    void decide();
    void type(const std::string& text);
    char grade();

    AutopilotPlan plan_;
    std::mt19937_64 rng_;
    int saved_ = 0;
    long decisions_ = 0;
    int centre_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool main_menu_seen_ = false;
    bool absent_ = false;
    int menu_visits_ = 0;
    bool edited_ = false;
    std::vector<std::string> alerts_;
};
