#include "platform/work/side_by_side.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <exception>

namespace {

struct Second {
    const std::function<void()>& work;
    cpu_set_t allowed;  // the caller's processors
    std::exception_ptr failed;
};

void* run_second(void* arg) {
    auto* s = static_cast<Second*>(arg);
    // Started where it was placed, the thread may use what the caller may
    // (so that a part shared again finds a processor other than its own).
    pthread_setaffinity_np(pthread_self(), sizeof s->allowed, &s->allowed);
    try {
        s->work();
    } catch (...) {
        s->failed = std::current_exception();
    }
    return nullptr;
}

// The processors the caller may use less its own; false when that
// leaves none.
bool other_processors(const cpu_set_t& allowed, cpu_set_t* set) {
    *set = allowed;
    const int here = sched_getcpu();
    if (here >= 0 && here < CPU_SETSIZE) CPU_CLR(here, set);
    return CPU_COUNT(set) > 0;
}

// Starts second on another processor; false when it could not be. The
// thread takes no signals sent to the program: they stay with its own
// thread, where the terminal's handlers expect them. A fault of the
// thread itself (SIGSEGV, ...) is still taken there, so that the fatal
// path gives the terminal back.
bool start_elsewhere(Second& second, pthread_t* thread) {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof second.allowed, &second.allowed) != 0 ||
        !other_processors(second.allowed, &set))
        return false;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    sigset_t all, before;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigdelset(&all, fault);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    const bool started = pthread_attr_setaffinity_np(&attr, sizeof set, &set) == 0 &&
                         pthread_create(thread, &attr, run_second, &second) == 0;
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    pthread_attr_destroy(&attr);
    return started;
}

}  // namespace

void side_by_side(const std::function<void()>& first, const std::function<void()>& second) {
    Second s{second, {}, nullptr};
    pthread_t thread;
    if (!start_elsewhere(s, &thread)) {
        first();
        second();
        return;
    }
    std::exception_ptr failed;
    try {
        first();
    } catch (...) {
        failed = std::current_exception();
    }
    pthread_join(thread, nullptr);
    if (failed) std::rethrow_exception(failed);
    if (s.failed) std::rethrow_exception(s.failed);
}

void in_halves(std::size_t n,
               const std::function<void(int half, std::size_t first, std::size_t end)>& part) {
    constexpr std::size_t WORTH_A_THREAD = 4096;
    const std::size_t half = n / 2;
    if (n < WORTH_A_THREAD) {
        part(0, 0, half);
        part(1, half, n);
        return;
    }
    side_by_side([&] { part(0, 0, half); }, [&] { part(1, half, n); });
}
