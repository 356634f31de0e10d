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
// (tests/CMakeLists.txt checks every catch-all of engine/ and platform/). Its destructors run on
// the way, so what a scope holds (a lock, a member's hold on its control) is let go as on any
// unwind. Two things end the process all the same, and our code avoids them where host code may
// run: a noexcept function on the way, and a handler still running when the thread ends inside it
// while a nested handler catches the end (the runtime cannot stack the two): code that answers a
// caught exception by calling the host does so after its handler has ended.
#pragma once

#include <cxxabi.h>

using ThreadEnd = abi::__forced_unwind;
