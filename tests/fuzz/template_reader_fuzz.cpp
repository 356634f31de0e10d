// Fuzz target of the workbook engine's readers: the bytes become a file that is opened both as a
// template (read, copied into an output book, two variables filled, written back) and as a
// read-only book.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/workbook/api/Workbook.h"

namespace
{

constexpr int kSlots = 32;

// scripts/fuzz points TMPDIR at a private folder that it removes afterwards (libFuzzer ends the
// process without running destructors).
struct Files {
    std::filesystem::path dir, input, output;
};

const Files &WorkFiles()
{
    static const Files files = [] {
        Files f;
        f.dir =
            std::filesystem::temp_directory_path() / ("fuzz_template_reader." + std::to_string(::getpid()));
        std::filesystem::create_directories(f.dir);
        f.input = f.dir / "in.xls";
        f.output = f.dir / "out.xls";
        return f;
    }();
    return files;
}

// Releases whatever a failed open or close left in the table, so that every input meets an
// empty table. Returns the number of slots that were still taken.
int EmptyTable()
{
    int taken = 0;
    for (int i = 0; i < kSlots; ++i)
        if (FreeBook(i) != -3)
            ++taken;
    return taken;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Files &files = WorkFiles();
    {
        std::ofstream out(files.input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    const std::string input = files.input.string(), output = files.output.string();

    const int book = OpenBookEngine(input.c_str(), output.c_str());
    if (book >= 0) {
        // Fill as a ledger page does; the fuzzer learns the markers from the comparisons.
        PutVariableString(book, 0, "**a", 0, 0, "\x8e\xca\x90\x5e");
        PutVariableFormula(book, 0, "**b", 1, 1, "=SUM(A1:B2)&\"x\"");
    }
    if (book >= 0 && CloseBookEngine(book) == 0 && EmptyTable() != 0) {
        // A successful close empties both slots of the template book; a leak would soon fill
        // the 32-slot table and refuse every later book.
        std::fprintf(stderr, "CloseBookEngine succeeded but left slots taken\n");
        std::abort();
    }
    EmptyTable();

    const int read = ReadBookEntry(input.c_str());
    if (read >= 0)
        FreeBook(read);
    EmptyTable();

    std::error_code ec;
    std::filesystem::remove(files.output, ec);
    return 0;
}
