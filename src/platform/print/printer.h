// The printer: where print jobs go, as the PENCETAK setting says.
//   FAIL:DIR      each job as DIR/YYYYMMDD-HHMMSS-NAME.prn (the raw stream)
//                 and .pdf (its pages drawn on the KERTAS setting's paper);
//                 the default FAIL:CETAKAN. DIR itself is made at the first
//                 job when its parent is there.
//   PERANTI:PATH  the raw stream to a character device such as
//                 /dev/usb/lp0, or to a FIFO; never to any other file
//   LP:QUEUE      the raw stream to a CUPS queue (application/vnd.cups-raw)
//   PDF:QUEUE     the stream's pages, the PDF FAIL: writes beside the .prn,
//                 to a CUPS queue (application/pdf); PDF: alone to CUPS's
//                 default destination
// A job is the byte stream of one report, unchanged whatever the
// destination. Failures come back as false with a Malay message; a job
// that fails part way is never taken for printed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/print/pdf_render.h"

enum class PrinterKind { File, Device, Queue };

struct PrinterDestination {
    PrinterKind kind;
    std::string target;  // the directory, the device path or the queue name
    bool as_pdf = false;  // a queue sent the PDF pages (PDF:); no queue name: the default
};

// The destination a PENCETAK value names (empty means FAIL:CETAKAN);
// nothing, with a message, when it names none.
std::optional<PrinterDestination> parse_printer(const std::string& setting, std::string* err);
// Why the program can never print to a PENCETAK value, naming the setting
// and the value: one that names no destination, a PERANTI: that is an
// ordinary file or a directory, a FAIL: that is no directory. Empty for a
// value that may work (a device not plugged in yet is not refused here).
std::string printer_setting_problem(const std::string& setting);
// A queue name as CUPS and the user's commands take it: letters, digits,
// "_", "-" and ".", not starting with "-", at most 127.
bool plain_queue_name(const std::string& name);
// Whether CUPS names a default destination within `seconds`: asked only
// when a settings file is first written, to propose PDF: there.
bool cups_default_within(int seconds);

// Where a job that printed went, as the user would name it: the queue and
// the job's id, the file written (its .pdf, or the .prn where no PDF was
// made) or the device.
struct JobPlace {
    PrinterKind kind = PrinterKind::File;
    std::string queue;
    long job_id = 0;
    std::string path;
};

class Printer {
public:
    virtual ~Printer() = default;
    // Whether a job could start now; when not, why() tells the reason.
    virtual bool ready() = 0;
    // Starts a job; "name" tells the report (used in file names).
    virtual bool begin_job(const std::string& name) = 0;
    // Adds bytes to the job. After a failure the rest of the job is passed
    // over and end_job reports that failure.
    virtual bool write(std::string_view bytes) = 0;
    // Finishes the job; true only when all of it reached the destination.
    virtual bool end_job() = 0;
    // The Malay message of the last test or job that failed.
    virtual std::string why() const = 0;
    // What the user should know of the last job although it printed (a
    // part of it that could not be made); empty when nothing.
    virtual std::string notice() const { return {}; }
    // Where the last job went, once end_job has said it printed; nothing
    // before that or after a job that failed.
    virtual std::optional<JobPlace> last_place() const { return std::nullopt; }
};

// A printer for a PENCETAK value, its PDF pages (FAIL: and PDF:) on the
// KERTAS paper; one that names no destination gives a printer that is
// never ready and says why.
std::unique_ptr<Printer> make_printer(const std::string& setting,
                                      pdf::Paper paper = pdf::Paper::A4);

// For tests: keeps each job's bytes and can be told to be not ready or to
// fail while a job is written.
class HeadlessPrinter : public Printer {
public:
    struct Job {
        std::string name;
        std::string bytes;
        bool ended = false;
    };
    bool is_ready = true;
    int not_ready_times = 0;   // the next readiness tests that say not ready
    bool fail_writes = false;  // every write fails, like a printer switched off
    std::vector<Job> jobs;
    // Where a job that printed says it went (nothing: it says nothing).
    std::optional<JobPlace> place;

    bool ready() override;
    bool begin_job(const std::string& name) override;
    bool write(std::string_view bytes) override;
    bool end_job() override;
    std::string why() const override { return why_; }
    std::optional<JobPlace> last_place() const override;

private:
    std::string why_;
    bool failed_ = false;
};

// The printer installed for the process, which takes every job in place
// of the one the job's settings name (a headless one in tests); nullptr
// when none is.
Printer* installed_printer();
// Puts a printer in place; nullptr goes back to the printer each job's
// settings name. Returns the printer installed.
Printer* install_printer(std::unique_ptr<Printer> p);
