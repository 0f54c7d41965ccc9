/*
 * Answers the program's screens by queuing keys in the headless terminal. When the program waits
 * for a key and the queue is empty, one decision looks at the screen and the cursor, and the first
 * rule that matches queues its answer and returns, so the order of the rules matters. Flags and
 * counters carry the run's progress from one decision to the next, and a seeded generator draws
 * attendance and grades.
 */
#include "support/autopilot.h"

#include "platform/term/keys.h"
#include "platform/term/screen.h"
#include "support/landmarks.h"

namespace {

using namespace landmark;

bool shows(const Landmark& l) { return ::shows(screen(), l); }

// An alert box: its double frame in bright white on red.
bool alert_on_screen() {
    for (int r = 0; r < SCREEN_ROWS; ++r)
        for (int c = 0; c < SCREEN_COLS; ++c) {
            // One cell is enough, but character and colour must match in the same cell.
            const Cell& cell = screen().cells[r][c];
            if (cell.ch == 201 && cell.attr == make_attr(15, 4)) return true;
        }
    return false;
}

}  // namespace

// plan_ is declared before rng_ in the class, so it is already filled when its seed is read here;
// swapping the two members would break that.
Autopilot::Autopilot(AutopilotPlan plan) : plan_(std::move(plan)), rng_(plan_.seed) {}

std::optional<int> Autopilot::read_key(int timeout_ms) {
    // A poll with timeout 0 neither decides nor counts. max_keys bounds decisions, each of which
    // may queue several keys; past it nothing more is queued.
    if (script_empty() && timeout_ms != 0 && ++decisions_ <= plan_.max_keys) decide();
    return HeadlessTerminal::read_key(timeout_ms);
}

void Autopilot::type(const std::string& text) { add_text(text); }

char Autopilot::grade() {
    // absent_ holds from the attendance answer until the next one, so every grade of an absent
    // candidate is T.
    if (absent_) return 'T';
    // A plausible spread: most candidates pass most subjects (keyed as
    // the grade value in an A+-G set).
    static const char GRADES_APLUS[] = "00011112222333344445555666677778889T";
    if (plan_.scheme == GradeScheme::APLUS_G) {
        // Both bounds are inclusive and sizeof counts the closing NUL: 36 letters give sizeof 37
        // and indexes 0 to 35. Repeated letters weight the draw, so 9 comes up once in 36.
        std::uniform_int_distribution<std::size_t> pick(0, sizeof GRADES_APLUS - 2);
        return GRADES_APLUS[pick(rng_)];
    }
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
        // Right moves off the first button before the Enter below presses the chosen one.
        if (plan_.replace_old && alerts_.back().find("FAIL INI SUDAH WUJUD !") != std::string::npos)
            add_key(K_RIGHT);
        if (plan_.scheme == GradeScheme::A1_G9 &&
            alerts_.back().find("Skema gred bagi set ini ?") != std::string::npos)
            add_key(K_RIGHT);
        add_key(K_ENTER);  // every other alert of a season is answered with its first button
        return;
    }
    if (shows(BANNER)) {
        add_key(' ');
        return;
    }
    if (row == NEW_NAME.row && col >= NAME_FIELD_COL && (shows(NEW_NAME) || shows(OLD_NAME))) {
        type(plan_.set_name);
        add_key(K_ENTER);
        return;
    }
    if (row == CENTRES.row && col == NAME_FIELD_COL && shows(CENTRES)) {
        type(std::to_string(plan_.centre_dirs.size()));
        return;
    }
    if (row == CENTRE_DIR_ROW && shows(CENTRE_DIR)) {
        // Directories are reused in turn: with two, the third question gets the first again. The
        // max keeps the modulo from dividing by zero when the list is empty.
        const std::size_t k = static_cast<std::size_t>(centre_++) % std::max<std::size_t>(plan_.centre_dirs.size(), 1);
        type(plan_.centre_dirs.empty() ? "./" : plan_.centre_dirs[k]);
        add_key(K_ENTER);
        return;
    }
    if (row == ATTENDANCE.row && col == ATTENDANCE_COL && shows(ATTENDANCE)) {
        // Checked before a candidate is begun, so stop_after 0 stops at the first attendance
        // field.
        if (plan_.stop_after >= 0 && saved_ >= plan_.stop_after) {
            add_key(K_ESC);  // then the stop question, answered "  Ya  " by the alert rule
            finished_ = true;
            return;
        }
        std::uniform_int_distribution<int> mille(0, 999);
        // With 20, the draws 0 to 19 of 0 to 999 mean absent, about 2 in 100; 0 marks nobody and
        // 1000 everybody.
        absent_ = mille(rng_) < plan_.absent_per_mille;
        add_key(absent_ ? 'X' : 'H');
        return;
    }
    if (col == GRADE_COL && row >= FIRST_GRADE_ROW && row <= LAST_GRADE_ROW) {
        add_key(grade());
        return;
    }
    if (row == EDIT_QUESTION.row && shows(EDIT_QUESTION)) {
        // A candidate counts as saved when this question is answered, which is the count
        // stop_after is compared with.
        ++saved_;
        add_key('T');
        return;
    }
    if (shows(MAIN_MENU)) {
        main_menu_seen_ = true;
        finished_ = true;
        const int visit = menu_visits_++;
        // With edit_and_reprocess the first visit types 3, the second 4, and later ones Esc;
        // without it the first visit already leaves.
        add_key(plan_.edit_and_reprocess && visit < 2 ? "34"[visit] : K_ESC);
        return;
    }
    if (shows(EDITOR)) {
        // The planned keys are typed once per run; the next decision in the editor then sends just
        // Esc. Without planned keys, each visit sends Del and Esc.
        if (!edited_ && !plan_.editor_keys.empty()) {
            edited_ = true;
            for (int k : plan_.editor_keys) add_key(k);
            return;
        }
        if (plan_.editor_keys.empty()) add_key(K_DEL);
        add_key(K_ESC);
        return;
    }
    if (shows(NEW_SET)) {
        // A set is started once; on any later return to this menu, 3 is typed, even if the main
        // menu was never reached.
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
