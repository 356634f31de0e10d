// xlsfill: fills a template workbook through the workbook engine (a development tool; see
// XlsFillArgs.h for the command line).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/xlsfill/XlsFill.h"
#include "tools/xlsfill/XlsFillArgs.h"

namespace
{
// Exit statuses for a command-line error and for an exception thrown out of RunXlsFill; an engine
// failure exits with XlsFillExitStatus of its code instead.
constexpr int kUsageStatus = 64;
constexpr int kInternalStatus = 70;
} // namespace

int main(int argc, char **argv)
{
    // The arguments after the program name, as ParseXlsFillArgs expects them.
    std::vector<std::string> args(argv + 1, argv + argc);
    XlsFillRequest request;
    std::string error;
    if (!ParseXlsFillArgs(args, request, error)) {
        std::fprintf(stderr, "xlsfill: %s\n%s", error.c_str(), XlsFillUsage());
        return kUsageStatus;
    }
    // An exception escaping RunXlsFill is reported on stderr and turned into status 70 instead of
    // ending the process unhandled.
    try {
        const XlsFillResult result = RunXlsFill(request);
        if (result.code != 0) {
            std::fprintf(stderr, "xlsfill: %s\n", result.message.c_str());
            return XlsFillExitStatus(result.code);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "xlsfill: unexpected failure: %s\n", e.what());
        return kInternalStatus;
    }
    return 0;
}
