/*
 * Draws the Malay screen pieces of the menus and views on a text screen with rows 0 to 24 and
 * columns 0 to 79. BOXMENU and BANTUAN are modal: they save the cells they are about to cover,
 * draw, wait for input, then put back the cells and the colour. SKRIN, ANAL_MESEJ and LABEL_ARRO
 * leave what they draw standing. The arrows fall on the double frame SKRIN draws, so SKRIN has to
 * come first.
 */
#include "ui/messages.h"

#include "platform/term/term.h"
#include "platform/text/text.h"
#include "platform/widgets/widgets.h"
#include "ui/window.h"

std::optional<int> BOXMENU(const std::string& title,
                           const std::optional<std::vector<std::string>>& entries, int top,
                           int left, const std::string& colour, int right) {
    // Any number of entries: the list scrolls, 11 rows at a time.
    if (!entries) return std::nullopt;
    const int n = static_cast<int>(entries->size());
    // The list starts at row top + 5, so with the default top of 5 three entries take rows 10 to
    // 12. From 12 entries on it ends at row 20 and pick_list scrolls the rest.
    const int bottom = n >= 12 ? 20 : n + 9;

    // Two rows and columns beyond the list area, because the frame lies one cell outside it and
    // the shadow one cell further.
    const SavedWindow saved = WIN_SAVE(top, left, bottom + 2, right + 2);
    const std::string old_colour = get_colour();
    if (!colour.empty()) set_colour(colour);

    clear_rect(top, left, bottom, right);
    draw_frame(top, left, bottom + 1, right + 1, FRAME_SINGLE);
    BOXSHADOW(top, left, bottom + 1, right + 1);

    const int width = right - left - 3;
    const auto lines = SPL_INTO_L(title, width, 3);
    // SPL_INTO_L pads its lines to the full width, so the trailing blanks come off before a single
    // line can be centred.
    if (lines.size() == 1) {
        std::string one = lines[0];
        one.erase(one.find_last_not_of(' ') + 1);
        say(top + 2, left + 2 + (width - static_cast<int>(one.size())) / 2, one);
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i)
            say(top + 2 + static_cast<int>(i), left + 2, lines[i]);
    }

    const int choice = pick_list(top + 5, left + 5, bottom, right, *entries, 1);
    set_colour(old_colour);
    WIN_REST(saved);
    return choice;
}

void SKRIN() {
    const std::string old_colour = set_colour("w+/b");
    clear_screen();
    say(0, 14, centre("Penganalisa Keputusaan Peperiksaan SPM", 50), "rg+/b");
    say(1, 14, centre("          RAPORIX Versi 2001          ", 50), "r+/b");
    draw_frame(2, 0, 23, 79, FRAME_DOUBLE);
    set_colour(old_colour);
}

void ANAL_MESEJ(int number, bool aplus_scheme) {
    if (number == 2 && aplus_scheme) {
        say(12, 14, centre("Menganalisis Bilangan A+", 53), "rg+/b");
        return;
    }
    static const char* const TEXTS[] = {
        "     Menganalisis Bilangan Mata Pelajaran Lulus      ",
        "         Menganalisis Bilangan 1A dan 2A             ",
        " Menganalisis pencapaian setiap subjek mengikut gred ",
        "           Menganalisis keputusan pelajar            ",
    };
    // The fixed texts are 53 characters long with their blanks, so one step's message covers the
    // whole of the last. Other numbers draw nothing.
    if (number >= 1 && number <= 4) say(12, 14, TEXTS[number - 1], "rg+/b");
}

void LABEL_ARRO() {
    const char* colour = "r+/b";
    say(3, 79, std::string(1, cp(24)), colour);
    say(22, 79, std::string(1, cp(25)), colour);
    say(23, 1, std::string(1, cp(17)), colour);
    say(23, 78, std::string(1, cp(16)), colour);
}

void BANTUAN(bool aplus_scheme) {
    const std::string old_colour = set_colour("w+/r");
    const SavedWindow saved = WIN_SAVE();
    clear_rect(4, 7, 21, 70);
    draw_frame(4, 7, 21, 70, FRAME_DOUBLE);
    // Sixteen lines fill rows 5 to 20 inside the frame. The A+ to G wording below replaces entries
    // by index, so inserting a line here shifts those indexes.
    std::string lines[16] = {
        std::string(" ") + cp(16) + " Bantuan " + cp(17),
        "",
        " Tekan <Enter> untuk mengedit data.",
        " Perhatian :",
        " Jika anda mengubah gred sesuatu mata pelajaran, jumlah",
        " 1A, 2A,...,9G calon itu dikira semula dengan sendirinya.",
        " Sistem RAPORIX 2001 tidak akan menyemak sama ada data yang",
        " anda masuk melalui EditData betul atau tidak. Anda dinasihat",
        " berhati-hati semasa mengedit data peperiksaan.",
        "",
        " Ingat !",
        " Kehadiran = H / X",
        "",
        " Gred Mata Pelajaran",
        " 1A = 1   2A = 2   3B = 3   4B = 4   5C = 5   6C = 6",
        " 7D = 7   8E = 8   9G = 9   Tidak Hadir = T (huruf besar)",
    };
    if (aplus_scheme) {
        lines[5] = " A+, A, A-,...,G calon itu dikira semula dengan sendirinya.";
        lines[13] = " Gred Mata Pelajaran (gred seperti ditulis atau nilainya)";
        lines[14] = " A+ = 0  A = 1  A- = 2  B+ = 3  B = 4  C+ = 5  C = 6";
        lines[15] = " D = 7   E = 8   G = 9   Tidak Hadir = T";
    }
    for (int i = 0; i < 16; ++i) say(5 + i, 8, pad_right(lines[i], 61));
    say(21, 31, "< OK >", "gr+/g");
    inkey_wait();
    set_colour(old_colour);
    WIN_REST(saved);
}
