// Work shared between two processors.
#pragma once

#include <cstddef>
#include <functional>

// Runs first() on the calling thread and second() on a thread of its own,
// side by side, and returns when both have ended; an exception of either
// comes out after both have. The thread is placed on another processor
// than the caller's from the start: left to the scheduler, a new thread
// can wait on the caller's processor for milliseconds while the other
// lies idle. Where the process may use one processor only, or no thread
// can be had, second() runs after first() on the calling thread. The two
// must not touch what the other reads or writes.
void side_by_side(const std::function<void()>& first, const std::function<void()>& second);

// part(0, 0, n / 2) and part(1, n / 2, n): the two halves of 0..n, side
// by side when there are enough of whatever is counted to be worth a
// thread (a few thousand are done sooner than one starts), else in turn.
// The halves must not touch what the other reads or writes.
void in_halves(std::size_t n,
               const std::function<void(int half, std::size_t first, std::size_t end)>& part);
