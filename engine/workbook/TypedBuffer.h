// A heap block of a fixed number of elements whose default length is chosen per use, and its
// character form TextBuffer, which carries most texts of the engine (paths, names, messages).
// The contents are not initialised; Clear zero-fills them.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

namespace wb
{

template <typename T, int DefaultCount> class TypedBuffer
{
    static_assert(std::is_trivially_copyable_v<T>, "a TypedBuffer holds plain data");
    static_assert(DefaultCount > 0);

  public:
    // n = 0 takes the default count; a negative n makes an empty buffer.
    explicit TypedBuffer(int n = 0) { Allocate(n == 0 ? DefaultCount : n); }
    TypedBuffer(const TypedBuffer &) = delete;
    TypedBuffer &operator=(const TypedBuffer &) = delete;
    TypedBuffer(TypedBuffer &&) noexcept = default;
    TypedBuffer &operator=(TypedBuffer &&) noexcept = default;

    T *Data() { return data_.get(); }
    const T *Data() const { return data_.get(); }
    int ByteSize() const { return byteSize_; }
    int Count() const { return count_; }

    // A new block of n elements; the old contents are neither kept nor cleared.
    void Reset(int n) { Allocate(n); }
    void Clear()
    {
        if (byteSize_ > 0)
            std::memset(static_cast<void *>(data_.get()), 0, size_t(byteSize_));
    }

  private:
    void Allocate(int n)
    {
        if (n < 0)
            n = 0;
        data_.reset(new T[size_t(n)]);
        count_ = n;
        byteSize_ = int(size_t(n) * sizeof(T));
    }

    int byteSize_ = 0;
    int count_ = 0;
    std::unique_ptr<T[]> data_;
};

// A zero-terminated text holds at most ByteSize() - 1 characters.
template <int DefaultCount = 256> using TextBufferOf = TypedBuffer<char, DefaultCount>;
using TextBuffer = TextBufferOf<256>;

} // namespace wb
