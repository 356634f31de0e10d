// The two tables the shape read-back takes texture and pattern codes from: one 16-bit entry per
// picture of the book's drawing group, in the order of its picture store, -1 where a picture
// gives no code.
#pragma once

#include <cstdint>
#include <vector>

namespace wb
{

class CompoundBookFile;

struct BlipTables {
    std::vector<int16_t> textures; // JPEG entries: the byte at +68 of the store entry
    std::vector<int16_t> patterns; // DIB entries: that byte when it lies in 196..243
};

// Reads the picture store of the drawing group in the globals (MSODRAWINGGROUP and its CONTINUE
// records). Empty tables when the globals hold no drawing group before their SST or the group
// holds no picture store. Every count and offset is taken only as far as the group's bytes go.
BlipTables ReadBlipTables(CompoundBookFile &file);

} // namespace wb
