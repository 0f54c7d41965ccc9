#include "platform/print/printer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>

#include <cups/cups.h>

#include "platform/print/escp.h"
#include "platform/print/pdf_render.h"
#include "platform/store/store.h"
#include "platform/text/text.h"

namespace {

const char* const NOT_PRINTED = "Laporan tidak dicetak: ";

// Why a device could not be opened or written, in the printer's terms.
std::string device_reason(int err) {
    switch (err) {
    case ENOENT: return "peranti tidak wujud";
    case ENODEV:
    case ENXIO: return "peranti tiada atau tidak bersambung";
    case EACCES:
    case EPERM: return "tiada kebenaran (perlu kumpulan lp)";
    case EBUSY: return "peranti sedang digunakan";
    case EIO: return "ralat peranti (kertas habis atau pencetak tidak sedia)";
    case ENOSPC: return "peranti penuh";
    case EISDIR: return "nama itu ialah direktori";
    case EROFS: return "peranti hanya boleh dibaca";
    case EAGAIN: return "peranti tidak menerima data";
    case EPIPE: return "peranti atau program yang membaca berhenti menerima data";
    default: return "ralat sistem " + std::to_string(err);
    }
}

// A printer device is a character device (a parallel, USB or serial
// port) or a FIFO (a program that takes the stream); anything else under
// that name is refused, never written into.
bool printer_device(const struct stat& st) { return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode); }

// Why a name that exists is no printer device; empty when it is one.
std::string not_a_device(const struct stat& st) {
    if (printer_device(st)) return {};
    if (S_ISDIR(st.st_mode)) return "nama itu ialah direktori, bukan peranti";
    if (S_ISREG(st.st_mode)) return "nama itu ialah fail biasa, bukan peranti";
    return "nama itu bukan peranti aksara atau FIFO";
}

// The directory a directory name sits in ("." for a bare name).
std::string parent_dir(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const auto slash = dir.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : dir.substr(0, slash);
}

// Shared by the real printers: the one failure of a job and its message.
class JobPrinter : public Printer {
public:
    std::string why() const override { return why_; }
    std::string notice() const override { return notice_; }

protected:
    bool not_ready(const std::string& reason) {
        why_ = reason;
        return false;
    }
    bool now_ready() {
        why_.clear();
        return true;
    }
    // The job has failed: the message says so, the rest of it is dropped.
    bool job_failed(const std::string& reason) {
        if (!failed_) why_ = NOT_PRINTED + reason;
        failed_ = true;
        return false;
    }
    void start() {
        failed_ = false;
        in_job_ = true;
        why_.clear();
        notice_.clear();
    }
    bool usable() {
        if (!in_job_) return job_failed("tiada kerja cetak yang dimulakan.");
        return !failed_;
    }
    bool failed_ = false;
    bool in_job_ = false;
    std::string why_;
    std::string notice_;
};

// FAIL:DIR. The stream goes to the .prn file as it comes and through the
// interpreter into the .pdf, a sheet at a time, so a long job needs no
// more memory than one sheet. Both are written under temporary names that
// carry the process id (".~STEM.PID.prn") and take their final names only
// when the job is whole, so a job cut short never looks finished.
class FilePrinter : public JobPrinter {
public:
    FilePrinter(std::string dir, pdf::Paper paper) : dir_(std::move(dir)), paper_(paper) {}
    ~FilePrinter() override { abandon(); }

    // The directory is there and writable, or can be made: its parent is
    // there and writable. Nothing is made here.
    bool ready() override {
        struct stat st;
        if (stat(dir_.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return not_ready("Direktori cetakan " + dir_ + " bukan direktori.");
            if (access(dir_.c_str(), W_OK | X_OK) != 0)
                return not_ready("Direktori cetakan " + dir_ + " tidak boleh ditulis.");
            return now_ready();
        }
        if (errno != ENOENT && errno != ENOTDIR)
            return not_ready(fileio::message(errno, dir_, "dibuka"));
        const std::string parent = parent_dir(dir_);
        if (stat(parent.c_str(), &st) != 0)
            return not_ready("Direktori cetakan " + dir_ + " tidak dapat dibuat: direktori " +
                             parent + " tidak wujud.");
        if (!S_ISDIR(st.st_mode))
            return not_ready("Direktori cetakan " + dir_ + " tidak dapat dibuat: " + parent +
                             " bukan direktori.");
        if (access(parent.c_str(), W_OK | X_OK) != 0)
            return not_ready("Direktori cetakan " + dir_ + " tidak dapat dibuat: direktori " +
                             parent + " tidak boleh ditulis.");
        return now_ready();
    }

    bool begin_job(const std::string& name) override {
        abandon();
        start();
        place_.reset();
        if (!ready()) return job_failed(why_);
        std::string err;
        if (!fileio::make_directory(dir_, &err)) return job_failed(err);
        remove_leftovers();
        stem_ = stamp() + "-" + file_name(name);
        prn_ = temp_name(".prn");
        if (access(prn_.c_str(), F_OK) == 0 && !fileio::remove_file(prn_, &err))
            return job_failed(err);
        prn_fd_ = fileio::create_new(prn_, &err);
        if (prn_fd_ < 0) return job_failed(err);
        written_ = 0;
        // The .prn needs no font; without the right one only the PDF is
        // left out, and the user is told why.
        std::string font;
        if (!pdf::font_available(&font)) {
            notice_ = "PDF tidak dibuat, hanya fail .prn: " + font;
            return true;
        }
        pdf_ = std::make_unique<pdf::PdfWriter>();
        if (!pdf_->open(temp_name(".pdf"), paper_, &err)) return job_failed(err);
        reader_ = std::make_unique<escp::Interpreter>([this](const escp::Page& page) {
            std::string e;
            if (!failed_ && !pdf_->draw(page, &e)) job_failed(e);
        });
        return true;
    }

    bool write(std::string_view bytes) override {
        if (!usable()) return false;
        std::string err;
        if (!fileio::write_at(prn_fd_, prn_, bytes.data(), bytes.size(), written_, &err))
            return job_failed(err);
        written_ += bytes.size();
        if (reader_) reader_->feed(bytes);
        return !failed_;
    }

    bool end_job() override {
        if (!usable()) {
            abandon();
            return false;
        }
        std::string err;
        if (reader_) reader_->finish();
        if (pdf_ && !failed_ && !pdf_->close(&err)) job_failed(err);
        const std::string prn = temp_name(".prn");
        if (!failed_ && !fileio::sync(prn_fd_, prn, &err)) job_failed(err);
        if (!failed_) {
            const int fd = prn_fd_;
            prn_fd_ = -1;  // closed either way: a failed close is not retried
            if (::close(fd) != 0) job_failed(fileio::message(errno, prn, "ditulis"));
        }
        if (!failed_) put_in_place();
        const bool ok = !failed_;
        abandon();
        return ok;
    }

    std::optional<JobPlace> last_place() const override { return place_; }

private:
    static std::string stamp() {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        localtime_r(&now, &t);
        char buf[32];
        std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &t);
        return buf;
    }
    // The report's name as part of a file name: letters, digits, "_", "-".
    static std::string file_name(const std::string& name) {
        std::string out;
        for (unsigned char c : name.substr(0, 40))
            out += std::isalnum(c) || c == '_' || c == '-' ? static_cast<char>(c) : '_';
        return out.empty() ? "LAPORAN" : out;
    }
    std::string temp_name(const std::string& ext) const {
        return dir_ + "/.~" + stem_ + "." + std::to_string(getpid()) + ext;
    }
    // The process id in the name of a job file being written, 0 for a
    // name that is none.
    static pid_t writer_of(const std::string& name) {
        if (name.size() < 8 || name.compare(0, 2, ".~") != 0) return 0;
        const std::string ext = name.substr(name.size() - 4);
        if (ext != ".prn" && ext != ".pdf") return 0;
        const std::string rest = name.substr(0, name.size() - 4);
        const auto dot = rest.rfind('.');
        if (dot == std::string::npos || dot + 1 == rest.size() || rest.size() - dot > 11) return 0;
        long pid = 0;
        for (char c : rest.substr(dot + 1)) {
            if (c < '0' || c > '9') return 0;
            pid = pid * 10 + (c - '0');
        }
        return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
    }
    // Job files whose writer is gone (killed, or the machine went down);
    // those of another copy of the program still printing are left alone.
    void remove_leftovers() {
        std::vector<std::string> gone;
        fileio::each_entry(dir_, [&](const char* name) {
            const pid_t pid = writer_of(name);
            if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH)
                gone.push_back(dir_ + "/" + name);
        });
        for (const std::string& f : gone) fileio::remove_file(f, nullptr);
    }
    // The finished files take the first free pair of names: the stem, then
    // "-2", "-3", ... A job never takes the name of an earlier one, nor of
    // one that another copy of the program puts in place at the same time.
    void put_in_place() {
        const std::string prn = temp_name(".prn"), pdf = temp_name(".pdf");
        const std::string base = dir_ + "/" + stem_;
        std::string err;
        for (int n = 1; n < 1000; ++n) {
            const std::string final_stem = n == 1 ? base : base + "-" + std::to_string(n);
            bool taken = false;
            if (!pdf_ && access((final_stem + ".pdf").c_str(), F_OK) == 0) continue;
            if (!fileio::rename_new(prn, final_stem + ".prn", &taken, &err)) {
                if (taken) continue;
                job_failed(err);
                return;
            }
            if (!pdf_ || fileio::rename_new(pdf, final_stem + ".pdf", &taken, &err)) {
                place_ = JobPlace{PrinterKind::File, {}, 0, final_stem + (pdf_ ? ".pdf" : ".prn")};
                return;
            }
            // The .prn goes back under its temporary name before the next try.
            std::string back;
            if (!fileio::rename_over(final_stem + ".prn", prn, &back)) {
                job_failed(back);
                return;
            }
            if (!taken) {
                job_failed(err);
                return;
            }
        }
        job_failed("tiada nama fail yang bebas dalam " + dir_ + ".");
    }
    // Ends a job: nothing of one that is not whole stays on disk, and the
    // temporary files are gone either way.
    void abandon() {
        reader_.reset();
        pdf_.reset();  // removes an unfinished .pdf
        if (prn_fd_ >= 0) ::close(prn_fd_);
        prn_fd_ = -1;
        if (!stem_.empty()) {
            fileio::discard_file(temp_name(".prn"));
            fileio::discard_file(temp_name(".pdf"));
        }
        stem_.clear();
        in_job_ = false;
    }

    std::string dir_;
    pdf::Paper paper_;  // of the .pdf
    std::string stem_;  // of the job being written
    std::string prn_;   // its .prn under the temporary name
    int prn_fd_ = -1;
    std::uint64_t written_ = 0;
    std::unique_ptr<pdf::PdfWriter> pdf_;
    std::unique_ptr<escp::Interpreter> reader_;
    std::optional<JobPlace> place_;  // of the last job, once it is in place
};

// PERANTI:PATH: the raw stream straight to a character device or a FIFO.
class DevicePrinter : public JobPrinter {
public:
    explicit DevicePrinter(std::string path) : path_(std::move(path)) {}
    ~DevicePrinter() override {
        if (fd_ >= 0) ::close(fd_);
    }

    // Looks without opening: opening and closing a FIFO would end the
    // reader waiting on it before the job has begun.
    bool ready() override {
        struct stat st;
        if (stat(path_.c_str(), &st) != 0) return not_ready(cannot_open(errno));
        if (const std::string why = not_a_device(st); !why.empty())
            return not_ready("Pencetak " + path_ + " tidak boleh digunakan: " + why + ".");
        if (access(path_.c_str(), W_OK) != 0) return not_ready(cannot_open(errno));
        return now_ready();
    }

    // Opened once, without waiting (a FIFO with no reader fails at once),
    // never created; checked again now that it is open; a terminal (a
    // serial or USB printer seen as one) in raw mode, so that its line
    // discipline passes every byte as it is.
    bool begin_job(const std::string&) override {
        close_device();
        start();
        printed_ = false;
        fd_ = ::open(path_.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (fd_ < 0 && errno == ENXIO && stat(path_.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
            return job_failed("pencetak " + path_ + " tidak dapat dibuka: tiada program yang "
                              "membaca FIFO itu.");
        if (fd_ < 0) return job_failed(lower_first(cannot_open(errno)));
        if (fstat(fd_, &st) != 0) return job_failed(lower_first(cannot_open(errno)));
        if (const std::string why = not_a_device(st); !why.empty())
            return job_failed("pencetak " + path_ + " tidak boleh digunakan: " + why + ".");
        const int flags = fcntl(fd_, F_GETFL);
        if (flags < 0 || fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return job_failed(lower_first(cannot_open(errno)));
        termios mode;
        if (isatty(fd_) && tcgetattr(fd_, &mode) == 0) {
            cfmakeraw(&mode);
            if (tcsetattr(fd_, TCSANOW, &mode) != 0)
                return job_failed("pencetak " + path_ + " tidak dapat disediakan: " +
                                  device_reason(errno) + ".");
        }
        return true;
    }

    bool write(std::string_view bytes) override {
        if (!usable()) return false;
        while (!bytes.empty()) {
            const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0)
                return job_failed("pencetak " + path_ + " tidak dapat ditulis: " +
                                  device_reason(done < 0 ? errno : EIO) + ".");
            bytes.remove_prefix(static_cast<std::size_t>(done));
        }
        return true;
    }

    bool end_job() override {
        if (usable()) {
            const int fd = fd_;
            fd_ = -1;  // closed either way: a failed close is not retried
            if (::close(fd) != 0)
                job_failed("pencetak " + path_ + " tidak dapat ditulis: " + device_reason(errno) +
                           ".");
        }
        close_device();
        printed_ = !failed_;
        return printed_;
    }

    std::optional<JobPlace> last_place() const override {
        if (!printed_) return std::nullopt;
        return JobPlace{PrinterKind::Device, {}, 0, path_};
    }

private:
    std::string cannot_open(int err) const {
        return "Pencetak " + path_ + " tidak dapat dibuka: " + device_reason(err) + ".";
    }
    static std::string lower_first(std::string s) {
        if (!s.empty()) s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(s[0])));
        return s;
    }
    void close_device() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        in_job_ = false;
    }
    std::string path_;
    int fd_ = -1;
    bool printed_ = false;  // the last job reached the device whole
};

// CUPS, reached through libcups as it is set up here (CUPS_SERVER,
// client.conf or the local socket).
struct HttpClose {
    void operator()(http_t* h) const { httpClose(h); }
};
using Http = std::unique_ptr<http_t, HttpClose>;
struct IppDelete {
    void operator()(ipp_t* i) const { ippDelete(i); }
};
using Ipp = std::unique_ptr<ipp_t, IppDelete>;

// A wait on the scheduler that gives up at its deadline; gave_up tells a
// scheduler that did not answer from one that refused.
struct CupsWait {
    std::chrono::steady_clock::time_point deadline;
    bool gave_up = false;
};

int still_waiting(http_t*, void* data) {
    auto* w = static_cast<CupsWait*>(data);
    w->gave_up = std::chrono::steady_clock::now() >= w->deadline;
    return w->gave_up ? 0 : 1;
}

// A connection to the scheduler whose every wait ends by w's deadline;
// none when it cannot be reached in time. Where the scheduler is, is
// looked up again each time, as the settings file is read again.
Http cups_connect(CupsWait& w) {
    cupsSetServer(nullptr);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          w.deadline - std::chrono::steady_clock::now())
                          .count();
    Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                           static_cast<int>(std::max<long long>(left, 1)), nullptr));
    if (http) httpSetTimeout(http.get(), 0.25, still_waiting, &w);
    return http;
}

CupsWait wait_for(int seconds) {
    return {std::chrono::steady_clock::now() + std::chrono::seconds(seconds)};
}

// The destination CUPS prints to when none is named (LPDEST, PRINTER,
// lpoptions, then the scheduler's default); empty when there is none.
std::string default_destination(http_t* http) {
    cups_dest_t* dest = cupsGetNamedDest(http, nullptr, nullptr);
    const std::string name = dest && dest->name ? dest->name : "";
    cupsFreeDests(dest ? 1 : 0, dest);
    return name;
}

// What a failed request of CUPS means, after "sistem cetak" or the queue.
std::string cups_failure(const CupsWait& w, const std::string& queue) {
    if (w.gave_up) return "sistem cetak tidak menjawab.";
    switch (cupsLastError()) {
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE: return "sistem cetak (CUPS) tidak berjalan.";
    case IPP_STATUS_ERROR_NOT_FOUND: return "barisan cetak " + queue + " tidak dikenali.";
    default: break;
    }
    const char* why = cupsLastErrorString();
    return "barisan cetak " + queue + " menolak kerja ini" +
           (why && *why ? " (" + std::string(why) + ")" : "") + ".";
}

std::string upper_first(std::string s) {
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

// Why a queue takes no job now, from its own attributes: printer-state
// (stopped: disabled), printer-is-accepting-jobs, and the reason CUPS
// keeps (printer-state-message, else printer-state-reasons); empty when
// it takes jobs.
std::string queue_refusal(http_t* http, CupsWait& w, const std::string& queue) {
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                     "/printers/%s", queue.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    static const char* const wanted[] = {"printer-state", "printer-is-accepting-jobs",
                                         "printer-state-reasons", "printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4,
                  nullptr, wanted);
    const Ipp answer(cupsDoRequest(http, request, "/"));
    ipp_attribute_t* state = answer ? ippFindAttribute(answer.get(), "printer-state", IPP_TAG_ENUM)
                                    : nullptr;
    if (!state) {
        if (answer || cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
            return "Barisan cetak " + queue + " tidak dikenali.";
        return upper_first(cups_failure(w, queue));
    }
    std::string why;
    if (auto* m = ippFindAttribute(answer.get(), "printer-state-message", IPP_TAG_TEXT))
        why = strip(ippGetString(m, 0, nullptr));
    if (auto* r = ippFindAttribute(answer.get(), "printer-state-reasons", IPP_TAG_KEYWORD);
        r && why.empty()) {
        for (int i = 0; i < ippGetCount(r); ++i)
            if (const std::string k = ippGetString(r, i, nullptr); k != "none")
                why += (why.empty() ? "" : ", ") + k;
    }
    const std::string with = why.empty() ? "" : " (" + why + ")";
    if (ippGetInteger(state, 0) == IPP_PSTATE_STOPPED)
        return "Barisan cetak " + queue + " tidak diaktifkan" + with + ".";
    auto* accepting = ippFindAttribute(answer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    if (accepting && !ippGetBoolean(accepting, 0))
        return "Barisan cetak " + queue + " tidak menerima kerja cetak" + with + ".";
    return {};
}

// LP:QUEUE and PDF:QUEUE (PDF: alone: CUPS's default destination). LP:
// sends the raw stream, PDF: the stream's A4 pages as FAIL: draws them.
// The job is gathered whole in a temporary file first, so a job that
// fails part way never reaches CUPS; it is then created, its document
// sent and its id kept, and a job that fails once created is cancelled.
class QueuePrinter : public JobPrinter {
public:
    QueuePrinter(std::string queue, bool as_pdf, pdf::Paper paper)
        : queue_(std::move(queue)), as_pdf_(as_pdf), paper_(paper) {}
    ~QueuePrinter() override { drop(); }

    bool ready() override {
        if (!queue_.empty() && !plain_queue_name(queue_))
            return not_ready("Nama barisan cetak " + queue_ + " tidak sah.");
        std::string font;
        if (as_pdf_ && !pdf::font_available(&font))
            return not_ready("PDF tidak dapat dibuat: " + font);
        CupsWait w = wait_for(20);
        const Http http = cups_connect(w);
        if (!http)
            return not_ready(w.gave_up ? "Sistem cetak tidak menjawab."
                                       : "Sistem cetak (CUPS) tidak berjalan.");
        std::string queue = queue_;
        if (queue.empty() && (queue = default_destination(http.get())).empty())
            return not_ready(w.gave_up ? "Sistem cetak tidak menjawab."
                                       : "Sistem cetak (CUPS) tiada barisan cetak lalai.");
        const std::string refusal = queue_refusal(http.get(), w, queue);
        return refusal.empty() ? now_ready() : not_ready(refusal);
    }

    bool begin_job(const std::string& name) override {
        drop();
        start();
        place_.reset();
        if (!queue_.empty() && !plain_queue_name(queue_))
            return job_failed("nama barisan cetak " + queue_ + " tidak sah.");
        title_ = name;
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/raporix-cetak-XXXXXX";
        std::string err;
        fd_ = fileio::create_unique(&path_, &err);
        if (fd_ < 0) return job_failed(err);
        written_ = 0;
        if (!as_pdf_) {
            fileio::discard_file(path_);  // nameless from now on: gone with the descriptor
            return true;
        }
        // The PDF beside the name kept for it, which no other job then takes.
        pdf_ = std::make_unique<pdf::PdfWriter>();
        if (!pdf_->open(path_ + ".pdf", paper_, &err)) return job_failed(err);
        reader_ = std::make_unique<escp::Interpreter>([this](const escp::Page& page) {
            std::string e;
            if (!failed_ && !pdf_->draw(page, &e)) job_failed(e);
        });
        return true;
    }

    bool write(std::string_view bytes) override {
        if (!usable()) return false;
        if (reader_) {
            reader_->feed(bytes);
            return !failed_;
        }
        std::string err;
        if (!fileio::write_at(fd_, path_, bytes.data(), bytes.size(), written_, &err))
            return job_failed(err);
        written_ += bytes.size();
        return true;
    }

    bool end_job() override {
        if (usable() && finish_document()) send();
        drop();
        return !failed_;
    }

    std::optional<JobPlace> last_place() const override { return place_; }

private:
    // The document whole, read from its start: the stream, or its PDF.
    bool finish_document() {
        if (!reader_) return lseek(fd_, 0, SEEK_SET) == 0 || job_failed("fail sementara rosak.");
        reader_->finish();
        std::string err;
        if (failed_) return false;
        if (!pdf_->close(&err)) return job_failed(err);
        ::close(fd_);
        fd_ = ::open((path_ + ".pdf").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return job_failed(fileio::message(errno, path_ + ".pdf", "dibaca"));
        return true;
    }

    // Creates the job, sends the document and keeps the job's id; a job
    // that fails once created is cancelled.
    void send() {
        CupsWait w = wait_for(300);
        const Http http = cups_connect(w);
        if (!http) {
            job_failed(w.gave_up ? "sistem cetak tidak menjawab."
                                 : "sistem cetak (CUPS) tidak berjalan.");
            return;
        }
        std::string queue = queue_;
        if (queue.empty() && (queue = default_destination(http.get())).empty()) {
            job_failed("sistem cetak (CUPS) tiada barisan cetak lalai.");
            return;
        }
        const int id = cupsCreateJob(http.get(), queue.c_str(), title_.c_str(), 0, nullptr);
        if (id <= 0) {
            job_failed(cups_failure(w, queue));
            return;
        }
        if (!send_document(http.get(), queue, id)) {
            job_failed(cups_failure(w, queue));
            CupsWait again = wait_for(20);
            if (const Http other = cups_connect(again))
                cupsCancelJob2(other.get(), queue.c_str(), id, 0);
            return;
        }
        place_ = JobPlace{PrinterKind::Queue, queue, id, {}};
    }

    bool send_document(http_t* http, const std::string& queue, int id) {
        const char* format = as_pdf_ ? CUPS_FORMAT_PDF : CUPS_FORMAT_RAW;
        if (cupsStartDocument(http, queue.c_str(), id, title_.c_str(), format, 1) !=
            HTTP_STATUS_CONTINUE)
            return false;
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) break;
            if (cupsWriteRequestData(http, buf, static_cast<std::size_t>(n)) != HTTP_STATUS_CONTINUE)
                return false;
        }
        return cupsFinishDocument(http, queue.c_str()) == IPP_STATUS_OK;
    }

    void drop() {
        reader_.reset();
        pdf_.reset();  // removes an unfinished .pdf
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (as_pdf_ && !path_.empty()) {
            fileio::discard_file(path_ + ".pdf");
            fileio::discard_file(path_);
        }
        path_.clear();
        in_job_ = false;
    }

    std::string queue_;  // empty: CUPS's default destination
    bool as_pdf_;
    pdf::Paper paper_;  // of the PDF pages
    std::string title_;
    std::string path_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
    std::unique_ptr<pdf::PdfWriter> pdf_;
    std::unique_ptr<escp::Interpreter> reader_;
    std::optional<JobPlace> place_;
};

// A PENCETAK value that names no destination: never ready, says why.
class UnusablePrinter : public JobPrinter {
public:
    explicit UnusablePrinter(std::string reason) : reason_(std::move(reason)) {}
    bool ready() override { return not_ready(reason_); }
    bool begin_job(const std::string&) override {
        start();
        return job_failed(reason_);
    }
    bool write(std::string_view) override { return false; }
    bool end_job() override {
        in_job_ = false;
        return false;
    }

private:
    std::string reason_;
};

// The printer installed for the process in place of the one each job's
// settings name: a facility, as a terminal backend is, not a setting.
std::unique_ptr<Printer>& installed() {
    static std::unique_ptr<Printer> printer;
    return printer;
}

}  // namespace

bool plain_queue_name(const std::string& name) {
    if (name.empty() || name.size() > 127 || name[0] == '-') return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

bool cups_default_within(int seconds) {
    CupsWait w = wait_for(seconds);
    const Http http = cups_connect(w);
    return http && !default_destination(http.get()).empty() &&
           std::chrono::steady_clock::now() <= w.deadline;
}

std::optional<PrinterDestination> parse_printer(const std::string& setting, std::string* err) {
    const std::string value = strip(setting);
    if (value.empty()) return PrinterDestination{PrinterKind::File, "CETAKAN"};
    const auto colon = value.find(':');
    const std::string kind = upper(strip(value.substr(0, colon)));
    const std::string target = colon == std::string::npos ? "" : strip(value.substr(colon + 1));
    auto bad = [&](const std::string& why) -> std::optional<PrinterDestination> {
        if (err) *err = "Tetapan PENCETAK \"" + nul_shown(value) + "\" tidak sah: " + why;
        return std::nullopt;
    };
    // It would cut the device path or the directory short.
    if (value.find('\0') != std::string::npos) return bad("nilai itu mengandungi aksara NUL.");
    std::optional<PrinterKind> k;
    if (kind == "FAIL")
        k = PrinterKind::File;
    else if (kind == "PERANTI")
        k = PrinterKind::Device;
    else if (kind == "LP" || kind == "PDF")
        k = PrinterKind::Queue;
    if (colon == std::string::npos || !k)
        return bad("gunakan FAIL:DIREKTORI, PERANTI:LALUAN, LP:BARISAN atau PDF:BARISAN.");
    // PDF: alone is CUPS's default destination.
    if (target.empty() && kind != "PDF") return bad("tiada nama selepas \":\".");
    if (*k == PrinterKind::Queue && !target.empty() && !plain_queue_name(target))
        return bad("nama barisan cetak hanya boleh mengandungi huruf, angka, _ - dan .");
    return PrinterDestination{*k, target, kind == "PDF"};
}

std::string printer_setting_problem(const std::string& setting) {
    std::string err;
    const auto dest = parse_printer(setting, &err);
    if (!dest) return err;
    if (dest->kind == PrinterKind::Queue) return {};
    const std::string head = "Tetapan PENCETAK \"" + strip(setting) + "\" tidak sah: ";
    struct stat st;
    if (stat(dest->target.c_str(), &st) != 0) return {};  // a printer not plugged in yet
    if (dest->kind == PrinterKind::Device && !printer_device(st)) return head + not_a_device(st) + ".";
    if (dest->kind == PrinterKind::File && !S_ISDIR(st.st_mode))
        return head + "nama itu bukan direktori.";
    return {};
}

std::unique_ptr<Printer> make_printer(const std::string& setting, pdf::Paper paper) {
    std::string err;
    const auto dest = parse_printer(setting, &err);
    if (!dest) return std::make_unique<UnusablePrinter>(err);
    switch (dest->kind) {
    case PrinterKind::File: return std::make_unique<FilePrinter>(dest->target, paper);
    case PrinterKind::Device: return std::make_unique<DevicePrinter>(dest->target);
    case PrinterKind::Queue: break;
    }
    return std::make_unique<QueuePrinter>(dest->target, dest->as_pdf, paper);
}

Printer* installed_printer() { return installed().get(); }

Printer* install_printer(std::unique_ptr<Printer> p) {
    installed() = std::move(p);
    return installed().get();
}

bool HeadlessPrinter::ready() {
    const bool ok = is_ready && not_ready_times == 0;
    if (not_ready_times > 0) --not_ready_times;
    why_ = ok ? "" : "Pencetak belum bersedia (ujian).";
    return ok;
}

bool HeadlessPrinter::begin_job(const std::string& name) {
    jobs.push_back(Job{name, {}, false});
    failed_ = false;
    why_.clear();
    return true;
}

bool HeadlessPrinter::write(std::string_view bytes) {
    if (jobs.empty() || jobs.back().ended || failed_ || fail_writes) {
        if (!failed_) why_ = std::string(NOT_PRINTED) + "pencetak berhenti menerima data (ujian).";
        failed_ = true;
        return false;
    }
    jobs.back().bytes.append(bytes);
    return true;
}

bool HeadlessPrinter::end_job() {
    if (jobs.empty()) return false;
    jobs.back().ended = !failed_;
    return !failed_;
}

std::optional<JobPlace> HeadlessPrinter::last_place() const {
    if (jobs.empty() || !jobs.back().ended) return std::nullopt;
    return place;
}
