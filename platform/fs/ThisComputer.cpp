#include "platform/fs/ThisComputer.h"

#include "platform/RunTimeError.h"
#include "platform/fs/fs.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

namespace files
{
namespace
{

struct StandIn {
    Path machineIdFile;
    std::string name;
};

std::optional<StandIn> &standIn()
{
    static std::optional<StandIn> s;
    return s;
}

std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    // The buffer is zeroed and one byte is withheld from gethostname, so even a name cut off
    // without its terminator still ends in NUL.
    if (::gethostname(name, sizeof name - 1) != 0)
        throw RunTimeError(5, std::string("gethostname: ") + std::strerror(errno));
    return name;
}

} // namespace

Computer ThisComputer()
{
    const Path idFile = standIn() ? standIn()->machineIdFile : Path("/etc/machine-id");
    Computer computer;
    computer.name = standIn() ? standIn()->name : hostName();
    if (!entryExists(idFile))
        return computer;
    // One line of hexadecimal digits.
    const std::string bytes = readFile(idFile, 4096);
    // Only the first line counts, trimmed; an empty file yields an empty machineId, as a missing
    // one does.
    const std::string id = text::trim(std::string_view(bytes).substr(0, bytes.find('\n')));
    if (id != "uninitialized")
        computer.machineId = id;
    return computer;
}

ScopedComputerStandIn::ScopedComputerStandIn(std::filesystem::path machineIdFile, std::string name)
{
    standIn() = StandIn{std::move(machineIdFile), std::move(name)};
}

ScopedComputerStandIn::~ScopedComputerStandIn()
{
    standIn().reset();
}

} // namespace files
