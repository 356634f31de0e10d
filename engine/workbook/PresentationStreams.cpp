/*
 * Gathers the cached presentation streams of an embedded object's storage and passes them, in
 * number order, to a caller's sink. PresentationNumber accepts a name only when it matches the
 * prefix without regard to case and ends in exactly three digits. ReadPresentationStreams keeps
 * only matching streams within the size limit, sorts them, and reads each one whole.
 * ReadPresentationsEngine runs this under GuardEntry and returns the count.
 */
#include "engine/workbook/PresentationStreams.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <utility>

#include "engine/workbook/CompoundFile.h"
#include "engine/workbook/EntryGuard.h"
#include "engine/workbook/api/Shapes.h"

namespace wb
{

namespace
{

// "\2OlePres" and three digits: the number, or -1 for any other name.
int PresentationNumber(const std::string &name)
{
    // Element names compare without regard to case.
    static const std::string prefix = "\x02olepres";
    // Exactly three digits must follow the prefix, so "\2OlePres1" or "\2OlePres1000" yields -1.
    if (name.size() != prefix.size() + 3)
        return -1;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i])
            return -1;
    int number = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        // For "\2OlePres012" the number goes 0, 1, 12.
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

} // namespace

std::vector<std::vector<uint8_t>> ReadPresentationStreams(CompoundStorage &storage)
{
    std::vector<std::pair<int, std::string>> names;
    for (const auto &element : storage.Elements()) {
        const int number = PresentationNumber(element.name);
        if (element.type == CfbElementType::Stream && number >= 0 &&
            element.size <= kMaxPresentationStreamSize)
            names.emplace_back(number, element.name);
    }
    // Pairs sort by number first, so 000 comes before 001; equal numbers then sort by name.
    std::sort(names.begin(), names.end());
    std::vector<std::vector<uint8_t>> streams;
    for (const auto &[number, name] : names) {
        std::unique_ptr<CompoundStream> stream;
        if (storage.OpenStream(name, stream) != CfbStatus::Ok)
            continue;
        const uint64_t size = stream->Size();
        // The opened stream's own size is checked again before that many bytes are allocated.
        if (size > kMaxPresentationStreamSize)
            continue;
        std::vector<uint8_t> bytes(size);
        // A short read drops the stream rather than passing on partial bytes.
        if (stream->Read(bytes.data(), uint32_t(size)) != size)
            continue;
        streams.push_back(std::move(bytes));
    }
    return streams;
}

} // namespace wb

int ReadPresentationsEngine(CompoundStorage *storage, PresentationSink sink, void *context)
{
    // A null storage or sink fails with errParam before any stream is read.
    if (!storage || !sink)
        return EngineCode::errParam;
    return wb::GuardEntry([&] {
        const auto streams = wb::ReadPresentationStreams(*storage);
        for (const auto &bytes : streams)
            sink(context, bytes.data(), bytes.size());
        // The count equals the number of sink calls made.
        return int(streams.size());
    });
}
