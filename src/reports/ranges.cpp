// The two range forms of the candidate list.
#include <string>
#include <vector>

#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "platform/widgets/widgets.h"
#include "reports/framework.h"
#include "ui/window.h"

namespace {

bool filled(const std::string& v) { return !trim(v).empty(); }
bool above_zero(const std::string& v) { return filled(v) && range_number(v) > 0; }

InputField field(int row, int width, const std::string& picture,
                 bool (*valid)(const std::string&)) {
    InputField f;
    f.row = row;
    f.col = 34;
    f.value = std::string(static_cast<std::size_t>(width), ' ');
    f.picture = picture;
    f.valid = valid;
    return f;
}

// The form's rectangle, saved and framed; put back with the colour when
// the value goes.
struct RangeWindow {
    std::string colour;
    SavedWindow saved;
    explicit RangeWindow(const char* form_colour)
        : colour(set_colour(form_colour)), saved(WIN_SAVE(7, 17, 12, 60)) {
        clear_rect(7, 17, 12, 60);
        draw_frame(7, 17, 12, 60, FRAME_SINGLE);
    }
    ~RangeWindow() {
        WIN_REST(saved);
        set_colour(colour);
    }
    RangeWindow(const RangeWindow&) = delete;
    RangeWindow& operator=(const RangeWindow&) = delete;
};

// Reads the form until it ends with every field acceptable (PgDn past a
// field that is still refused does not end it); false when it is left
// with Esc.
bool fill_in(std::vector<InputField>& fields) {
    for (;;) {
        if (read_fields(fields) == K_ESC) return false;
        bool all = true;
        for (const InputField& f : fields) all = all && (!f.valid || f.valid(f.value));
        if (all) return true;
    }
}

// The form back after a failed check: a field keeps its value unless a
// key is typed into it, which starts it afresh.
void ask_again(std::vector<InputField>& fields) {
    for (InputField& f : fields) f.reasked = true;
}

bool start_above_end(const Range& r) {
    if (range_number(r.start) <= range_number(r.end)) return false;
    report_alert("Nombor mula " + r.start + " lebih besar daripada " + r.end);
    return true;
}

// In the result table's order in force, from its first record.
bool candidate_found(TableRef results, const std::string& centre, const std::string& number) {
    const std::string c = trim(centre), n = trim(number);
    return results.locate([&] {
        return trim(results.get("No_Pusat")) == c && trim(results.get("No_Calon")) == n;
    });
}

}  // namespace

void report_alert(const std::string& message) { AL_BOX(message, 1, {}, 1, 10, 19, 18, 69); }

long range_number(std::string_view text) {
    return leading_number(text, 9, false);
}

std::optional<Range> GET_JULATN(TableRef results) {
    if (results.reccount() == 0) {
        report_alert("Tiada calon dalam fail keputusan untuk dicetak !");
        return std::nullopt;
    }
    RangeWindow window("gr+/b,w+/br");
    say(8, 18, "Masukkan Nombor Calon yang ingin dicetak.");
    say(9, 18, "Nombor Pusat : ");
    say(10, 18, "Nombor Mula  : ");
    say(11, 18, "Nombor Akhir : ");
    std::vector<InputField> fields{field(9, 5, "@!", filled), field(10, 4, "@!", filled),
                                   field(11, 4, "@!", filled)};
    for (;; ask_again(fields)) {
        if (!fill_in(fields)) return std::nullopt;
        const std::string& centre = fields[0].value;
        const Range r{fields[1].value, fields[2].value};
        if (start_above_end(r)) continue;
        if (!candidate_found(results, centre, r.start)) {
            report_alert("Nombor mula " + centre + r.start + " tidak dapat dicari !");
            continue;
        }
        if (!candidate_found(results, centre, r.end)) {
            report_alert("Nombor akhir " + r.end + " tidak dapat dicari !");
            continue;
        }
        return r;
    }
}

std::optional<Range> GET_JULATR() {
    RangeWindow window("w+/b,gr+/r");
    say(8, 18, "Masukkan Julat Calon yang ingin dicetak.");
    say(10, 18, "Nombor Mula  : ");
    say(11, 18, "Nombor Akhir : ");
    std::vector<InputField> fields{field(10, 4, "", above_zero), field(11, 4, "", above_zero)};
    for (;; ask_again(fields)) {
        if (!fill_in(fields)) return std::nullopt;
        const Range r{fields[0].value, fields[1].value};
        if (!start_above_end(r)) return r;
    }
}
