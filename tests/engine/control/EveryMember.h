// Every member of the interface lists of the control's library (EveryInterface.def), each called
// as a host that knows nothing better calls it: for the tests that drive each member of a face, a
// member added to a list included, rather than a sample of them.
#pragma once

#include "engine/control/typelib/Sheltra.h"
#include "platform/com/com.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace every_member
{

// The arguments a host that knows nothing better passes: numbers 0, empty texts, arguments left
// out, no object; each out parameter a place of its own, a text one of room for any text a member
// writes, and what a member hands out there is given back afterwards (texts freed, objects
// released unless the member lends them).
class Arguments
{
  public:
    Arguments() : text_(SysAllocString(u"")) {}
    ~Arguments()
    {
        GiveBack(false);
        SysFreeString(text_);
    }
    Arguments(const Arguments &) = delete;
    Arguments &operator=(const Arguments &) = delete;

    template <class I, class... A> HRESULT Call(I *target, HRESULT (I::*member)(A...))
    {
        return (target->*member)(Make<A>()...);
    }
    void GiveBack(bool lent)
    {
        for (BSTR text : texts_)
            SysFreeString(text);
        for (void *object : handed_)
            if (object && !lent)
                static_cast<IUnknown *>(object)->Release();
        for (std::uint8_t *bytes : memory_)
            CoTaskMemFree(bytes);
        texts_.clear();
        handed_.clear();
        memory_.clear();
    }

  private:
    template <class T> T Make()
    {
        if constexpr (std::is_reference_v<T>) {
            return none_; // an interface identifier no point answers
        } else if constexpr (std::is_same_v<T, std::uint8_t **>) {
            return &memory_.emplace_back(nullptr);
        } else if constexpr (std::is_same_v<T, BSTR>) {
            return text_;
        } else if constexpr (std::is_same_v<T, char *>) {
            return ansi_.emplace_back().data();
        } else if constexpr (std::is_same_v<T, VARIANT>) {
            return MakeMissingArg();
        } else if constexpr (std::is_pointer_v<T>) {
            using P = std::remove_pointer_t<T>;
            if constexpr (std::is_same_v<P, BSTR>)
                return &texts_.emplace_back(nullptr);
            else if constexpr (std::is_pointer_v<P>)
                return reinterpret_cast<T>(&handed_.emplace_back(nullptr));
            else if constexpr (std::is_class_v<P> || std::is_void_v<P>)
                return nullptr;
            else
                return reinterpret_cast<T>(values_.emplace_back().data());
        } else {
            return T{};
        }
    }

    BSTR text_;
    const GUID none_{};
    std::deque<std::array<char, 1024>> ansi_; // empty texts in, and the longest a member writes out
    std::deque<std::uint8_t *> memory_;       // bytes handed out from the task allocator
    std::deque<BSTR> texts_;
    std::deque<void *> handed_;
    std::deque<std::array<std::uint64_t, 2>> values_;
};

// One member of a face `Faces` holds: `Faces::kHolds<I>` says which interfaces it holds, and
// `Of<I>()` gives each.
template <class Faces> struct MemberRow {
    std::string name; // "IXlsOut.File"
    std::function<HRESULT(Faces &, Arguments &)> call;
};

// Every member of the interfaces `Faces` holds, in the order of the lists. What a member hands
// out is given back after it, but for the control's getters that lend their object (GetXls...).
template <class Faces> std::vector<MemberRow<Faces>> EveryMemberOf()
{
    std::vector<MemberRow<Faces>> rows;
#define SHELTRA_INTERFACE(I)                                                                                 \
    if constexpr (Faces::template kHolds<I>) {                                                               \
        using Self = I;                                                                                      \
        const std::string interface = #I;
#define SHELTRA_MEMBER(member, ...)                                                                          \
    rows.push_back({interface + "." #member, [](Faces &m, Arguments &a) {                                    \
                        const HRESULT r = a.Call(m.template Of<Self>(), &Self::member);                      \
                        a.GiveBack(std::string(#member).rfind("GetXls", 0) == 0);                            \
                        return r;                                                                            \
                    }});
#define SHELTRA_INTERFACE_END(I) }
#include "engine/control/typelib/EveryInterface.def"
#undef SHELTRA_INTERFACE
#undef SHELTRA_MEMBER
#undef SHELTRA_INTERFACE_END
    return rows;
}

} // namespace every_member
