// A hook a host installs once for the whole process and every thread that reads books calls: set
// and taken under a lock, and called from the caller's own copy, so that a thread installing a
// hook never changes one another thread is calling.
#pragma once

#include "platform/fork/fork.h"

#include <mutex>
#include <utility>

namespace wb
{

template <class Function> class SharedHook
{
  public:
    void Set(Function function)
    {
        const std::lock_guard hold(lock_);
        function_ = std::move(function);
    }
    Function Get() const
    {
        const std::lock_guard hold(lock_);
        return function_;
    }

  private:
    mutable std::mutex lock_;
    forks::HeldAcrossForks<std::mutex> lockAcrossForks_{lock_, forks::Rank::sharedHooks};
    Function function_;
};

} // namespace wb
