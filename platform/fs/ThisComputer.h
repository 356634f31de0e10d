// The computer the program runs on, as the system tells it: its machine identity, which stays the
// same whatever the computer is named and wherever a program folder is copied, and its name, by
// which people in an office know it.
#pragma once

#include <filesystem>
#include <string>

namespace files
{

struct Computer {
    // The system's machine identity (/etc/machine-id); empty where the system has none (no file,
    // an empty one, or "uninitialized", as an image not yet booted has it).
    std::string machineId;
    // The host name.
    std::string name;
};

// This computer. Throws RunTimeError naming the file with the reason when the machine identity
// is there but cannot be read: a computer that cannot be told is not taken for one without an
// identity, which another computer of the same name would pass for.
Computer ThisComputer();

// For tests, which cannot change the system's files: while it lives, the machine identity is read
// from `machineIdFile` and the computer is named `name`, as on another computer.
class ScopedComputerStandIn
{
  public:
    ScopedComputerStandIn(std::filesystem::path machineIdFile, std::string name);
    ~ScopedComputerStandIn();
    ScopedComputerStandIn(const ScopedComputerStandIn &) = delete;
    ScopedComputerStandIn &operator=(const ScopedComputerStandIn &) = delete;
};

} // namespace files
