#include "entry/form.h"

#include <algorithm>
#include <array>
#include <optional>

#include "analysis/grade.h"
#include "entry/grade_keys.h"
#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "platform/widgets/widgets.h"
#include "ui/window.h"

namespace {

constexpr int MAX_SUBJECTS = 12;
const char* const FIELD_COLOUR = "r/w,r/g+";
constexpr std::string_view EDIT_QUESTION = "Hendak edit data yang anda masukkan ? (Y/T) : ";
constexpr int SUBJECT_WIDTH = 37;  // of a subject's row: code, blank, name
constexpr int GRADE_COL = 53;

// The field names prefix + "1" to prefix + "12".
std::array<std::string, MAX_SUBJECTS> slot_names(const char* prefix) {
    std::array<std::string, MAX_SUBJECTS> names;
    for (int i = 0; i < MAX_SUBJECTS; ++i) names[std::size_t(i)] = prefix + std::to_string(i + 1);
    return names;
}

// The field names of slot n (1 to 12), made once: its subject code and its
// grade.
const std::string& code_field(int n) {
    static const auto names = slot_names("M_Pel_");
    return names[std::size_t(n - 1)];
}

const std::string& grade_field(int n) {
    static const auto names = slot_names("G_PEL_");
    return names[std::size_t(n - 1)];
}

// Jum_MP as a number of slots: a damaged table may hold anything there.
int subject_count(TableRef t) { return std::clamp<long>(t.getn("Jum_MP"), 0, MAX_SUBJECTS); }

bool one_of(const std::string& value, std::string_view codes) {
    return value.size() == 1 && value[0] != ' ' && codes.find(value[0]) != std::string_view::npos;
}

// A one-character code field, upper-cased as typed; returns its value, or
// nothing on Esc.
std::optional<std::string> read_code(int row, int col, const std::string& shown,
                                     std::string_view codes) {
    InputField f{row, col, shown, "@!", [codes](const std::string& v) { return one_of(v, codes); }};
    read_field(f);
    if (last_key() == K_ESC) return std::nullopt;
    return f.value;
}

// Text right-aligned in a width, or its leading characters when longer.
void say_right_in(int row, int col, std::string_view text, int width, std::string_view colour) {
    const Attr attr = colour_attr(colour);
    const int pad = std::max(width - static_cast<int>(text.size()), 0);
    say_repeat(row, col, ' ', pad, attr);
    say_attr(row, col + pad, text.substr(0, static_cast<std::size_t>(width - pad)), attr);
}

// A label and the value after it, in the standard colour.
void say_labelled(int row, int col, std::string_view label, std::string_view value) {
    say(row, col, label);
    say(row, col + static_cast<int>(label.size()), value);
}

// The record's value of a field, as stored.
std::string_view field(TableRef t, const std::string& name) {
    return t.get_view(t.field_pos(name));
}

const char* race_label(std::string_view code) {
    if (code == "1") return "Bumiputra";
    if (code == "2") return "Cina";
    if (code == "3") return "India";
    return "Lain";
}

// The grade field of an A+-G set: two cells, showing the grade as
// written. Colours and cursor as a code field has them; nothing on Esc.
std::optional<char> read_grade_aplus(int row) {
    const std::string colour = get_colour();
    const Attr active = colour_attr(colour, COLOUR_ENHANCED);
    const Attr idle = colour_attr(colour, COLOUR_UNSELECTED);
    const CursorShape old_shape = cursor_shape();
    GradeTyping t;
    std::optional<char> code;
    for (int key = 0; key != K_ESC && !code;) {
        say_attr(row, GRADE_COL, t.shown, active);
        set_pos(row, GRADE_COL + (t.second ? 1 : 0));
        set_cursor(insert_mode() ? CursorShape::Insert : CursorShape::Normal);
        key = inkey_wait();
        GradeStep step = GradeStep::Refused;
        if (key == K_ENTER || key == K_DOWN || key == K_PGUP || key == K_PGDN) step = end_grade(t);
        else if (key == K_BS || key == K_DEL) erase_grade(t);
        else if (key >= 32 && key <= 255) step = type_grade(t, key);
        if (step == GradeStep::Complete) code = typed_code(t);
    }
    const std::string shown = code ? shown_grade(std::string(1, *code), GradeScheme::APLUS_G) : t.shown;
    say_attr(row, GRADE_COL, pad_right(shown, 2), idle);
    set_cursor(old_shape);
    return code;
}

// The grade of the subject on a row; nothing on Esc.
std::optional<char> read_grade(int row, GradeScheme s) {
    if (s == GradeScheme::APLUS_G) return read_grade_aplus(row);
    const auto g = read_code(row, GRADE_COL, " ", GRADE_CODES);
    return g ? std::optional<char>((*g)[0]) : std::nullopt;
}

// Absent from the whole examination: "T" for every subject, shown in
// the grade fields as a keyed grade is.
void absent_from_all(std::string& grades, std::size_t subjects, GradeScheme s) {
    grades.assign(subjects, 'T');
    const Attr idle = colour_attr(get_colour(), COLOUR_UNSELECTED);
    const std::string shown = shown_grade("T", s);
    for (std::size_t i = 0; i < subjects; ++i)
        say_attr(10 + static_cast<int>(i), GRADE_COL, shown, idle);
}

// One pass over the fields: attendance, then each grade in list order, a
// read of its own (none after "X"). False on Esc in any of them.
bool key_pass(std::string& attendance, std::string& grades, std::size_t subjects, GradeScheme s) {
    const std::string old_colour = set_colour(FIELD_COLOUR);
    bool done = false;
    if (auto a = read_code(8, 26, attendance, "HX")) {
        attendance = *a;
        done = true;
        if (attendance == "X") {
            absent_from_all(grades, subjects, s);
        } else {
            grades.assign(subjects, ' ');
            for (std::size_t i = 0; i < subjects && done; ++i) {
                auto g = read_grade(10 + static_cast<int>(i), s);
                if (g) grades[i] = *g;
                else done = false;
            }
        }
    }
    set_colour(old_colour);
    return done;
}

// Stores attendance, result fields and each grade in the slot that holds
// its code, then commits the record.
bool save(TableRef t, const std::string& attendance, const std::string& grades,
          const std::vector<std::string>& codes, GradeScheme s, std::string* err) {
    t.put("Kehadiran", attendance);
    const CandidateResult r = candidate_result(grades, codes, static_cast<int>(codes.size()), s);
    for (const auto& [name, member] : result_fields(s)) t.putn(std::string(name), r.*member);
    const int slots = subject_count(t);
    for (int n = 1; n <= slots; ++n) {
        const std::string_view code = trim_view(t.get_view(t.field_pos(code_field(n))));
        for (std::size_t i = 0; i < codes.size() && i < grades.size(); ++i)
            if (code == codes[i]) t.put(grade_field(n), std::string(1, grades[i]));
    }
    return t.commit(err);
}

// Every field of the current record back as `record` (a copy of
// record_view) holds it.
void put_back(TableRef t, std::string_view record) {
    for (int pos = 1; pos <= t.field_count(); ++pos)
        t.put(pos, record.substr(static_cast<std::size_t>(t.field_offset(pos)),
                                 static_cast<std::size_t>(t.field_width(pos))));
}

}  // namespace

MasterNames read_subject_names(TableRef master) {
    MasterNames names;
    if (!master) return names;
    const int code = master.field_pos("KOD_MP"), name = master.field_pos("NAMA_MP");
    names.none = std::string(static_cast<std::size_t>(master.field_width(name)), ' ');
    for (master.go_top(); !master.eof(); master.skip(1))
        names.by_code.try_emplace(trim(master.get(code)), master.get(name));
    return names;
}

void DAPATKODMP(TableRef candidates, std::vector<std::string>& codes) {
    codes.clear();  // short codes: the strings need no room of their own
    const int slots = subject_count(candidates);
    for (int n = 1; n <= slots; ++n) {
        const int pos = candidates.field_pos(code_field(n));
        codes.emplace_back(trim_view(candidates.get_view(pos)).substr(0, 4));
    }
    std::sort(codes.begin(), codes.end());
}

void DAPATNAMAM(const std::vector<std::string>& codes, const MasterNames& master,
                std::vector<std::string_view>& names) {
    names.clear();
    for (const std::string& code : codes) {
        auto it = master.by_code.find(code);
        names.push_back(it == master.by_code.end() ? master.none : it->second);
    }
}

void LAYOUT(TableRef candidates, const std::vector<std::string>& codes, const std::vector<std::string_view>& names,
            GradeScheme s) {
    const std::string old_colour = set_colour("w+/b");
    clear_screen();
    say(0, 19, "Penganalisa Keputusaan Peperiksaan SPM", "rg+/b");
    say(1, 19, "          RAPORIX Versi 2001          ", "r+/b");
    draw_frame(2, 0, 23, 79, FRAME_DOUBLE);
    say_repeat(6, 1, cp(196), 78, screen().standard);
    auto field_of = [candidates](const std::string& name) { return field(candidates, name); };
    say(3, 15, trim_view(field_of("NAMA_CAL")), "rg+/b");
    say_labelled(4, 15, "Keturunan : ", race_label(field_of("Keturunan")));
    say_labelled(4, 40, "Jantina       : ", field_of("Jantina") == "1" ? "Lelaki" : "Perempuan");
    say_labelled(5, 15, "No. Pusat : ", field_of("No_Pusat"));
    say_labelled(5, 40, "Angka Giliran : ", field_of("No_Calon"));
    say(8, 15, "Kehadiran:     (H/X)");
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // Code, a blank and the name: only the first 37 characters can show.
        std::array<char, SUBJECT_WIDTH> text;
        std::size_t len = 0;
        for (std::string_view piece : {std::string_view(codes[i]), std::string_view(" "),
                                       i < names.size() ? names[i] : std::string_view()})
            len += piece.copy(text.data() + len, text.size() - len);
        const int n = static_cast<int>(i) + 1;
        say_right_in(9 + n, 15, std::string_view(text.data(), len), SUBJECT_WIDTH,
                     n % 2 == 1 ? "w+/rg" : "w+/br");
    }
    say(8, 60, "* Petunjuk *");
    say(10, 60, "<Kehadiran>");
    say(11, 60, "H - Hadir  ");
    say(12, 60, "X - Tidak hadir");
    say(15, 60, "<Gred>");
    say(16, 60, s == GradeScheme::APLUS_G ? "A+ hingga G" : "1 hingga 9");
    say(17, 60, "T - Tidak hadir");
    if (s == GradeScheme::APLUS_G) say(18, 60, "0-9: nilai gred");
    set_colour(old_colour);
}

bool EDITDATA() {
    const std::string old_colour = set_colour("w+/r, rg+/w");
    say(24, 15, EDIT_QUESTION);
    const auto answer = read_code(24, 15 + static_cast<int>(EDIT_QUESTION.size()) + 1, " ", "YT");
    set_colour(old_colour);
    return answer && *answer == "Y";
}

FormEnd INPUTDATA(TableRef candidates, const MasterNames& master, CandidateForm& form) {
    const GradeScheme scheme = table_scheme(candidates);
    DAPATKODMP(candidates, form.codes);
    DAPATNAMAM(form.codes, master, form.names);
    LAYOUT(candidates, form.codes, form.names, scheme);
    form.attendance = " ";
    do {
        if (!key_pass(form.attendance, form.grades, form.codes.size(), scheme))
            return FormEnd::Cancelled;
    } while (EDITDATA());
    if (last_key() == K_ESC) return FormEnd::Cancelled;
    form.before.assign(candidates.record_view());
    std::string err;
    if (save(candidates, form.attendance, form.grades, form.codes, scheme, &err))
        return FormEnd::Saved;
    put_back(candidates, form.before);  // the candidate stays as the file has it: not keyed
    AL_BOX("Data calon ini tidak dapat disimpan. " + err, 1, {}, 1, 10, 19, 18, 69);
    return FormEnd::NotWritten;
}
