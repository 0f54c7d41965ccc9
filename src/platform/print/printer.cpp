#include "platform/print/printer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "platform/print/escp.h"
#include "platform/print/pdf_render.h"
#include "platform/store/store.h"
#include "platform/text/text.h"

extern char** environ;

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
    default: return "ralat sistem " + std::to_string(err);
    }
}

// Opens for writing without waiting for a reader (a FIFO) or the device
// (O_NONBLOCK), then writes block as usual. -1 with errno on failure.
int open_device(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Runs a program found on PATH with the arguments as given, no shell in
// between, in the C locale so its messages read the same everywhere.
// Standard input comes from in_fd (or /dev/null); standard output and
// error are gathered into "output" (the first 64 KiB). Returns the exit
// status, 127 when the program could not be run, -1 when it had to be
// stopped after the time limit.
int run_program(const std::vector<std::string>& args, int in_fd, std::string& output,
                int limit_seconds) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_text{"LC_ALL=C", "LANG=C"};
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("LC_", 0) != 0 && v.rfind("LANG=", 0) != 0 && v.rfind("LANGUAGE=", 0) != 0)
            env_text.push_back(v);
    }
    std::vector<char*> envp;
    for (std::string& v : env_text) envp.push_back(v.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return 127;
    const int null_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_fd >= 0 ? in_fd : null_fd, 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (null_fd >= 0) ::close(null_fd);
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        return 127;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
    bool stopped = false;
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{out[0], POLLIN, 0};
        const int n = left > 0 ? poll(&p, 1, static_cast<int>(left)) : 0;
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            kill(pid, SIGKILL);
            stopped = true;
            break;
        }
        const ssize_t got = read(out[0], buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (output.size() < 65536) output.append(buf, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (stopped) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string first_line(const std::string& text) {
    const std::string line = strip(text.substr(0, text.find('\n')));
    return line.empty() ? "" : " (" + line + ")";
}

// Shared by the real printers: the one failure of a job and its message.
class JobPrinter : public Printer {
public:
    std::string why() const override { return why_; }

protected:
    bool not_ready(const std::string& reason) {
        why_ = reason;
        return false;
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
    }
    bool usable() {
        if (!in_job_) return job_failed("tiada kerja cetak yang dimulakan.");
        return !failed_;
    }
    bool failed_ = false;
    bool in_job_ = false;
    std::string why_;
};

// FAIL:DIR. The stream goes to the .prn file as it comes and through the
// interpreter into the .pdf, a sheet at a time, so a long job needs no
// more memory than one sheet.
class FilePrinter : public JobPrinter {
public:
    explicit FilePrinter(std::string dir) : dir_(std::move(dir)) {}
    ~FilePrinter() override { abandon(); }

    bool ready() override {
        std::error_code ec;
        fileio::make_directories(dir_, nullptr);
        if (!std::filesystem::is_directory(dir_, ec))
            return not_ready("Direktori cetakan " + dir_ + " tidak dapat dibuat.");
        if (access(dir_.c_str(), W_OK | X_OK) != 0)
            return not_ready("Direktori cetakan " + dir_ + " tidak boleh ditulis.");
        return true;
    }

    bool begin_job(const std::string& name) override {
        abandon();
        start();
        if (!ready()) return job_failed(why_);
        const std::string base = dir_ + "/" + stamp() + "-" + file_name(name);
        // A job never takes the name of an earlier one: the same report twice
        // in one second gets "-2", "-3", ...
        for (int n = 1; prn_fd_ < 0 && n < 1000; ++n) {
            const std::string stem = n == 1 ? base : base + "-" + std::to_string(n);
            if (access((stem + ".pdf").c_str(), F_OK) == 0) continue;
            std::string err;
            prn_fd_ = fileio::create_new(stem + ".prn", &err);
            if (prn_fd_ < 0 && errno != EEXIST) return job_failed(err);
            if (prn_fd_ >= 0) stem_ = stem;
        }
        if (prn_fd_ < 0) return job_failed("tiada nama fail yang bebas dalam " + dir_ + ".");
        written_ = 0;
        pdf_ = std::make_unique<pdf::PdfWriter>();
        std::string err;
        if (!pdf_->open(stem_ + ".pdf", &err)) return job_failed(err);
        reader_ = std::make_unique<escp::Interpreter>([this](escp::Page&& page) {
            std::string e;
            if (!failed_ && !pdf_->draw(page, &e)) job_failed(e);
        });
        return true;
    }

    bool write(std::string_view bytes) override {
        if (!usable()) return false;
        std::string err;
        if (!fileio::write_at(prn_fd_, stem_ + ".prn", bytes.data(), bytes.size(), written_, &err))
            return job_failed(err);
        written_ += bytes.size();
        reader_->feed(bytes);
        return !failed_;
    }

    bool end_job() override {
        if (!usable()) {
            abandon();
            return false;
        }
        reader_->finish();
        std::string err;
        if (!failed_ && !pdf_->close(&err)) job_failed(err);
        if (!failed_ && !fileio::sync(prn_fd_, stem_ + ".prn", &err)) job_failed(err);
        if (!failed_) {
            const int fd = prn_fd_;
            prn_fd_ = -1;  // closed either way: a failed close is not retried
            if (::close(fd) != 0) {
                job_failed(fileio::message(errno, stem_ + ".prn", "ditulis"));
                fileio::discard_file(stem_ + ".prn");
                fileio::discard_file(stem_ + ".pdf");
            }
        }
        const bool ok = !failed_;
        abandon();
        return ok;
    }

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
    // Ends a job that is not whole: nothing of it stays on disk that could
    // pass for a printed report.
    void abandon() {
        reader_.reset();
        pdf_.reset();  // removes an unfinished .pdf
        if (prn_fd_ >= 0) {
            ::close(prn_fd_);
            prn_fd_ = -1;
            fileio::discard_file(stem_ + ".prn");
            fileio::discard_file(stem_ + ".pdf");
        }
        in_job_ = false;
    }

    std::string dir_;
    std::string stem_;
    int prn_fd_ = -1;
    std::uint64_t written_ = 0;
    std::unique_ptr<pdf::PdfWriter> pdf_;
    std::unique_ptr<escp::Interpreter> reader_;
};

// PERANTI:PATH: the raw stream straight to the device.
class DevicePrinter : public JobPrinter {
public:
    explicit DevicePrinter(std::string path) : path_(std::move(path)) {}
    ~DevicePrinter() override {
        if (fd_ >= 0) ::close(fd_);
    }

    bool ready() override {
        const int fd = open_device(path_);
        if (fd < 0)
            return not_ready("Pencetak " + path_ + " tidak dapat dibuka: " + device_reason(errno) +
                             ".");
        ::close(fd);
        return true;
    }

    bool begin_job(const std::string&) override {
        close_device();
        start();
        fd_ = open_device(path_);
        if (fd_ < 0)
            return job_failed("pencetak " + path_ + " tidak dapat dibuka: " + device_reason(errno) +
                              ".");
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
        return !failed_;
    }

private:
    void close_device() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        in_job_ = false;
    }
    std::string path_;
    int fd_ = -1;
};

// LP:QUEUE. The job is gathered in a nameless temporary file and handed
// to lp whole at its end, so a job that fails part way is never queued.
class QueuePrinter : public JobPrinter {
public:
    explicit QueuePrinter(std::string queue) : queue_(std::move(queue)) {}
    ~QueuePrinter() override { drop(); }

    bool ready() override {
        if (!plain_queue_name(queue_))
            return not_ready("Nama barisan cetak " + queue_ + " tidak sah.");
        std::string out;
        const int status = run_program({"lpstat", "-p", queue_}, -1, out, 20);
        if (status == 127)
            return not_ready("Arahan lpstat tiada: sistem cetak (CUPS) tidak dipasang.");
        if (status == -1) return not_ready("Sistem cetak tidak menjawab.");
        if (status != 0)
            return not_ready("Barisan cetak " + queue_ + " tidak dikenali" + first_line(out) + ".");
        // "printer Q is idle.  enabled since ..." or "printer Q disabled since ..."
        const std::string head = "printer " + queue_ + " ";
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(head, 0) != 0) continue;
            if (line.find(" enabled") != std::string::npos) return true;
            return not_ready("Barisan cetak " + queue_ + " tidak diaktifkan.");
        }
        return not_ready("Barisan cetak " + queue_ + " tidak dikenali.");
    }

    bool begin_job(const std::string&) override {
        drop();
        start();
        if (!plain_queue_name(queue_))
            return job_failed("nama barisan cetak " + queue_ + " tidak sah.");
        const char* tmp = std::getenv("TMPDIR");
        path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/raporix-cetak-XXXXXX";
        fd_ = mkostemp(path_.data(), O_CLOEXEC);
        if (fd_ < 0) return job_failed(fileio::message(errno, path_, "dicipta"));
        fileio::discard_file(path_);  // nameless from now on: gone with the descriptor
        written_ = 0;
        return true;
    }

    bool write(std::string_view bytes) override {
        if (!usable()) return false;
        std::string err;
        if (!fileio::write_at(fd_, path_, bytes.data(), bytes.size(), written_, &err))
            return job_failed(err);
        written_ += bytes.size();
        return true;
    }

    bool end_job() override {
        if (usable()) {
            lseek(fd_, 0, SEEK_SET);
            std::string out;
            const int status = run_program({"lp", "-d", queue_, "-o", "raw"}, fd_, out, 300);
            if (status == 127)
                job_failed("arahan lp tiada: sistem cetak (CUPS) tidak dipasang.");
            else if (status == -1)
                job_failed("sistem cetak tidak menjawab.");
            else if (status != 0)
                job_failed("barisan cetak " + queue_ + " menolak kerja ini" + first_line(out) +
                           ".");
        }
        drop();
        return !failed_;
    }

private:
    void drop() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        in_job_ = false;
    }
    std::string queue_;
    std::string path_;
    int fd_ = -1;
    std::uint64_t written_ = 0;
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

struct Installed {
    std::unique_ptr<Printer> printer;
    bool from_setting = false;
    std::string setting;
    std::string handed;  // the PENCETAK value set_printer_setting gave
};

Installed& installed() {
    static Installed i;
    return i;
}

}  // namespace

bool plain_queue_name(const std::string& name) {
    if (name.empty() || name.size() > 127 || name[0] == '-') return false;
    for (unsigned char c : name)
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '.') return false;
    return true;
}

std::optional<PrinterDestination> parse_printer(const std::string& setting, std::string* err) {
    const std::string value = strip(setting);
    if (value.empty()) return PrinterDestination{PrinterKind::File, "CETAKAN"};
    const auto colon = value.find(':');
    const std::string kind = upper(strip(value.substr(0, colon)));
    const std::string target = colon == std::string::npos ? "" : strip(value.substr(colon + 1));
    auto bad = [&](const std::string& why) -> std::optional<PrinterDestination> {
        if (err) *err = "Tetapan PENCETAK \"" + value + "\" tidak sah: " + why;
        return std::nullopt;
    };
    std::optional<PrinterKind> k;
    if (kind == "FAIL")
        k = PrinterKind::File;
    else if (kind == "PERANTI")
        k = PrinterKind::Device;
    else if (kind == "LP")
        k = PrinterKind::Queue;
    if (colon == std::string::npos || !k)
        return bad("gunakan FAIL:DIREKTORI, PERANTI:LALUAN atau LP:BARISAN.");
    if (target.empty()) return bad("tiada nama selepas \":\".");
    if (*k == PrinterKind::Queue && !plain_queue_name(target))
        return bad("nama barisan cetak hanya boleh mengandungi huruf, angka, _ - dan .");
    return PrinterDestination{*k, target};
}

std::unique_ptr<Printer> make_printer(const std::string& setting) {
    std::string err;
    const auto dest = parse_printer(setting, &err);
    if (!dest) return std::make_unique<UnusablePrinter>(err);
    switch (dest->kind) {
    case PrinterKind::File: return std::make_unique<FilePrinter>(dest->target);
    case PrinterKind::Device: return std::make_unique<DevicePrinter>(dest->target);
    case PrinterKind::Queue: break;
    }
    return std::make_unique<QueuePrinter>(dest->target);
}

Printer& printer() {
    Installed& i = installed();
    // Made again when the setting has changed since (the settings file is
    // read at start-up, after the first use is possible).
    if (!i.printer || (i.from_setting && i.setting != i.handed)) {
        i.printer = make_printer(i.handed);
        i.from_setting = true;
        i.setting = i.handed;
    }
    return *i.printer;
}

void set_printer_setting(const std::string& setting) { installed().handed = setting; }

Printer* install_printer(std::unique_ptr<Printer> p) {
    Installed& i = installed();
    i.printer = std::move(p);
    i.from_setting = false;
    return i.printer ? i.printer.get() : &printer();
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
