#include "entry/form.h"

#include <algorithm>
#include <array>
#include <optional>

#include "analysis/grade.h"
#include "fileset/tables.h"
#include "platform/store/store.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "platform/widgets/widgets.h"
#include "ui/window.h"

namespace {

constexpr int MAX_SUBJECTS = 12;
const char* const FIELD_COLOUR = "r/w,r/g+";
const char* const EDIT_QUESTION = "Hendak edit data yang anda masukkan ? (Y/T) : ";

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
int subject_count() { return std::clamp<long>(db_getn("Jum_MP"), 0, MAX_SUBJECTS); }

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
std::string right_in(const std::string& text, std::size_t width) {
    if (text.size() >= width) return text.substr(0, width);
    return std::string(width - text.size(), ' ') + text;
}

const char* race_label(const std::string& code) {
    if (code == "1") return "Bumiputra";
    if (code == "2") return "Cina";
    if (code == "3") return "India";
    return "Lain";
}

// One pass over the fields: attendance, then each grade in list order, a
// read of its own. False on Esc in any of them.
bool key_pass(std::string& attendance, std::string& grades, std::size_t subjects) {
    const std::string old_colour = set_colour(FIELD_COLOUR);
    bool done = false;
    if (auto a = read_code(8, 26, attendance, "HX")) {
        attendance = *a;
        grades.assign(subjects, ' ');
        done = true;
        for (std::size_t i = 0; i < subjects && done; ++i) {
            auto g = read_code(10 + static_cast<int>(i), 53, " ", GRADE_CODES);
            if (g) grades[i] = (*g)[0];
            else done = false;
        }
    }
    set_colour(old_colour);
    return done;
}

// Stores attendance, result fields and each grade in the slot that holds
// its code, then commits the record.
bool save(const std::string& attendance, const std::string& grades,
          const std::vector<std::string>& codes, std::string* err) {
    db_put("Kehadiran", attendance);
    const CandidateResult r = candidate_result(grades, static_cast<int>(codes.size()));
    for (const auto& [name, member] : RESULT_FIELDS) db_putn(std::string(name), r.*member);
    const int slots = subject_count();
    for (int n = 1; n <= slots; ++n) {
        const std::string_view code = trim_view(db_get_view(db_field_pos(code_field(n))));
        for (std::size_t i = 0; i < codes.size() && i < grades.size(); ++i)
            if (code == codes[i]) db_put(grade_field(n), std::string(1, grades[i]));
    }
    return db_commit(err);
}

std::vector<std::string> record_values() {
    std::vector<std::string> values;
    for (int pos = 1; pos <= db_field_count(); ++pos) values.push_back(db_get(pos));
    return values;
}

void put_back(const std::vector<std::string>& values) {
    for (std::size_t i = 0; i < values.size(); ++i) db_put(static_cast<int>(i) + 1, values[i]);
}

}  // namespace

MasterNames read_subject_names() {
    MasterNames names;
    const std::string was = db_alias();
    if (db_select(MP_TM_SPM)) {
        const int code = db_field_pos("KOD_MP"), name = db_field_pos("NAMA_MP");
        names.none = std::string(static_cast<std::size_t>(db_field_width(name)), ' ');
        for (db_go_top(); !db_eof(); db_skip(1))
            names.by_code.try_emplace(trim(db_get(code)), db_get(name));
        if (!was.empty()) db_select(was);
    }
    return names;
}

std::vector<std::string> DAPATKODMP() {
    std::vector<std::string> codes;
    const int slots = subject_count();
    for (int n = 1; n <= slots; ++n)
        codes.emplace_back(trim_view(db_get_view(db_field_pos(code_field(n)))).substr(0, 4));
    std::sort(codes.begin(), codes.end());
    return codes;
}

std::vector<std::string> DAPATNAMAM(const std::vector<std::string>& codes,
                                    const MasterNames& master) {
    std::vector<std::string> names;
    for (const std::string& code : codes) {
        auto it = master.by_code.find(code);
        names.push_back(it == master.by_code.end() ? master.none : it->second);
    }
    db_select(TM_SPM);
    return names;
}

void LAYOUT(const std::vector<std::string>& codes, const std::vector<std::string>& names) {
    const std::string old_colour = set_colour("w+/b");
    clear_screen();
    say(0, 19, "Penganalisa Keputusaan Peperiksaan SPM", "rg+/b");
    say(1, 19, "          RAPORIX Versi 2001          ", "r+/b");
    draw_frame(2, 0, 23, 79, FRAME_DOUBLE);
    say(6, 1, repeat(cp(196), 78));
    say(3, 15, trim(db_get("NAMA_CAL")), "rg+/b");
    say(4, 15, std::string("Keturunan : ") + race_label(db_get("Keturunan")));
    say(4, 40, std::string("Jantina       : ") + (db_get("Jantina") == "1" ? "Lelaki" : "Perempuan"));
    say(5, 15, "No. Pusat : " + db_get("No_Pusat"));
    say(5, 40, "Angka Giliran : " + db_get("No_Calon"));
    say(8, 15, "Kehadiran:     (H/X)");
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::string name = i < names.size() ? names[i] : std::string();
        const int n = static_cast<int>(i) + 1;
        say(9 + n, 15, right_in(codes[i] + " " + name, 37), n % 2 == 1 ? "w+/rg" : "w+/br");
    }
    say(8, 60, "* Petunjuk *");
    say(10, 60, "<Kehadiran>");
    say(11, 60, "H - Hadir  ");
    say(12, 60, "X - Tidak hadir");
    say(15, 60, "<Gred>");
    say(16, 60, "1 hingga 9");
    say(17, 60, "T - Tidak hadir");
    set_colour(old_colour);
}

bool EDITDATA() {
    const std::string old_colour = set_colour("w+/r, rg+/w");
    const std::string question = EDIT_QUESTION;
    say(24, 15, question);
    const auto answer = read_code(24, 15 + static_cast<int>(question.size()) + 1, " ", "YT");
    set_colour(old_colour);
    return answer && *answer == "Y";
}

FormEnd INPUTDATA(const MasterNames& master) {
    db_select(TM_SPM);
    const std::vector<std::string> codes = DAPATKODMP();
    LAYOUT(codes, DAPATNAMAM(codes, master));
    std::string attendance = " ";
    std::string grades;
    do {
        if (!key_pass(attendance, grades, codes.size())) return FormEnd::Cancelled;
    } while (EDITDATA());
    if (last_key() == K_ESC) return FormEnd::Cancelled;
    const std::vector<std::string> before = record_values();
    std::string err;
    if (save(attendance, grades, codes, &err)) return FormEnd::Saved;
    put_back(before);  // the candidate stays as the file has it: not keyed
    AL_BOX("Data calon ini tidak dapat disimpan. " + err, 1, {}, 1, 10, 19, 18, 69);
    return FormEnd::NotWritten;
}
