#include "support/autopilot.h"

#include "platform/term/keys.h"
#include "platform/term/screen.h"

namespace {

std::string text_at(int row, int col, std::size_t len) {
    std::string s;
    for (std::size_t i = 0; i < len && col + static_cast<int>(i) < SCREEN_COLS; ++i)
        s += static_cast<char>(screen().cells[row][col + i].ch);
    return s;
}

bool shows(int row, int col, const std::string& text) { return text_at(row, col, text.size()) == text; }

// An alert box: its double frame in bright white on red.
bool alert_on_screen() {
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            const Cell& cell = screen().cells[r][c];
            if (cell.ch == 201 && cell.attr == make_attr(15, 4)) return true;
        }
    return false;
}

}  // namespace

Autopilot::Autopilot(AutopilotPlan plan) : plan_(std::move(plan)), rng_(plan_.seed) {}

std::optional<int> Autopilot::read_key(int timeout_ms) {
    if (script_empty() && timeout_ms != 0 && ++decisions_ <= plan_.max_keys) decide();
    return HeadlessTerminal::read_key(timeout_ms);
}

void Autopilot::type(const std::string& text) { add_text(text); }

char Autopilot::grade() {
    if (absent_) return 'T';
    // A plausible spread: most candidates pass most subjects.
    static const char GRADES[] = "11222333444455556666777888999T";
    std::uniform_int_distribution<std::size_t> pick(0, sizeof GRADES - 2);
    return GRADES[pick(rng_)];
}

void Autopilot::decide() {
    const Screen& s = screen();
    const int row = s.row, col = s.col;
    // Fields first: a dialog leaves the menu it came from in sight.
    if (alert_on_screen()) {
        alerts_.push_back(screen_text());
        if (plan_.replace_old && alerts_.back().find("FAIL INI SUDAH WUJUD !") != std::string::npos)
            add_key(K_RIGHT);
        add_key(K_ENTER);  // every other alert of a season is answered with its first button
        return;
    }
    if (shows(7, 22, "        RAPORIX VERSI 2001        ")) {
        add_key(' ');
        return;
    }
    if (row == 12 && col >= 28 && (shows(12, 10, "Nama Fail Baru : ") || shows(12, 10, "Nama Fail      : "))) {
        type(plan_.set_name);
        add_key(K_ENTER);
        return;
    }
    if (row == 14 && col == 28 && shows(14, 10, "Bilangan Pusat : ")) {
        type(std::to_string(plan_.centre_dirs.size()));
        return;
    }
    if (row == 18 && shows(16, 10, "Direktori Fail Pendaftaran SPM Pusat ke- ")) {
        const std::size_t k = static_cast<std::size_t>(centre_++) % std::max<std::size_t>(plan_.centre_dirs.size(), 1);
        type(plan_.centre_dirs.empty() ? "./" : plan_.centre_dirs[k]);
        add_key(K_ENTER);
        return;
    }
    if (row == 8 && col == 26 && shows(8, 15, "Kehadiran:")) {
        if (plan_.stop_after >= 0 && saved_ >= plan_.stop_after) {
            add_key(K_ESC);  // then the stop question, answered "  Ya  " by the alert rule
            finished_ = true;
            return;
        }
        std::uniform_int_distribution<int> mille(0, 999);
        absent_ = mille(rng_) < plan_.absent_per_mille;
        add_key(absent_ ? 'X' : 'H');
        return;
    }
    if (col == 53 && row >= 10 && row <= 21) {
        add_key(grade());
        return;
    }
    if (row == 24 && shows(24, 15, "Hendak edit data")) {
        ++saved_;
        add_key('T');
        return;
    }
    if (shows(9, 31, "  1. Analisis Data  ")) {
        main_menu_seen_ = true;
        finished_ = true;
        const int visit = menu_visits_++;
        add_key(plan_.edit_and_reprocess && visit < 2 ? "34"[visit] : K_ESC);
        return;
    }
    if (shows(2, 32, "   Edit  Data   ")) {
        add_key(K_DEL);
        add_key(K_ESC);
        return;
    }
    if (shows(9, 32, " 1. Fail Baru ")) {
        if (finished_ || started_) {
            add_key('3');
            return;
        }
        started_ = true;
        add_key(plan_.start == AutopilotPlan::Start::NewSet ? '1' : '2');
        return;
    }
    add_key(K_ESC);  // a screen the secretary does not know: back out of it
}
