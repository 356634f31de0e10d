// The owner check of the control's children, made from the interface lists: over a child's own
// class, one layer per member of its interface answers OwnerGone() while the child has no owner
// and calls the child's member otherwise. A child is only ever made as
// `ChildGuard<Child, Interface>` (the children's Create), so every member of the list has the
// check, a member added to the list included, and no member body writes it by hand.
//
// A child class provides `bool HasOwner() const` and keeps its constructor from everyone but the
// layers; each layer calls the member below it by its qualified name, so the child's own body
// runs exactly once.
#pragma once

#include "engine/control/typelib/SheltraChildren.h"

namespace sheltra
{

HRESULT OwnerGone();

namespace child_guard
{

// Stack<Child, L1, L2, ...>::type is L1<L2<...<Child>>>.
template <class Child, template <class> class... Layers> struct Stack {
    using type = Child;
};
template <class Child, template <class> class First, template <class> class... Rest>
struct Stack<Child, First, Rest...> {
    using type = First<typename Stack<Child, Rest...>::type>;
};

template <class Child, class Interface> struct Guarded;

// The layer of each member: its parameter types come from the member's own declaration in the
// interface, so the layer overrides it whatever the list says its parameters are called.
#define SHELTRA_INTERFACE(I)                                                                                 \
    namespace I##_members                                                                                    \
    {                                                                                                        \
        using Interface = ::I;
#define SHELTRA_MEMBER(member, ...)                                                                          \
    template <class Below, class Signature> struct member##_layer;                                           \
    template <class Below, class... Args>                                                                    \
    struct member##_layer<Below, HRESULT (Interface::*)(Args...)> : Below {                                  \
        HRESULT member(Args... args) override                                                                \
        {                                                                                                    \
            return this->HasOwner() ? Below::member(args...) : OwnerGone();                                  \
        }                                                                                                    \
    };                                                                                                       \
    template <class Below> using member = member##_layer<Below, decltype(&Interface::member)>;
#define SHELTRA_INTERFACE_END(I) }
#include "engine/control/typelib/SheltraChildren.def"
#undef SHELTRA_INTERFACE
#undef SHELTRA_MEMBER
#undef SHELTRA_INTERFACE_END

// Every layer of an interface, in the order of its list.
#define SHELTRA_INTERFACE(I)                                                                                 \
    namespace I##_members                                                                                    \
    {                                                                                                        \
        template <class Child> using All = typename Stack < Child
#define SHELTRA_MEMBER(member, ...) , member
#define SHELTRA_INTERFACE_END(I)                                                                             \
    > ::type;                                                                                                \
    }                                                                                                        \
    template <class Child> struct Guarded<Child, ::I> {                                                      \
        using type = I##_members::All<Child>;                                                                \
    };
#include "engine/control/typelib/SheltraChildren.def"
#undef SHELTRA_INTERFACE
#undef SHELTRA_MEMBER
#undef SHELTRA_INTERFACE_END

} // namespace child_guard

template <class Child, class Interface>
using ChildGuard = typename child_guard::Guarded<Child, Interface>::type;

} // namespace sheltra
