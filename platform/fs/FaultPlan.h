// A seam for tests of what the program does when the disk fails part-way: a plan, installed by a
// test, makes the file layer fail a chosen write or operation, or lose a drive after a number of
// operations. Without a plan nothing is counted and nothing fails.
//
// Operations are the calls that change or open something on disk (open for reading, create,
// write, rename, delete, make or remove a folder, flush), counted from 1 over every caller,
// copies included. A write is one write of bytes into a file; each write is an operation too.
#pragma once

#include <filesystem>
#include <string>

namespace files
{

struct FaultPlan {
    int failWriteAt = 0;     // the k-th write fails with 61 (disk full, ENOSPC); 0: none
    int failOperationAt = 0; // the k-th operation fails with 75 (I/O error, EIO); 0: none
    // Every operation on this path or under it, as its caller names it, fails with 75 (I/O
    // error, EIO), as on bad sectors under one file or folder, or with failingPathError. Empty:
    // none.
    std::filesystem::path failingPath{};
    // The system's error (errno) those operations fail with, for what a test run as root cannot
    // make otherwise: a read refused (EACCES). 0: EIO.
    int failingPathError = 0;
    // After this many operations the drive at notReadyRoot is gone: every later operation
    // under it fails with 71 (disk not ready) and drive::isReady answers false. 0: never.
    int notReadyAfter = 0;
    std::filesystem::path notReadyRoot{};
    // The k-th operation kills the process (SIGKILL) before it is done: a crash at that point,
    // for tests that run the operation in a child process. 0: none.
    int killAt = 0;
    // A file system that refuses some characters in names (FAT: " : ? * | < >): an operation
    // under refusedNamesRoot on a name holding one of them fails as the kernel fails it (EINVAL).
    std::string refusedNameCharacters{};
    std::filesystem::path refusedNamesRoot{};
};

struct FaultCounts {
    int writes = 0;
    int operations = 0;
};

// Installs a plan and starts counting from 0; an empty plan only counts.
void InstallFaultPlan(const FaultPlan &plan);
void ClearFaultPlan();
// What was counted since the plan was installed.
FaultCounts FaultCountsSoFar();

// True when the installed plan has taken away the drive holding `p`.
bool FaultMakesNotReady(const std::filesystem::path &p);

class ScopedFaultPlan
{
  public:
    explicit ScopedFaultPlan(const FaultPlan &plan = {}) { InstallFaultPlan(plan); }
    ~ScopedFaultPlan() { ClearFaultPlan(); }
    ScopedFaultPlan(const ScopedFaultPlan &) = delete;
    ScopedFaultPlan &operator=(const ScopedFaultPlan &) = delete;
};

} // namespace files
