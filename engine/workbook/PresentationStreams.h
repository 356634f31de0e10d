// The cached presentations an embedded object's storage keeps ("\2OlePres000" to
// "\2OlePres999"): the pictures its container drew without running the object's server. This
// reads their bytes only; platform/gdi's `PictureFromPresentations` tells what they hold and
// plays them. An object without such streams has no picture.
#pragma once

#include <cstdint>
#include <vector>

namespace wb
{

class CompoundStorage;

// Far beyond any picture of an embedded object; a bigger stream is passed over rather than
// read into memory.
constexpr uint64_t kMaxPresentationStreamSize = 64u << 20;

// The bytes of each presentation stream of the storage, in the order of their numbers. Streams
// that do not open or read whole, or are larger than the limit, are left out.
std::vector<std::vector<uint8_t>> ReadPresentationStreams(CompoundStorage &storage);

} // namespace wb
