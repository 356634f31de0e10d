/*
 * Stores copies of byte blocks in a vector numbered by insertion order, with a separate map that
 * numbers distinct keys apart from the blocks; Get and At read blocks back by those numbers.
 */
#include "engine/workbook/BlockList.h"

#include <cstring>
#include <new>

bool EqualNoCase(const void *a, const void *b, size_t n)
{
    const auto *x = static_cast<const uint8_t *>(a);
    const auto *y = static_cast<const uint8_t *>(b);
    for (size_t i = 0; i < n; ++i) {
        uint8_t p = x[i], q = y[i];
        // Only ASCII lowercase letters are folded, by subtracting 32; every other byte must match
        // exactly.
        if (p >= 'a' && p <= 'z')
            p = uint8_t(p - 32);
        if (q >= 'a' && q <= 'z')
            q = uint8_t(q - 32);
        if (p != q)
            return false;
    }
    return true;
}

int BlockList::Append(const void *block, int size)
{
    // A null block passes only with size 0, storing an empty block.
    if (size < 0 || (size > 0 && !block))
        return 1;
    try {
        const auto *p = static_cast<const uint8_t *>(block);
        blocks_.emplace_back(p, p + size);
    } catch (const std::bad_alloc &) {
        return 1;
    }
    // Negated index: the first block answers 0, the third -2; failure answers positive 1.
    return -(int(blocks_.size()) - 1);
}

int BlockList::FindNoCase(const void *key, int n) const
{
    for (size_t i = 0; i < blocks_.size(); ++i) {
        // Shorter blocks are skipped; with n of 0 the first block matches.
        if (int(blocks_[i].size()) >= n && EqualNoCase(blocks_[i].data(), key, size_t(n)))
            return int(i);
    }
    return -1;
}

int BlockList::FindOrAddKey(const void *key, int size)
{
    std::string k(static_cast<const char *>(key), size_t(size));
    auto it = keys_.find(k);
    if (it != keys_.end())
        return it->second;
    // A new key takes the next number, yet this call answers -1.
    keys_.emplace(std::move(k), keyCount_++);
    return -1;
}

int BlockList::Get(int i, void *out) const
{
    if (i < 0 || i >= int(blocks_.size()))
        return -1;
    // A null out only reports the size.
    if (out && !blocks_[size_t(i)].empty())
        std::memcpy(out, blocks_[size_t(i)].data(), blocks_[size_t(i)].size());
    return int(blocks_[size_t(i)].size());
}

const std::vector<uint8_t> *BlockList::At(int i) const
{
    if (i < 0 || i >= int(blocks_.size()))
        return nullptr;
    return &blocks_[size_t(i)];
}
