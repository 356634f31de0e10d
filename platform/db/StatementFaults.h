// A seam for tests of what the program does when the database fails part-way: the k-th
// statement (an Execute, an OpenRecordset or a CommitTrans, counted from 1 over every database
// from the moment the plan is installed) fails with 3043, the Jet engine's disk or network
// error, and changes nothing. Without a plan nothing is counted and nothing fails.
#pragma once

namespace db
{

void InstallStatementFault(int failAt);
// For tests that run the work in a child process: the k-th statement kills the process
// (SIGKILL) before it runs, a crash at that point.
void InstallStatementKill(int killAt);
void ClearStatementFault();
// The statements counted since the plan was installed.
int StatementsSoFar();

class ScopedStatementFault
{
  public:
    explicit ScopedStatementFault(int failAt) { InstallStatementFault(failAt); }
    ~ScopedStatementFault() { ClearStatementFault(); }
    ScopedStatementFault(const ScopedStatementFault &) = delete;
    ScopedStatementFault &operator=(const ScopedStatementFault &) = delete;
};

namespace detail
{
// Called before each statement; throws the planned failure.
void statementFaultPoint();
} // namespace detail

} // namespace db
