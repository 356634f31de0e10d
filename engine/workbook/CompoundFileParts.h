// The parts of the compound file shared by its reader, its handles and its writer: the layout
// constants of the format, the in-memory tree and the opened file's tables.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/EngineTypes.h"

namespace wb
{

namespace cfb
{

inline constexpr uint32_t kMaxRegSect = 0xFFFFFFFAu;
inline constexpr uint32_t kDifSect = 0xFFFFFFFCu;
inline constexpr uint32_t kFatSect = 0xFFFFFFFDu;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
inline constexpr uint32_t kFreeSect = 0xFFFFFFFFu;
inline constexpr uint32_t kNoStream = 0xFFFFFFFFu;

inline constexpr uint8_t kTypeStorage = 1;
inline constexpr uint8_t kTypeStream = 2;
inline constexpr uint8_t kTypeRoot = 5;

inline constexpr uint32_t kMiniSectorSize = 64;
inline constexpr uint32_t kMiniStreamCutoff = 4096;
inline constexpr uint32_t kHeaderDifatEntries = 109;
inline constexpr uint32_t kDirEntrySize = 128;
// Streams and files are limited to what the engine's 32-bit stream positions reach.
inline constexpr uint64_t kMaxSize = 0x7FFFFFFFu;

inline constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The status for a failed open or write of the file itself.
CfbStatus StatusOfErrno(int error);

} // namespace cfb

// One storage or stream of the tree. Streams read from a file keep their place in it until
// their bytes are first needed.
struct CfbNode {
    std::u16string name;
    uint8_t type = cfb::kTypeStream;
    CfbClsid clsid{};
    uint32_t stateBits = 0;
    uint64_t created = 0;
    uint64_t modified = 0;

    uint32_t startSector = cfb::kEndOfChain;
    uint64_t size = 0;
    bool loaded = true;
    CfbStatus loadStatus = CfbStatus::Ok;
    std::vector<uint8_t> data;
    int openCount = 0;

    std::vector<std::shared_ptr<CfbNode>> children;

    bool IsStorage() const { return type != cfb::kTypeStream; }
    bool AnyOpen() const
    {
        if (openCount > 0)
            return true;
        for (const auto &c : children)
            if (c->AnyOpen())
                return true;
        return false;
    }
};

// The image of an opened file and its allocation tables.
struct CompoundFile::Reader {
    std::vector<uint8_t> image;
    uint32_t sectorSize = 512;
    uint32_t sectorCount = 0; // sectors present in the image after the header
    std::vector<uint32_t> fat;
    std::vector<uint32_t> miniFat;
    std::vector<uint8_t> claimed;     // per sector: already part of a chain
    std::vector<uint8_t> miniClaimed; // per mini sector
    std::vector<uint8_t> miniStream;
    bool miniLoaded = false;
    CfbStatus miniStatus = CfbStatus::Ok;
    uint32_t miniStart = cfb::kEndOfChain;
    uint64_t miniSize = 0;

    const uint8_t *Sector(uint32_t s, uint32_t &available) const
    {
        uint64_t offset = uint64_t(s + 1) * sectorSize;
        if (offset >= image.size()) {
            available = 0;
            return nullptr;
        }
        available = uint32_t(std::min<uint64_t>(sectorSize, image.size() - offset));
        return image.data() + offset;
    }

    // Follows a chain of the allocation table from start, copying size bytes into out.
    // Every sector is checked against the table and the image and claimed once only.
    CfbStatus ReadChain(uint32_t start, uint64_t size, bool mini, std::vector<uint8_t> &out);

    // Walks a chain of unknown length (directory, mini FAT) up to its end of chain.
    CfbStatus CollectChain(uint32_t start, std::vector<uint32_t> &sectors);

    CfbStatus ChainBytes(const std::vector<uint32_t> &sectors, std::vector<uint8_t> &out) const;

    CfbStatus LoadMiniStream();

    CfbStatus Parse(std::shared_ptr<CfbNode> &root, int &majorVersion);
    CfbStatus BuildTree(const std::vector<uint8_t> &directory, std::shared_ptr<CfbNode> &root);
};

} // namespace wb
