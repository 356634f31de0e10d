// An ordered list of owned byte blocks, numbered from 0 in insertion order, with a key index
// that numbers distinct keys in the order they were first seen.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class BlockList
{
  public:
    // Copies the block; answers minus its index (0 for the first block), 1 when memory is short.
    int Append(const void *block, int size);
    // Index of the first block whose first n bytes equal the key's, ASCII case ignored; -1 if none.
    int FindNoCase(const void *key, int n) const;
    // Number given to the key when it was first entered; -1 after entering a new key.
    int FindOrAddKey(const void *key, int size);
    // Size of block i, copying it to out when given; -1 for an index outside the list.
    int Get(int i, void *out) const;
    const std::vector<uint8_t> *At(int i) const;

    int LastIndex() const { return int(blocks_.size()) - 1; }
    int Count() const { return int(blocks_.size()); }
    int KeyCount() const { return keyCount_; }

  private:
    std::vector<std::vector<uint8_t>> blocks_;
    std::unordered_map<std::string, int> keys_;
    int keyCount_ = 0;
};

// True when the two byte ranges are equal with ASCII letters compared without regard to case.
bool EqualNoCase(const void *a, const void *b, size_t n);
