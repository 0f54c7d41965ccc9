// Work shared between two processors.
#pragma once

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
