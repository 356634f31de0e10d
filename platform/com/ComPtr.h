// An owning reference to a COM object: copying adds a reference, destruction and Reset drop the
// one held, so a holder never counts by hand. Adopt and Detach are the two ends where a
// reference is handed over (one made with a count of one, one given to an out parameter or a
// caller), and Put lends the slot to a function that writes a new reference into it.
#pragma once

#include <cstddef>
#include <utility>

template <class T> class ComPtr
{
  public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    // Shares `p`: the pointer takes a reference of its own.
    explicit ComPtr(T *p) noexcept : p_(p)
    {
        if (p_)
            p_->AddRef();
    }
    ComPtr(const ComPtr &other) noexcept : ComPtr(other.p_) {}
    ComPtr(ComPtr &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr &operator=(const ComPtr &other) noexcept
    {
        ComPtr(other).Swap(*this);
        return *this;
    }
    ComPtr &operator=(ComPtr &&other) noexcept
    {
        ComPtr(std::move(other)).Swap(*this);
        return *this;
    }
    ComPtr &operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    // Takes over a reference the caller already holds (a new object's first one, or one an out
    // parameter handed back).
    [[nodiscard]] static ComPtr Adopt(T *p) noexcept
    {
        ComPtr made;
        made.p_ = p;
        return made;
    }
    void Attach(T *p) noexcept { Adopt(p).Swap(*this); }
    // Hands the held reference to the caller, who now releases it.
    [[nodiscard]] T *Detach() noexcept { return std::exchange(p_, nullptr); }
    // Drops the held reference; with `p`, shares that one instead.
    void Reset(T *p = nullptr) noexcept
    {
        if (p)
            p->AddRef();
        if (T *old = std::exchange(p_, p))
            old->Release();
    }
    // Drops the held reference and lends the empty slot to a function that writes one into it.
    [[nodiscard]] T **Put() noexcept
    {
        Reset();
        return &p_;
    }
    [[nodiscard]] void **PutVoid() noexcept { return reinterpret_cast<void **>(Put()); }
    void Swap(ComPtr &other) noexcept { std::swap(p_, other.p_); }

    T *Get() const noexcept { return p_; }
    T *operator->() const noexcept { return p_; }
    T &operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    friend bool operator==(const ComPtr &a, const ComPtr &b) noexcept { return a.p_ == b.p_; }
    friend bool operator==(const ComPtr &a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

  private:
    T *p_ = nullptr;
};
