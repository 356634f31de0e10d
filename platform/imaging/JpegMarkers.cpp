// A JPEG file judged by its markers alone, for photographs whose bytes are passed on undecoded.
#include "platform/imaging/imaging.h"

namespace imaging
{
namespace
{

// Reads a big-endian 16-bit value, the form of JPEG segment lengths and frame sizes.
unsigned Word(const std::uint8_t *p)
{
    return unsigned(p[0]) << 8 | p[1];
}

} // namespace

// Walks the segments from start of image to the first scan header without decoding; when it fails,
// `facts` may be partly filled.
bool CheckJpegMarkers(std::span<const std::uint8_t> bytes, JpegFacts &facts, std::string &error)
{
    const std::uint8_t *b = bytes.data();
    const std::size_t n = bytes.size();
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8) {
        error = "not a JPEG file";
        return false;
    }
    bool frame = false, tables = false;
    for (std::size_t at = 2;;) {
        if (at >= n || b[at] != 0xFF) {
            error = "a JPEG marker is missing or the file is cut short";
            return false;
        }
        while (at < n && b[at] == 0xFF) // fill bytes before a marker
            ++at;
        if (at >= n) {
            error = "the file is cut short";
            return false;
        }
        const std::uint8_t marker = b[at++];
        // Before the scan only segments that carry a length may appear, and these markers carry
        // none.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) ||
            marker == 0x00) {
            error = "a JPEG marker out of place before the image data";
            return false;
        }
        // The length counts its own two bytes, so the segment ends at `at + Word`, where the next
        // marker must begin.
        if (at + 2 > n || Word(b + at) < 2 || at + Word(b + at) > n) {
            error = "a JPEG segment runs past the end of the file";
            return false;
        }
        const std::uint8_t *s = b + at + 2;
        const unsigned length = Word(b + at) - 2;
        // Only a quantisation table sets `tables`; a Huffman table passes without counting.
        if (marker == 0xDB || marker == 0xC4) {
            tables = tables || marker == 0xDB;
        } else if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC8 && marker != 0xCC) {
            // Baseline, extended and progressive frames are what the decoders here read.
            if (marker > 0xC2) {
                error = "a kind of JPEG this program cannot read";
                return false;
            }
            // A second frame header is refused, as is a precision other than 8 or 12 bits.
            if (frame || length < 6 || (s[0] != 8 && s[0] != 12)) {
                error = "a damaged JPEG frame header";
                return false;
            }
            facts.height = int(Word(s + 1));
            facts.width = int(Word(s + 3));
            facts.components = s[5];
            // A frame header holds six fixed bytes and three per component, so three components
            // need a length of 15.
            if (facts.width == 0 || facts.height == 0 ||
                (facts.components != 1 && facts.components != 3 && facts.components != 4) ||
                length != 6u + 3u * unsigned(facts.components)) {
                error = "a damaged JPEG frame header";
                return false;
            }
            if (static_cast<long long>(facts.width) * facts.height > MaxSourcePixels) {
                error = "the picture is too large";
                return false;
            }
            frame = true;
        } else if (marker == 0xDA) {
            // A scan header holds four bytes plus two per component, so three components need a
            // length of 10.
            if (!frame || !tables || length < 1 || s[0] < 1 || s[0] > 4 || length != 4u + 2u * s[0]) {
                error = "a damaged JPEG scan header";
                return false;
            }
            // The image data runs to the end-of-image marker, which ends the file: a file cut
            // short has none (only padding may follow it).
            std::size_t end = n;
            // Trailing zero bytes count as padding and are dropped.
            while (end > at && b[end - 1] == 0x00)
                --end;
            // With a 10-byte scan header at `at`, `end` must reach `at + 12`, so the end marker
            // cannot overlap the header.
            if (end < at + Word(b + at) + 2 || b[end - 2] != 0xFF || b[end - 1] != 0xD9) {
                error = "the JPEG data is cut short (no end of image)";
                return false;
            }
            // The entropy-coded data between the scan header and the end marker is not read.
            return true;
        }
        at += Word(b + at);
    }
}

} // namespace imaging
