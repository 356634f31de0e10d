// The photographs of the page on show, decoded once: a preview paints a page again and again (a
// scrolled strip, a repaint), and each paint would decode every photograph it touches anew. The
// store keeps one page's decodes, each at the size it was asked for, and empties itself when
// another page, zoom or sheet is shown, so memory stays that of one page.
#pragma once

#include "platform/gdi/gdi.h"

#include <cstdint>
#include <span>
#include <vector>

namespace view
{

class DecodedPhotos
{
  public:
    // The page about to be drawn; a page other than the one kept empties the store.
    void Showing(const void *sheet, int pageIndex, int zoom);
    // The decode of these JPEG bytes made for at least minWidth x minHeight; null when none is
    // kept.
    gdi::Bitmap Find(std::span<const std::uint8_t> jpeg, int minWidth, int minHeight) const;
    void Keep(std::span<const std::uint8_t> jpeg, int minWidth, int minHeight, gdi::Bitmap decoded);
    void Clear() { kept_.clear(); }
    std::size_t Count() const { return kept_.size(); }

  private:
    struct Key {
        std::uint64_t hash1 = 0, hash2 = 0;
        std::size_t size = 0;
        int minWidth = 0, minHeight = 0;
        friend bool operator==(const Key &, const Key &) = default;
    };
    static Key KeyOf(std::span<const std::uint8_t> jpeg, int minWidth, int minHeight);
    struct Entry {
        Key key;
        gdi::Bitmap bitmap;
    };
    std::vector<Entry> kept_;
    const void *sheet_ = nullptr;
    int pageIndex_ = -1;
    int zoom_ = -1;
};

} // namespace view
