// A private CUPS scheduler for the printer tests: Debian's cupsd, started
// by the test in a temporary directory on a free loopback port and
// reached through CUPS_SERVER, with raw queues whose jobs go to a socket
// of the test (CUPS' socket backend, as for a network printer).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace cupstest {

// A free port of the loopback, as the kernel hands one out.
inline int free_port() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

// Runs a program with arguments, no shell; its exit status, and its
// standard output and error in *out. A program still running after
// `seconds` (an lpstat whose scheduler never answers) is ended by its
// alarm, which the exec keeps, and counts as failed.
inline int run(const std::vector<std::string>& args, std::string* out = nullptr, int seconds = 30) {
    int pipe_fd[2];
    if (pipe2(pipe_fd, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fd[1], 1);
        dup2(pipe_fd[1], 2);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        setenv("LC_ALL", "C", 1);
        signal(SIGALRM, SIG_DFL);
        alarm(static_cast<unsigned>(seconds));
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_fd[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_fd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(pipe_fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A socket listening on a free port of the loopback; its port in *port.
inline int loopback_listener(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd, 4);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

// The printer at the end of a queue: a listener on the loopback that
// takes each connection the socket backend makes and keeps its bytes.
class SocketPrinter {
public:
    SocketPrinter() {
        fd_ = loopback_listener(&port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~SocketPrinter() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
    }
    std::string uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }
    // The bytes of the jobs received whole so far, one entry a job; waits
    // up to `seconds` for the count to reach `jobs`.
    std::vector<std::string> jobs(std::size_t jobs, int seconds = 30) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait_for(lock, std::chrono::seconds(seconds), [&] { return jobs_.size() >= jobs; });
        return jobs_;
    }

private:
    void serve() {
        while (!stop_) {
            const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) {
                if (stop_ || errno != EINTR) return;
                continue;
            }
            std::string bytes;
            char buf[65536];
            for (ssize_t n; (n = read(c, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
            close(c);
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(bytes));
            done_.notify_all();
        }
    }
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable done_;
    std::vector<std::string> jobs_;
};

// A scheduler that takes every connection and never answers, as a
// machine that hangs: the connections it has taken are counted. It is
// reached through CUPS_SERVER while the value lives.
class SilentScheduler {
public:
    SilentScheduler() {
        int port = 0;
        fd_ = loopback_listener(&port);
        old_ = getenv("CUPS_SERVER") ? getenv("CUPS_SERVER") : "";
        had_ = getenv("CUPS_SERVER") != nullptr;
        setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(port)).c_str(), 1);
        thread_ = std::thread([this] {
            for (int c; (c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0 && !stop_;) {
                std::lock_guard<std::mutex> lock(mutex_);
                held_.push_back(c);
            }
        });
    }
    ~SilentScheduler() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        thread_.join();
        close(fd_);
        for (int c : held_) close(c);
        if (had_) setenv("CUPS_SERVER", old_.c_str(), 1);
        else unsetenv("CUPS_SERVER");
    }
    std::size_t connections() {
        std::lock_guard<std::mutex> lock(mutex_);
        return held_.size();
    }

private:
    int fd_ = -1;
    std::string old_;
    bool had_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<int> held_;
};

// The scheduler, for the life of the value. started() false, with the
// reason in why_not(), when cupsd cannot run here; a test then skips.
// `conf` adds lines to its cupsd.conf (a limit, say).
class PrivateCups {
public:
    explicit PrivateCups(const std::string& conf = "") : conf_(conf) {
        char name[] = "/tmp/raporix-cups-XXXXXX";
        if (!mkdtemp(name)) {
            why_ = "no temporary directory";
            return;
        }
        dir_ = name;
        // The backends run as the lp user and read the spooled jobs.
        chmod(dir_.c_str(), 0755);
        old_server_ = getenv("CUPS_SERVER") ? getenv("CUPS_SERVER") : "";
        had_server_ = getenv("CUPS_SERVER") != nullptr;
        start();
    }
    ~PrivateCups() {
        stop();
        if (had_server_) setenv("CUPS_SERVER", old_server_.c_str(), 1);
        else unsetenv("CUPS_SERVER");
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    // Ends the scheduler (CUPS_SERVER still names it, now nobody there).
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
        }
        pid_ = -1;
    }

    bool started() const { return pid_ > 0 && why_.empty(); }
    const std::string& why_not() const { return why_; }

    // A raw queue (no driver: the bytes go on as they are) to the URI,
    // enabled and accepting jobs.
    bool add_raw_queue(const std::string& name, const std::string& uri, std::string* out) {
        return run({"lpadmin", "-p", name, "-v", uri, "-E"}, out) == 0;
    }
    // cupsdisable, cupsenable, cupsreject, cupsaccept and the like.
    bool admin(const std::vector<std::string>& args, std::string* out = nullptr) {
        return run(args, out) == 0;
    }
    // The ids of the queue's jobs, those not completed or, with
    // `completed`, those completed, cancelled or aborted.
    std::vector<long> jobs(const std::string& queue, bool completed = false) {
        std::string out;
        run({"lpstat", "-W", completed ? "completed" : "not-completed", "-o", queue}, &out);
        std::vector<long> ids;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(queue + "-", 0) == 0) ids.push_back(std::atol(line.c_str() + queue.size() + 1));
        return ids;
    }
    std::string log() const {
        std::ifstream in(dir_ + "/error_log");
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    void start() {
        const std::string cupsd = "/usr/sbin/cupsd";
        if (access(cupsd.c_str(), X_OK) != 0) {
            why_ = cupsd + " is missing (apt-get install cups cups-client)";
            return;
        }
        if (run({"sh", "-c", "command -v lpadmin && command -v lpstat && command -v lp"}) != 0) {
            why_ = "lpadmin, lpstat or lp is missing (apt-get install cups cups-client)";
            return;
        }
        const int port = free_port();
        for (const char* sub : {"spool", "tmp", "cache", "state"})
            std::filesystem::create_directories(dir_ + "/" + sub);
        std::ofstream(dir_ + "/cupsd.conf")
            << "Listen 127.0.0.1:" << port << "\n"
            << conf_ << "\nLogLevel warn\nWebInterface No\nBrowsing Off\nDefaultAuthType None\n"
               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Policy default>\n  JobPrivateAccess all\n  JobPrivateValues none\n"
               "  SubscriptionPrivateAccess all\n  SubscriptionPrivateValues none\n"
               "  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n";
        std::ofstream(dir_ + "/cups-files.conf")
            << "ServerRoot " << dir_ << "\nRequestRoot " << dir_ << "/spool\nTempDir " << dir_
            << "/tmp\nCacheDir " << dir_ << "/cache\nStateDir " << dir_ << "/state\nErrorLog "
            << dir_ << "/error_log\nAccessLog " << dir_ << "/access_log\nPageLog " << dir_
            << "/page_log\n";
        const std::string server = "127.0.0.1:" + std::to_string(port);
        setenv("CUPS_SERVER", server.c_str(), 1);
        pid_ = fork();
        if (pid_ == 0) {
            const int null_fd = ::open("/dev/null", O_RDWR);
            dup2(null_fd, 0);
            dup2(null_fd, 1);
            dup2(null_fd, 2);
            execl(cupsd.c_str(), "cupsd", "-f", "-c", (dir_ + "/cupsd.conf").c_str(), "-s",
                  (dir_ + "/cups-files.conf").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0) {
            why_ = "fork failed";
            return;
        }
        // Up when lpstat reaches it, within 20 s in all.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                why_ = "cupsd ended at start-up: " + log();
                return;
            }
            std::string out;
            if (run({"lpstat", "-r"}, &out, 5) == 0 && out.find("scheduler is running") == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        why_ = "cupsd did not answer within 20 s: " + log();
    }

    std::string conf_;
    std::string dir_;
    std::string old_server_;
    bool had_server_ = false;
    pid_t pid_ = -1;
    std::string why_;
};

}  // namespace cupstest
