// The test seam of the file layer.
#include "platform/fs/FaultPlan.h"

#include "platform/fs/FaultPoints.h"
#include "platform/fs/FsErrors.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <optional>

namespace files
{
namespace
{

struct State {
    FaultPlan plan;
    FaultCounts counts;
};

std::optional<State> &state()
{
    // Empty while no plan is installed; faultPoint and faultWrite check this first, so nothing is
    // counted then.
    static std::optional<State> s;
    return s;
}

// Compares whole components of the absolute, normalised paths, so "/mnt/dx" is not under "/mnt/d".
// A root written "/mnt/d/" ends in an empty component, which is skipped. An empty root contains
// nothing.
bool under(const Path &p, const Path &root)
{
    if (root.empty())
        return false;
    const Path a = std::filesystem::absolute(p).lexically_normal();
    const Path r = std::filesystem::absolute(root).lexically_normal();
    auto ai = a.begin();
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++ai) {
        if (ri->empty())
            continue;
        if (ai == a.end() || *ai != *ri)
            return false;
    }
    return true;
}

// Counts before checking, so the k-th call sees operations == k. With notReadyAfter 3, calls 1 to
// 3 pass; the 4th counts 4, and both 4 >= 3 and 4 > 3 hold, so it throws 71 (disk not ready) under
// the root.
void operation(const Path &p)
{
    State &s = *state();
    ++s.counts.operations;
    if (FaultMakesNotReady(p) && s.counts.operations > s.plan.notReadyAfter)
        throw detail::error(71, p);
    if (s.plan.failOperationAt == s.counts.operations)
        detail::fail(EIO, p);
    if (under(p, s.plan.failingPath))
        detail::fail(s.plan.failingPathError != 0 ? s.plan.failingPathError : EIO, p);
    if (!s.plan.refusedNameCharacters.empty() &&
        p.filename().string().find_first_of(s.plan.refusedNameCharacters) != std::string::npos &&
        under(p, s.plan.refusedNamesRoot))
        detail::fail(EINVAL, p);
    // Only reached when no earlier check has thrown.
    if (s.plan.killAt == s.counts.operations)
        ::kill(::getpid(), SIGKILL);
}

} // namespace

void InstallFaultPlan(const FaultPlan &plan)
{
    // Replaces any installed plan and starts both counts at zero.
    state() = State{plan, {}};
}

void ClearFaultPlan()
{
    state().reset();
}

FaultCounts FaultCountsSoFar()
{
    return state() ? state()->counts : FaultCounts{};
}

bool FaultMakesNotReady(const std::filesystem::path &p)
{
    const auto &s = state();
    return s && s->plan.notReadyAfter > 0 && s->counts.operations >= s->plan.notReadyAfter &&
           under(p, s->plan.notReadyRoot);
}

namespace detail
{

void faultPoint(const Path &p)
{
    if (state())
        operation(p);
}

void faultWrite(const Path &p)
{
    if (!state())
        return;
    State &s = *state();
    ++s.counts.writes;
    // A failing write throws before operation() could count it, so it is counted as an operation
    // here; a passing write is counted there.
    if (s.plan.failWriteAt == s.counts.writes) {
        ++s.counts.operations;
        fail(ENOSPC, p);
    }
    operation(p);
}

} // namespace detail
} // namespace files
