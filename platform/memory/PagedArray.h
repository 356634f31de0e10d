// A growable array made of a chain of zero-filled pages of ElementsPerPage elements. Elements
// never move, so an element's address stays valid until the array is cleared; an element never
// written reads as zeros. The pages are also listed in order, so any access costs the same however
// long the array is (a sheet's cell list runs to many thousands); the last index asked for is
// cached, so repeated access to one element costs nothing at all.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

namespace mem
{

template <typename T, int ElementsPerPage> class PagedArray
{
    static_assert(std::is_trivially_copyable_v<T>, "elements start as zero bytes");
    static_assert(ElementsPerPage > 0);

    struct Page {
        T elements[ElementsPerPage];
        Page *next;
    };

  public:
    PagedArray() { pages_.push_back(first_ = NewPage()); }
    ~PagedArray() { FreePages(); }
    PagedArray(const PagedArray &) = delete;
    PagedArray &operator=(const PagedArray &) = delete;

    int Count() const { return count_; }
    static constexpr int PageBytes() { return int(sizeof(T) * ElementsPerPage + sizeof(Page *)); }

    // The address of element i, growing the array as needed; null for a negative index.
    T *At(int i)
    {
        if (i < 0)
            return nullptr;
        if (i == cachedIndex_ && cached_ != nullptr)
            return cached_;
        if (i + 1 > count_)
            count_ = i + 1;
        if (first_ == nullptr)
            pages_.push_back(first_ = NewPage());
        const std::size_t pageIndex = std::size_t(i / ElementsPerPage);
        while (pages_.size() <= pageIndex) {
            Page *page = NewPage();
            pages_.back()->next = page;
            pages_.push_back(page);
        }
        Page *page = pages_[pageIndex];
        cachedIndex_ = i;
        cached_ = &page->elements[i % ElementsPerPage];
        return cached_;
    }

    // Frees the pages (not what the elements refer to).
    void Clear() { FreePages(); }

    void FreePages()
    {
        for (Page *p = first_; p != nullptr;) {
            Page *next = p->next;
            std::free(p);
            p = next;
        }
        first_ = nullptr;
        pages_.clear();
        // The cached element lived in a freed page.
        cachedIndex_ = -1;
        cached_ = nullptr;
    }

    // For arrays of pointers to blocks: deletes the block of every element 0 .. count - 1 with
    // the given deleter, then frees the pages.
    template <typename Deleter = std::default_delete<std::remove_pointer_t<T>>>
    void DeleteAll(Deleter deleter = {})
    {
        static_assert(std::is_pointer_v<T>);
        for (int i = 0; i < count_; ++i)
            if (T *e = At(i); *e != nullptr) {
                deleter(*e);
                *e = nullptr;
            }
        FreePages();
    }

  private:
    static Page *NewPage()
    {
        void *p = std::calloc(1, sizeof(Page));
        if (p == nullptr)
            throw std::bad_alloc();
        return static_cast<Page *>(p);
    }

    int count_ = 0;
    Page *first_ = nullptr;
    std::vector<Page *> pages_;
    int cachedIndex_ = -1;
    T *cached_ = nullptr;
};

} // namespace mem
