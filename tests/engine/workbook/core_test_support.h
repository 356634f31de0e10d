// Helpers of the book tests: a scratch folder, the records of a written workbook stream, and
// the outside readers (xlrd, LibreOffice) used as oracles when they are installed.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/api/ReadBack.h"
#include "platform/bytes/LittleEndian.h"
#include "tests/support/TempFolder.h"

using namespace wb;

namespace coretest
{

struct Record {
    uint16_t opcode;
    uint32_t offset; // of the header in the stream
    std::vector<uint8_t> body;
};

// The named stream of a compound file ("Book" or "Workbook"), or empty when absent.
inline std::vector<uint8_t> ReadStream(const std::string &path, const std::string &name)
{
    CompoundFile file;
    if (file.Open(path, false) != CfbStatus::Ok)
        return {};
    auto root = file.Root();
    std::unique_ptr<CompoundStream> stream;
    if (!root || root->OpenStream(name, stream) != CfbStatus::Ok)
        return {};
    std::vector<uint8_t> bytes(size_t(stream->Size()));
    if (!bytes.empty())
        stream->Read(bytes.data(), uint32_t(bytes.size()));
    return bytes;
}

inline std::vector<Record> Records(const std::vector<uint8_t> &s)
{
    std::vector<Record> out;
    size_t p = 0;
    while (p + 4 <= s.size()) {
        const uint16_t op = wb::GetU16(&s[p]);
        const uint16_t len = wb::GetU16(&s[p + 2]);
        if (p + 4 + len > s.size())
            break;
        out.push_back(
            {op, uint32_t(p), std::vector<uint8_t>(s.begin() + long(p) + 4, s.begin() + long(p) + 4 + len)});
        p += 4 + len;
    }
    return out;
}

inline int CountOf(const std::vector<Record> &records, uint16_t opcode)
{
    int n = 0;
    for (const auto &r : records)
        n += r.opcode == opcode;
    return n;
}

// Serialises records; each BOUNDSHEET gets the offset of the matching sheet BOF.
inline std::vector<uint8_t> Serialise(const std::vector<Record> &records, bool patchOffsets = true)
{
    std::vector<uint8_t> s;
    std::vector<size_t> boundSheets, sheetBofs;
    for (const auto &r : records) {
        if (r.opcode == 0x85)
            boundSheets.push_back(s.size() + 4);
        if (r.opcode == 0x809 && r.body.size() >= 4 && wb::GetU16(r.body.data() + 2) == 0x10)
            sheetBofs.push_back(s.size());
        uint8_t h[4];
        wb::PutU16(h, r.opcode);
        wb::PutU16(h + 2, uint16_t(r.body.size()));
        s.insert(s.end(), h, h + 4);
        s.insert(s.end(), r.body.begin(), r.body.end());
    }
    for (size_t i = 0; patchOffsets && i < boundSheets.size() && i < sheetBofs.size(); ++i)
        wb::PutU32(&s[boundSheets[i]], uint32_t(sheetBofs[i]));
    return s;
}

inline bool ReplaceStream(const std::string &path, const std::string &name, const std::vector<uint8_t> &bytes)
{
    CompoundFile file;
    if (file.Open(path, true) != CfbStatus::Ok)
        return false;
    auto root = file.Root();
    root->DestroyElement(name);
    std::unique_ptr<CompoundStream> stream;
    if (root->CreateStream(name, stream) != CfbStatus::Ok)
        return false;
    if (!bytes.empty())
        stream->Write(bytes.data(), uint32_t(bytes.size()));
    stream.reset();
    return file.Commit() == CfbStatus::Ok;
}

inline Record Make(uint16_t opcode, std::vector<uint8_t> body)
{
    return Record{opcode, 0, std::move(body)};
}

// The bodies of an SST (then its CONTINUE records) holding the given 8-bit texts, split as a
// writer splits them: a string header never across records, characters on into CONTINUE
// records that start with the option byte.
inline std::vector<std::vector<uint8_t>> SstBodies(const std::vector<std::string> &texts)
{
    constexpr size_t kMaxBody = 8224;
    std::vector<std::vector<uint8_t>> out(1);
    AppendU32(out[0], uint32_t(texts.size()));
    AppendU32(out[0], uint32_t(texts.size()));
    for (const std::string &t : texts) {
        if (out.back().size() + 4 > kMaxBody)
            out.emplace_back();
        AppendU16(out.back(), uint16_t(t.size()));
        out.back().push_back(0);
        for (size_t done = 0; done < t.size();) {
            if (out.back().size() == kMaxBody)
                out.push_back({0});
            const size_t piece = std::min(t.size() - done, kMaxBody - out.back().size());
            out.back().insert(out.back().end(), t.begin() + long(done), t.begin() + long(done + piece));
            done += piece;
        }
    }
    return out;
}

// Little-endian values and OfficeArt record headers appended to a hand-built drawing.
// (The engine's own writers; fixtures pass wider values and keep the low bits.)
inline void Add16(std::vector<uint8_t> &b, uint32_t v)
{
    AppendU16(b, uint16_t(v));
}
inline void Add32(std::vector<uint8_t> &b, uint32_t v)
{
    AppendU32(b, v);
}
inline void Header(std::vector<uint8_t> &b, int verInst, int type, uint32_t length)
{
    Add16(b, uint32_t(verInst));
    Add16(b, uint32_t(type));
    Add32(b, length);
}

inline size_t FindIndex(const std::vector<Record> &records, uint16_t opcode)
{
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].opcode == opcode)
            return i;
    return records.size();
}

// Index just behind the DIMENSIONS record of sheet `sheet` (where cell records may go).
inline size_t CellPlace(const std::vector<Record> &records, int sheet)
{
    int seen = -1;
    for (size_t i = 0; i < records.size(); ++i) {
        if (records[i].opcode == 0x809 && wb::GetU16(records[i].body.data() + 2) == 0x10)
            ++seen;
        if (seen == sheet && records[i].opcode == 0x200)
            return i + 1;
    }
    return records.size();
}

// Runs a command and answers its standard output; `ok` tells whether it exited with 0.
inline std::string Run(const std::string &command, bool &ok)
{
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) {
        ok = false;
        return out;
    }
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    ok = pclose(pipe) == 0;
    return out;
}

inline bool HaveXlrd()
{
    bool ok = false;
    Run("/usr/bin/python3 -c 'import xlrd' 2>/dev/null", ok);
    return ok;
}

inline bool HaveLibreOffice()
{
    bool ok = false;
    Run("command -v soffice >/dev/null 2>&1", ok);
    return ok;
}

// Every cell of every sheet as "sheet|row|col|type|value" lines, plus "name|sheet|<name>" and
// "merged|sheet|r1|r2|c1|c2" lines, as xlrd reads them.
inline std::string XlrdDump(const std::string &path, bool &ok)
{
    const std::string script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "for i, s in enumerate(b.sheets()):\n"
        "    print('name|%d|%s' % (i, s.name))\n"
        "    for (r1, r2, c1, c2) in s.merged_cells: print('merged|%d|%d|%d|%d|%d' % (i, r1, r2, c1, c2))\n"
        "    for r in range(s.nrows):\n"
        "        for c in range(s.ncols):\n"
        "            cell = s.cell(r, c)\n"
        "            if cell.ctype != 0: print('%d|%d|%d|%d|%s' % (i, r, c, cell.ctype, cell.value))\n";
    const std::string scriptPath = path + ".dump.py";
    if (FILE *f = fopen(scriptPath.c_str(), "w")) {
        fputs(script.c_str(), f);
        fclose(f);
    }
    return Run("/usr/bin/python3 '" + scriptPath + "' '" + path + "' 2>&1", ok);
}

struct Cell {
    int column, row, xf, type;
    std::string text;
    double number;
};

// Every cell of a sheet through GetReadBinEngine, as the view walks it.
inline std::vector<Cell> AllCells(int book, int sheet, int size = 256)
{
    std::vector<Cell> cells;
    std::vector<char> text(size_t(size), 'x');
    int32_t position = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        int32_t column = -1, row = -1, xf = -1, type = -1;
        double number = -1;
        const int next =
            GetReadBinEngine(book, sheet, &column, &row, &xf, text.data(), size, &type, &number, position);
        if (next < 1)
            break;
        cells.push_back(
            {column, row, xf, type, type == kCellText ? text.data() : "", type == kCellNumber ? number : 0});
        position = next;
    }
    return cells;
}

// A fresh folder per test, removed afterwards; no book stays open between tests.
class BookTest : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        for (int i = 0; i < wb::kBookSlots; ++i)
            TakeBook(i);
        for (int i = 0; i < wb::kBookSlots; ++i)
            FileNamesAt(i) = BookFileNames{};
        SetInPlaceMode(false);
        SetTemplateFillMode(false);
    }
    std::string Path(const std::string &name) const { return (dir_ / name).string(); }

    TempFolder tmp_;
    std::filesystem::path dir_ = tmp_.path();
};

} // namespace coretest
