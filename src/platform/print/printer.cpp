#include "platform/print/printer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "platform/print/escp.h"
#include "platform/print/pdf_render.h"
#include "platform/store/store.h"
#include "platform/text/text.h"

extern char** environ;

namespace {

// The paper of the .pdf beside each FAIL: job, as last handed down.
pdf::Paper handed_paper();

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
    explicit FilePrinter(std::string dir) : dir_(std::move(dir)) {}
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
        if (!pdf_->open(temp_name(".pdf"), handed_paper(), &err)) return job_failed(err);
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

// LP:QUEUE. The job is gathered in a nameless temporary file and handed
// to lp whole at its end, so a job that fails part way is never queued.
class QueuePrinter : public JobPrinter {
public:
    explicit QueuePrinter(std::string queue) : queue_(std::move(queue)) {}
    ~QueuePrinter() override { drop(); }

    // What lpstat says of the scheduler and of the queue: enabled (-p) and
    // accepting jobs (-a); a queue that cupsreject turned away takes no
    // job even while enabled. The reason CUPS keeps is shown with either.
    bool ready() override {
        if (!plain_queue_name(queue_))
            return not_ready("Nama barisan cetak " + queue_ + " tidak sah.");
        std::string out;
        const int status =
            run_program({"lpstat", "-r", "-p", queue_, "-a", queue_}, -1, out, 20);
        if (status == 127)
            return not_ready("Arahan lpstat tiada: sistem cetak (CUPS) tidak dipasang.");
        if (status == -1) return not_ready("Sistem cetak tidak menjawab.");
        if (out.find("scheduler is not running") != std::string::npos)
            return not_ready("Sistem cetak (CUPS) tidak berjalan.");
        if (status != 0)
            return not_ready("Barisan cetak " + queue_ + " tidak dikenali" + first_line(out) + ".");
        // "printer Q is idle.  enabled since ..." or "printer Q disabled since ... -";
        // "Q accepting requests since ..." or "Q not accepting requests since ... -";
        // each may be followed by its reason on lines of their own, indented.
        std::optional<bool> enabled, accepting;
        std::string enabled_why, accepting_why;
        std::string* reason = nullptr;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && (line[0] == '\t' || line[0] == ' ')) {
                if (reason && reason->empty()) *reason = strip(line);
                continue;
            }
            reason = nullptr;
            if (line.rfind("printer " + queue_ + " ", 0) == 0) {
                enabled = line.find(" disabled") == std::string::npos;
                reason = &enabled_why;
            } else if (line.rfind(queue_ + " accepting ", 0) == 0) {
                accepting = true;
            } else if (line.rfind(queue_ + " not accepting ", 0) == 0) {
                accepting = false;
                reason = &accepting_why;
            }
        }
        auto with = [](const std::string& why) { return why.empty() ? "" : " (" + why + ")"; };
        if (!enabled || !accepting)
            return not_ready("Barisan cetak " + queue_ + " tidak dikenali.");
        if (!*enabled)
            return not_ready("Barisan cetak " + queue_ + " tidak diaktifkan" + with(enabled_why) +
                             ".");
        if (!*accepting)
            return not_ready("Barisan cetak " + queue_ + " tidak menerima kerja cetak" +
                             with(accepting_why) + ".");
        return now_ready();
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
    pdf::Paper paper = pdf::Paper::A4;
};

Installed& installed() {
    static Installed i;
    return i;
}

pdf::Paper handed_paper() { return installed().paper; }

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
    else if (kind == "LP")
        k = PrinterKind::Queue;
    if (colon == std::string::npos || !k)
        return bad("gunakan FAIL:DIREKTORI, PERANTI:LALUAN atau LP:BARISAN.");
    if (target.empty()) return bad("tiada nama selepas \":\".");
    if (*k == PrinterKind::Queue && !plain_queue_name(target))
        return bad("nama barisan cetak hanya boleh mengandungi huruf, angka, _ - dan .");
    return PrinterDestination{*k, target};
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

void set_printer_setting(const std::string& setting, pdf::Paper paper) {
    installed().handed = setting;
    installed().paper = paper;
}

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

std::optional<JobPlace> HeadlessPrinter::last_place() const {
    if (jobs.empty() || !jobs.back().ended) return std::nullopt;
    return place;
}
