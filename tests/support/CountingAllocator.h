#pragma once

/// Counts the heap allocations of the whole process (the library's, the
/// platform's and the program's own) while a count runs. A program that
/// links CountingAllocator.cpp has its global allocation functions replaced,
/// so it is a program of its own, and under a tool that brings its own
/// allocator (Valgrind) it counts nothing.
namespace KROTest {

/// Starts counting from 0.
void startCountingAllocations();
/// Stops counting; the allocations since the start.
long stopCountingAllocations();

/// Makes the allocation after the next `skipped` ones throw std::bad_alloc,
/// once (as the system's allocator does when memory runs out).
void failAllocation(long skipped);
/// No allocation fails from now on.
void stopFailingAllocations();

}  // namespace KROTest
