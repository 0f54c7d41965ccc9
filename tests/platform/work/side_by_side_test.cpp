/*
 * Checks that side_by_side runs two callables at once where the calling thread may use two
 * processors and in turn where it may use one, and that in_halves covers a range without gap or
 * overlap. The tests steer the choice through the thread's affinity mask, which OnProcessors
 * narrows and later puts back. Overlap in time is shown by a meeting: the first callable spins on
 * an atomic flag that the second one sets. Plain variables written inside the callables are read
 * only after the call returns, so the tests lean on both parts having ended by then.
 */
#include "platform/work/side_by_side.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The calling thread's processors for the life of a test, then back.
class OnProcessors {
public:
    explicit OnProcessors(const cpu_set_t& set) {
        // The old mask must be read before the new one is set, or the destructor would put back
        // the narrowed one. Pid 0 means the calling thread, so the object has to be destroyed on
        // the thread that made it.
        sched_getaffinity(0, sizeof saved_, &saved_);
        ok_ = sched_setaffinity(0, sizeof set, &set) == 0;
    }
    ~OnProcessors() { sched_setaffinity(0, sizeof saved_, &saved_); }
    bool ok() const { return ok_; }

private:
    cpu_set_t saved_;
    bool ok_ = false;
};

cpu_set_t allowed() {
    cpu_set_t set;
    sched_getaffinity(0, sizeof set, &set);
    return set;
}

TEST(SideBySide, TheSecondRunsMeanwhileOnAnotherProcessorTakingNoSignals) {
    cpu_set_t set = allowed();
    if (CPU_COUNT(&set) < 2) GTEST_SKIP() << "one processor only";
    // The first waits until the second has started: run in turn, it would
    // wait for ever (the bound only keeps a fault from hanging the suite).
    std::atomic<bool> second_started{false};
    int first_cpu = -1, second_cpu = -1;
    std::thread::id second_thread;
    // Like the two equal processor numbers above, these start at values that fail their
    // expectations, so a second part that never ran cannot pass.
    bool met = false, takes_signals = true, takes_its_faults = false;
    side_by_side(
        [&] {
            first_cpu = sched_getcpu();
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!second_started && std::chrono::steady_clock::now() < until) {
            }
            met = second_started;
        },
        [&] {
            second_cpu = sched_getcpu();
            second_thread = std::this_thread::get_id();
            sigset_t mask;
            // With a null new set the call changes nothing and only reads the current mask.
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
            takes_signals = !sigismember(&mask, SIGWINCH) || !sigismember(&mask, SIGINT);
            takes_its_faults = true;
            for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
                takes_its_faults = takes_its_faults && !sigismember(&mask, fault);
            // Set last, which keeps the first part spinning on its processor while the second
            // notes its own.
            second_started = true;
        });
    EXPECT_TRUE(met);
    EXPECT_NE(second_thread, std::this_thread::get_id());
    EXPECT_NE(first_cpu, second_cpu);
    EXPECT_FALSE(takes_signals) << "the terminal's signals go to the program's own thread";
    EXPECT_TRUE(takes_its_faults) << "a fault of the thread takes the fatal path";
}

// The first part waits (at most ten seconds) until the second has
// started: run in turn, they would not meet.
bool met_side_by_side() {
    std::atomic<bool> second_started{false};
    bool met = false;
    side_by_side(
        [&] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!second_started && std::chrono::steady_clock::now() < until) {
            }
            met = second_started;
        },
        [&] { second_started = true; });
    return met;
}

TEST(SideBySide, APartSharedAgainRunsSideBySideToo) {
    cpu_set_t set = allowed();
    if (CPU_COUNT(&set) < 2) GTEST_SKIP() << "one processor only";
    // On two processors, as the machines the program is measured on.
    cpu_set_t two;
    CPU_ZERO(&two);
    // Takes the two lowest processors allowed: from {2, 5, 7} it makes {2, 5}.
    for (int c = 0, taken = 0; c < CPU_SETSIZE && taken < 2; ++c)
        if (CPU_ISSET(c, &set)) CPU_SET(c, &two), ++taken;
    OnProcessors pinned(two);
    ASSERT_TRUE(pinned.ok());
    bool inner_met = false;
    side_by_side([] {}, [&] { inner_met = met_side_by_side(); });
    EXPECT_TRUE(inner_met);
}

TEST(SideBySide, OnOneProcessorBothRunInTurnOnTheCallingThread) {
    cpu_set_t one;
    CPU_ZERO(&one);
    // The processor the thread is running on is in its allowed set; a fixed number such as 0 might
    // not be.
    CPU_SET(sched_getcpu(), &one);
    OnProcessors pinned(one);
    ASSERT_TRUE(pinned.ok());
    std::string order;
    std::thread::id ran_on;
    side_by_side([&] { order += "1"; }, [&] {
        order += "2";
        ran_on = std::this_thread::get_id();
    });
    EXPECT_EQ(order, "12");
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(SideBySide, AFailureComesOutAfterBothHaveEnded) {
    for (bool first_fails : {true, false}) {
        std::atomic<bool> other_done{false};
        auto fails = [] { throw std::runtime_error("gagal"); };
        auto works = [&] {
            // The sleep makes this part outlast the throw, so a call that let the exception out
            // early would find other_done still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            other_done = true;
        };
        try {
            if (first_fails) side_by_side(fails, works);
            else side_by_side(works, fails);
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "gagal");
        }
        EXPECT_TRUE(other_done) << first_fails;
    }
}

}  // namespace

namespace {

TEST(InHalves, TheTwoHalvesCoverEveryPlaceOnce) {
    for (std::size_t n : {0, 1, 7, 4095, 4096, 5001}) {
        SCOPED_TRACE(n);
        std::vector<int> times(n, 0);
        std::array<std::size_t, 2> seen{};
        in_halves(n, [&](int half, std::size_t first, std::size_t end) {
            // The unlocked increment relies on the halves not overlapping; a place missed or
            // visited twice lowers the count of ones below n.
            for (std::size_t i = first; i < end; ++i) ++times[i];
            seen[std::size_t(half)] = end - first;
        });
        EXPECT_EQ(std::count(times.begin(), times.end(), 1), std::ptrdiff_t(n));
        EXPECT_EQ(seen[0], n / 2);
        // The odd place goes to the second half: 7 splits into 3 and 4, and 1 into 0 and 1.
        EXPECT_EQ(seen[1], n - n / 2);
    }
}

}  // namespace
