#pragma once

#include <functional>
#include <thread>

// The program's own threads (database connections, the notice sender, the backup copy) are
// started here. On Windows they may then run any Qt code and end without taking the program down:
// Qt keeps a per-thread stack for its compiled regular expressions in a thread_local object, and
// the MinGW runtime frees such objects before their destructors run as the thread ends (a regular
// expression on an ended thread crashed the program). This unit has Qt match them interpreted
// there, before any is compiled; the expressions the program uses are short.
namespace WorkerThread {

std::thread start(std::function<void()> aWork);

} // namespace WorkerThread
