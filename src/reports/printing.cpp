// The screen side of printing: the readiness dialog, the job on the
// program's printer and the standard report run with its status box.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/print/print.h"
#include "platform/term/term.h"
#include "platform/text/text.h"
#include "reports/framework.h"
#include "settings/settings.h"
#include "ui/window.h"

namespace {

bool yes(const std::string& question) {
    return AL_BOX(question, 2, {}, 1, 10, 20, 18, 60) == 1;
}

// A message of the printer: wide, so that a file name or a queue's
// answer fits.
void tell(const std::string& message) { AL_BOX(message, 1, {}, 1, 10, 10, 18, 70); }

// A file's name as the user would type it: relative to the working
// directory when it lies inside it, else as the printer named it.
std::string as_typed(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path given = fs::path(path).lexically_normal();
    auto inside = [](const fs::path& p) { return !p.empty() && *p.begin() != ".."; };
    if (given.is_relative() && inside(given)) return given.string();
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    const fs::path full = ec ? fs::path() : fs::weakly_canonical(fs::absolute(given), ec);
    if (const fs::path rel = full.lexically_relative(here); !ec && inside(rel)) return rel.string();
    return given.string();
}

// A name of the system (UTF-8) in screen characters, "?" for one that
// code page 437 lacks or a byte that is no UTF-8.
std::string screen_chars(std::string_view text) {
    static constexpr unsigned char LEAD_BITS[] = {0x7f, 0x1f, 0x0f, 0x07};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const int more = lead < 0x80 ? 0 : lead < 0xc2 ? -1 : lead < 0xe0 ? 1 : lead < 0xf0 ? 2
                       : lead < 0xf5 ? 3 : -1;
        char32_t ch = more < 0 ? 0 : lead & LEAD_BITS[more];
        int got = 0;
        while (got < more && i + 1 + got < text.size()) {
            const unsigned char next = static_cast<unsigned char>(text[i + 1 + got]);
            if ((next & 0xc0) != 0x80) break;
            ch = ch << 6 | (next & 0x3f);
            ++got;
        }
        const bool whole = more >= 0 && got == more;
        const auto shown = whole && ch >= 0x20 ? unicode_to_cp437(ch) : std::nullopt;
        out += shown ? static_cast<char>(*shown) : '?';
        i += whole ? 1 + static_cast<std::size_t>(more) : 1;
    }
    return out;
}

// The line of row 24 after a job that printed: the head, the name and
// the tail; a name too long for the row loses its start to "...".
std::string place_line(const JobPlace& place) {
    std::string head, name, tail;
    if (place.kind == PrinterKind::File) {
        head = "Laporan disimpan: ";
        name = screen_chars(as_typed(place.path));
    } else if (place.kind == PrinterKind::Device) {
        head = "Laporan dihantar ke ";
        name = screen_chars(place.path);
        tail = ".";
    } else {  // a queue, of whatever kind
        head = "Laporan dihantar ke barisan cetak " + place.queue + " (kerja " +
               std::to_string(place.job_id) + ").";
    }
    const std::size_t room = SCREEN_COLS - head.size() - tail.size();  // a short head here
    if (!name.empty() && name.size() > room) name = "..." + name.substr(name.size() - (room - 3));
    return head + name + tail;
}

// Row 24 says where the job went until the next key; that key finds
// the row as it was and goes on to do its usual work.
void tell_place(const Printer& printer) {
    const std::optional<JobPlace> place = printer.last_place();
    if (!place) return;
    const SavedWindow row = WIN_SAVE(24, 0, 24, 79);
    const int at_row = screen().row, at_col = screen().col;
    const CursorShape shape = cursor_shape();
    set_cursor(CursorShape::Hidden);
    say(24, 0, pad_right(place_line(*place), SCREEN_COLS), "W+/R");
    const int key = inkey_wait();
    WIN_REST(row);
    set_pos(at_row, at_col);
    set_cursor(shape);
    push_key(key);
}

// In the colour in force; it stays until the report ends.
void status_box() {
    clear_rect(14, 22, 18, 54);
    draw_frame(14, 22, 18, 54, FRAME_SINGLE);
    say(16, 27, "SEDANG MENCETAK.....", "w+/bg");
}

// The printer a job goes to: the one installed for the process, else one
// made from the settings in force (kept in `made`).
Printer& printer_of(const Settings& settings, std::unique_ptr<Printer>& made) {
    if (Printer* installed = installed_printer()) return *installed;
    made = make_printer(settings.printer, settings.paper);
    return *made;
}

}  // namespace

void read_settings_again(Settings& settings) {
    LoadedSettings fresh = reload_settings();
    tell_problems(fresh.problems);
    settings = std::move(fresh.settings);
}

bool PRINTREADY(Settings& settings) {
    // The reason comes just before the question, every time it is asked;
    // the user may have put the setting right before answering " YA  ".
    std::unique_ptr<Printer> made;
    for (Printer* p = &printer_of(settings, made); !p->ready(); p = &printer_of(settings, made)) {
        tell(p->why());
        if (!yes("Pencetak belum bersedia. Hendak Cuba lagi ? ")) return false;
        read_settings_again(settings);
    }
    return yes("Pencetak sudah bersedia. Pastikah kamu hendak mencetak sekarang ?");
}

PrintOut SET_PRINTE(Printer& printer, const std::string& job_name) {
    PrintOut out;
    out.printer = &printer;
    out.failed = !out.printer->begin_job(job_name);
    send_setup(out);
    return out;
}

bool end_print(PrintOut& out) {
    flush_output(out);
    if (!out.printer) return false;
    const bool ended = out.printer->end_job();
    out.printer = nullptr;
    return ended && !out.failed;
}

void tell_not_printed(const Printer& printer) {
    std::string why = printer.why();
    const std::string head = "Laporan tidak dicetak";
    if (why.rfind(head, 0) != 0) why = head + (why.empty() ? "." : ": " + why);
    tell(why);
}

void tell_notice(const Printer& printer) {
    if (const std::string notice = printer.notice(); !notice.empty()) tell(notice);
}

bool report_run(Settings& settings, const std::string& job_name,
                const std::function<void(PrintOut&)>& pages, const std::string& colour) {
    const SavedWindow saved = WIN_SAVE(14, 22, 19, 55);
    if (!PRINTREADY(settings)) return false;
    const std::string old = colour.empty() ? get_colour() : set_colour(colour);
    status_box();
    // The printer the readiness dialog tested, made again from the same settings.
    std::unique_ptr<Printer> made;
    Printer& printer = printer_of(settings, made);
    PrintOut out = SET_PRINTE(printer, job_name);
    pages(out);
    const bool printed = end_print(out);
    set_colour(old);
    WIN_REST(saved);
    if (!printed) {
        tell_not_printed(printer);
        return false;
    }
    tell_notice(printer);
    tell_place(printer);
    return true;
}
