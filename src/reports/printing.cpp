// The screen side of printing: the readiness dialog, the job on the
// program's printer and the standard report run with its status box.
#include <string>

#include "fileset/settings.h"
#include "platform/print/print.h"
#include "platform/term/term.h"
#include "reports/framework.h"
#include "ui/window.h"

namespace {

bool yes(const std::string& question) {
    return AL_BOX(question, 2, {}, 1, 10, 20, 18, 60) == 1;
}

// A message of the printer: wide, so that a file name or a queue's
// answer fits.
void tell(const std::string& message) { AL_BOX(message, 1, {}, 1, 10, 10, 18, 70); }

// In the colour in force; it stays until the report ends.
void status_box() {
    clear_rect(14, 22, 18, 54);
    draw_frame(14, 22, 18, 54, FRAME_SINGLE);
    say(16, 27, "SEDANG MENCETAK.....", "w+/bg");
}

}  // namespace

void read_settings_again() {
    tell_problems(reload_settings());
    set_printer_setting(settings().printer, settings().paper);
}

bool PRINTREADY() {
    // The reason comes just before the question, every time it is asked;
    // the user may have put the setting right before answering " YA  ".
    while (!printer().ready()) {
        tell(printer().why());
        if (!yes("Pencetak belum bersedia. Hendak Cuba lagi ? ")) return false;
        read_settings_again();
    }
    return yes("Pencetak sudah bersedia. Pastikah kamu hendak mencetak sekarang ?");
}

PrintOut SET_PRINTE(const std::string& job_name) {
    PrintOut out;
    out.printer = &printer();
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

void tell_not_printed() {
    std::string why = printer().why();
    const std::string head = "Laporan tidak dicetak";
    if (why.rfind(head, 0) != 0) why = head + (why.empty() ? "." : ": " + why);
    tell(why);
}

void tell_notice() {
    if (const std::string notice = printer().notice(); !notice.empty()) tell(notice);
}

bool report_run(const std::string& job_name, const std::function<void(PrintOut&)>& pages,
                const std::string& colour) {
    const SavedWindow saved = WIN_SAVE(14, 22, 19, 55);
    if (!PRINTREADY()) return false;
    const std::string old = colour.empty() ? get_colour() : set_colour(colour);
    status_box();
    PrintOut out = SET_PRINTE(job_name);
    pages(out);
    const bool printed = end_print(out);
    set_colour(old);
    WIN_REST(saved);
    if (!printed) tell_not_printed();
    else tell_notice();
    return printed;
}
