/*
 * Turns key presses into a grade held in two cells. type_grade puts a key in the cell that
 * `second` selects, and typed_code then decides whether the cells name a grade; a refused key
 * stays shown until another key or erase_grade replaces it.
 */
#include "entry/grade_keys.h"

#include "analysis/grade.h"

namespace {

constexpr std::string_view WAIT_FOR_SIGN = "ABC";

char upper(int key) {
    return key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : static_cast<char>(key);
}

// The written grade the cells hold, without the blank after a letter.
std::string_view written(const GradeTyping& t) {
    // Reads s[1] unchecked, so `shown` must keep two characters; the view returned points into it.
    const std::string_view s = t.shown;
    return s[1] == ' ' ? s.substr(0, 1) : s;
}

}  // namespace

GradeStep type_grade(GradeTyping& t, int key) {
    const char c = upper(key);
    if (t.second) {
        // Only a sign that makes a grade of the letter ("B-" is none).
        t.shown[1] = c;
        const bool sign = c == '+' || c == '-';
        return sign && typed_code(t) ? GradeStep::Complete : GradeStep::Refused;
    }
    t.shown = {c, ' '};
    if (WAIT_FOR_SIGN.find(c) != std::string_view::npos) {
        // Stays set after a refused sign, so the next key overwrites the second cell: "B-" then
        // "+" gives "B+".
        t.second = true;
        return GradeStep::Pending;
    }
    return typed_code(t) ? GradeStep::Complete : GradeStep::Refused;
}

GradeStep end_grade(const GradeTyping& t) {
    return t.second && t.shown[1] == ' ' ? GradeStep::Complete : GradeStep::Refused;
}

void erase_grade(GradeTyping& t) {
    if (t.second && t.shown[1] != ' ') {
        t.shown[1] = ' ';
        return;
    }
    // Also clears `second`, so the next key is a first key again.
    t = GradeTyping{};
}

std::optional<char> typed_code(const GradeTyping& t) {
    if (t.shown == "  ") return std::nullopt;
    return grade_code_of(written(t), GradeScheme::APLUS_G);
}

std::string shown_grade(std::string_view stored, GradeScheme s) {
    const std::string_view label =
        s == GradeScheme::APLUS_G && stored.size() == 1 ? grade_label(stored[0], s) : "";
    return std::string(label.empty() ? stored : label);
}
