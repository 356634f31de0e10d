// The door every member a host calls comes through, made from the interface lists: over a class,
// one layer per member of its interface holds the control for the member's run (MemberHold), so
// that host code the member reaches may release the control and the member still finishes; the
// control goes as the outermost member returns.
//
// A child's layers (ChildGuard, over the members of SheltraChildren.def) answer OwnerGone() while
// the child has no owner and hold its owner otherwise. The control's own layers (ControlGuard,
// over ISheltra.def) hold the control itself. A child is only ever made as
// `ChildGuard<Child, Interface>` (the children's Create) and the control as
// `ControlGuard<SheltraControl>` (its Create), so every member of the lists has the door, a member
// added to a list included, and no member body writes it by hand.
//
// A child class provides `ISheltra *Owner() const` and keeps its constructor from everyone but the
// layers; each layer calls the member below it by its qualified name, so the class's own body
// runs exactly once.
#pragma once

#include "engine/control/object/SheltraControl.h"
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
// interface, so the layer overrides it whatever the list says its parameters are called. A member
// is often called inside another (the plain functions call the children, a child's member calls
// the control's, the view reports progress), where the outer member holds the control: the hold is
// kept out of the layer, so that such a call costs a test and a jump.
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
            auto *owner = static_cast<SheltraControl *>(this->Owner());                                      \
            if (!owner)                                                                                      \
                return OwnerGone();                                                                          \
            if (owner->InMember())                                                                           \
                return Below::member(args...);                                                               \
            return member##_held(*owner, args...);                                                           \
        }                                                                                                    \
        [[gnu::noinline]] HRESULT member##_held(SheltraControl &owner, Args... args)                         \
        {                                                                                                    \
            const MemberHold hold(owner);                                                                    \
            return Below::member(args...);                                                                   \
        }                                                                                                    \
    };                                                                                                       \
    template <class Below> using member = member##_layer<Below, decltype(&Interface::member)>;
#define SHELTRA_INTERFACE_END(I) }
#include "engine/control/typelib/SheltraChildren.def"
#undef SHELTRA_MEMBER

// The control's own members: the control is never without itself.
#define SHELTRA_MEMBER(member, ...)                                                                          \
    template <class Below, class Signature> struct member##_layer;                                           \
    template <class Below, class... Args>                                                                    \
    struct member##_layer<Below, HRESULT (Interface::*)(Args...)> : Below {                                  \
        using Below::Below;                                                                                  \
        HRESULT member(Args... args) override                                                                \
        {                                                                                                    \
            if (this->InMember())                                                                            \
                return Below::member(args...);                                                               \
            return member##_held(args...);                                                                   \
        }                                                                                                    \
        [[gnu::noinline]] HRESULT member##_held(Args... args)                                                \
        {                                                                                                    \
            const MemberHold hold(*this);                                                                    \
            return Below::member(args...);                                                                   \
        }                                                                                                    \
    };                                                                                                       \
    template <class Below> using member = member##_layer<Below, decltype(&Interface::member)>;
#include "engine/control/typelib/ISheltra.def"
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
#include "engine/control/typelib/ISheltra.def"
#include "engine/control/typelib/SheltraChildren.def"
#undef SHELTRA_INTERFACE
#undef SHELTRA_MEMBER
#undef SHELTRA_INTERFACE_END

} // namespace child_guard

template <class Child, class Interface>
using ChildGuard = typename child_guard::Guarded<Child, Interface>::type;

template <class Control> using ControlGuard = typename child_guard::Guarded<Control, ISheltra>::type;

} // namespace sheltra
