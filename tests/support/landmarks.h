// The places on the program's screens that the scripted secretary, the
// random keys, the crash trials and the tmux tests recognise a screen by:
// a text at its row and column, and where the cursor waits in a field.
#pragma once

#include <string_view>

#include "platform/term/screen.h"

struct Landmark {
    int row, col;
    std::string_view text;
};

namespace landmark {

inline constexpr Landmark BANNER{7, 22, "        RAPORIX VERSI 2001        "};
// The start menu's three entries.
inline constexpr Landmark NEW_SET{9, 32, " 1. Fail Baru "};
inline constexpr Landmark OPEN_SET{11, 32, " 2. Buka Fail "};
inline constexpr Landmark END{13, 32, " 3. Tamat     "};
// The set dialogs; the name field starts at column 28 of row 12, the
// centre count at column 28 of row 14, a centre's directory at column 10
// of row 18.
inline constexpr Landmark NEW_NAME{12, 10, "Nama Fail Baru : "};
inline constexpr Landmark OLD_NAME{12, 10, "Nama Fail      : "};
inline constexpr int NAME_FIELD_COL = 28;
inline constexpr Landmark CENTRES{14, 10, "Bilangan Pusat : "};
inline constexpr Landmark CENTRE_DIR{16, 10, "Direktori Fail Pendaftaran SPM Pusat ke- "};
inline constexpr int CENTRE_DIR_ROW = 18;
// The candidate form: attendance at column 26 of row 8, the grades in
// column 53 of rows 10 to 21, the question after the last grade.
inline constexpr Landmark ATTENDANCE{8, 15, "Kehadiran:"};
inline constexpr int ATTENDANCE_COL = 26;
inline constexpr int GRADE_COL = 53, FIRST_GRADE_ROW = 10, LAST_GRADE_ROW = 21;
inline constexpr Landmark EDIT_QUESTION{24, 15, "Hendak edit data"};
// The main menu's first, edit and last entries.
inline constexpr Landmark MAIN_MENU{9, 31, "  1. Analisis Data  "};
inline constexpr Landmark EDIT_DATA{11, 31, "  3. Edit Data      "};
inline constexpr Landmark CLOSE_SET{13, 31, "  5. Tutup          "};
// The record editor's title; the view menu's first and last entries.
inline constexpr Landmark EDITOR{2, 32, "   Edit  Data   "};
inline constexpr Landmark VIEW_FIRST{23, 10, " Bil. Lulus "};
inline constexpr Landmark VIEW_LAST{23, 55, "   Pelajar  "};
// The candidate-number range form; its first field at column 34 of row 9.
inline constexpr Landmark NUMBER_RANGE{8, 18, "Masukkan Nombor Calon yang ingin dicetak."};

}  // namespace landmark

// Whether the screen shows the landmark's text at its place.
inline bool shows(const Screen& s, const Landmark& l) {
    for (std::size_t i = 0; i < l.text.size(); ++i) {
        const int col = l.col + static_cast<int>(i);
        if (col >= SCREEN_COLS || s.cells[l.row][col].ch != static_cast<unsigned char>(l.text[i]))
            return false;
    }
    return true;
}
