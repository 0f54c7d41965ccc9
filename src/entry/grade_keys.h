// The keys of an A+-G grade, shared by the entry form and the record
// editor's grade cells, and a stored grade as either of them shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fileset/fields.h"

// A grade being typed into a two-cell field. A grade value "0" to "9",
// "D", "E", "G" or "T" is one key; "A", "B" and "C" wait for a second key,
// "+" or "-" (A only), or for Enter for the plain grade.
struct GradeTyping {
    std::string shown = "  ";  // the two cells as typed, upper-cased
    bool second = false;       // the next key goes to the second cell
};

enum class GradeStep {
    Pending,   // a letter waits for its sign or Enter
    Complete,  // the cells hold a whole grade
    Refused,   // the key is shown, as a code field shows a refused key, and the field stays
};

// A printable key typed into the field.
GradeStep type_grade(GradeTyping& t, int key);
// Enter (or a move out of the field): completes a plain "A", "B" or "C".
GradeStep end_grade(const GradeTyping& t);
// Backspace or Del: the second cell blank, or the field blank again.
void erase_grade(GradeTyping& t);
// The stored code of the cells: "0" ... "9" or "T"; nothing while they
// hold no whole grade.
std::optional<char> typed_code(const GradeTyping& t);

// A stored grade field as the set's screens show it: as written ("A+",
// "B", "TH") in an A+-G set; as stored in a 1A-9G set, and for a blank or
// a code the scheme lacks.
std::string shown_grade(std::string_view stored, GradeScheme s);
