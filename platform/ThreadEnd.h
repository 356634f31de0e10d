// A thread that ends while our code runs on it (a host's callback that calls pthread_exit, or a
// pthread_cancel acted on where the thread waits) leaves through our frames as the C library's
// forced unwind, which a catch-all catches like an exception: a handler that ends without
// throwing it on aborts the whole process ("exception not rethrown"). So every catch-all lets it
// pass first, written as
//
//     } catch (const ThreadEnd &) {
//         throw;
//     } catch (...) {
//
// A catch-all that cleans up and ends in `throw;` passes the end on by itself, after its clean-up,
// and needs no such clause: the clause would skip the clean-up (a check in tests/CMakeLists.txt
// holds every catch-all of engine/ and platform/ to one form or the other). The destructors run on
// the way, so what a scope holds (a lock, a member's hold on its control) is let go as on any
// unwind.
//
// Two things end the process all the same. A noexcept function on the way: none may run host
// code. And a thread that ends inside a handler, while a nested handler catches the end (the
// runtime cannot hold both at once): a handler that answers a failure by calling the host (an
// error procedure) does so once it has ended, not inside it.
#pragma once

#include <cxxabi.h>
#include <pthread.h>

using ThreadEnd = abi::__forced_unwind;

// A thread's end held off while it lives, for a step that must not stop half way (records under a
// lock, a connection being closed) and for a destructor that waits, where an end acted on would
// leave through a noexcept frame. An end asked for meanwhile is acted on at the thread's next wait.
class ThreadEndHeld
{
  public:
    ThreadEndHeld() { ::pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before_); }
    ~ThreadEndHeld() { ::pthread_setcancelstate(before_, nullptr); }
    ThreadEndHeld(const ThreadEndHeld &) = delete;
    ThreadEndHeld &operator=(const ThreadEndHeld &) = delete;

  private:
    int before_ = PTHREAD_CANCEL_ENABLE;
};
