// Little-endian fields of the binary files this system reads and writes (workbook records,
// compound-file tables, drawing records, Jet pages, printer settings): the one place that knows
// the byte order. Callers check that a field lies inside its buffer before reading it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace le
{

inline uint16_t GetU16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline int16_t GetI16(const uint8_t *p)
{
    return int16_t(GetU16(p));
}
inline uint32_t GetU32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t GetU64(const uint8_t *p)
{
    return uint64_t(GetU32(p)) | (uint64_t(GetU32(p + 4)) << 32);
}
inline void PutU16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline void PutU64(uint8_t *p, uint64_t v)
{
    PutU32(p, uint32_t(v));
    PutU32(p + 4, uint32_t(v >> 32));
}
inline double GetDouble(const uint8_t *p)
{
    uint64_t bits = GetU64(p);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}
inline void PutDouble(uint8_t *p, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    PutU64(p, bits);
}
// Appended to a buffer being built.
inline void AppendU16(std::vector<uint8_t> &b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void AppendU32(std::vector<uint8_t> &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline void AppendDouble(std::vector<uint8_t> &b, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    AppendU32(b, uint32_t(bits));
    AppendU32(b, uint32_t(bits >> 32));
}

} // namespace le
