/*
 * Counts statements through detail::statementFaultPoint while a plan is installed and, at the
 * planned count, throws 3043 or kills the process. Each install or clear resets the count, and a
 * target of 0 never matches because counting starts at 1.
 */
#include "platform/db/StatementFaults.h"

#include "platform/RunTimeError.h"

#include <unistd.h>

#include <csignal>

namespace db
{

namespace
{
bool installed = false;
int failAt = 0;
int killAt = 0;
int counted = 0;
} // namespace

void InstallStatementFault(int k)
{
    installed = true;
    failAt = k;
    killAt = 0;
    counted = 0;
}

void InstallStatementKill(int k)
{
    installed = true;
    failAt = 0;
    killAt = k;
    counted = 0;
}

void ClearStatementFault()
{
    installed = false;
    failAt = 0;
    killAt = 0;
    counted = 0;
}

int StatementsSoFar()
{
    return counted;
}

void detail::statementFaultPoint()
{
    if (!installed)
        return;
    if (++counted == failAt)
        throw RunTimeError(3043, "ディスクまたはネットワークのエラーです。");
    if (counted == killAt)
        ::kill(::getpid(), SIGKILL);
}

} // namespace db
