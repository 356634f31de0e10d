#include "engine/workbook/SiblingTemp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <random>

namespace
{

// Seeded once per thread: reading the system's entropy source for every page written costs
// more than the rest of naming the file.
std::mt19937 &Generator()
{
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator;
}

} // namespace

int OpenSiblingTemp(const std::string &target, std::string &temp)
{
    std::string folder = ".", base = target;
    if (auto slash = target.find_last_of('/'); slash != std::string::npos) {
        folder = slash == 0 ? "/" : target.substr(0, slash);
        base = target.substr(slash + 1);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = folder + "/." + base + "." + std::to_string(Generator()() % 1000000000u) + ".tmp";
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
            break;
    }
    temp.clear();
    return -1;
}
