// The door every member a host calls comes through, made from the interface lists: over a class,
// one layer per member of its interface holds the control for the member's run (MemberHold), so
// that host code the member reaches may release the control and the member still finishes; the
// control goes as the outermost member returns. The outermost layer also keeps a C++ exception
// from leaving through the vtable: the member answers its error instead (Thrown below).
//
// The control's layers hold the control itself, over every face it answers: ISheltra.def, and
// the embedding, property browsing and connection faces of platform/com's lists
// (HostInterfaces.def, ConnectionInterfaces.def), from which those interfaces are declared too.
// A child's layers (over the members of SheltraChildren.def, or of IConnectionPoint for the
// control's connection points) answer OwnerGone() while the child has no owner and hold its owner
// otherwise; the children include the faces the control lends without a reference, its view and
// its workbook facade. A child is only ever made as `ChildGuard<Child, Interface>` (the children's
// Create) and the control as `ControlGuard<SheltraControl>` (its Create), so every member of the
// lists has the door, a member added to a list included, and no member body writes it by hand.
//
// A child class provides `ISheltra *Owner() const` and keeps its constructor from everyone but the
// layers; each layer calls the member below it by its qualified name, so the class's own body
// runs exactly once. A class that says what its member answers when it threw (a public
// `HRESULT Thrown(HRESULT code)`, as the facade and the view answer their error number) answers
// that; the others answer as their interface's list says (ReportsAppError, AnswersStandardCode).
//
// A member runs on the control's own thread alone: called on another, the outermost layer answers
// OtherThread() and nothing of the control is touched (a member under way on the control's thread
// is not one of the calling thread's, so the call is outermost there).
//
// An object of the library that no control owns (the add-in's object, and the facades and views
// the engine reads and prints with, which it lends to no host) is made as
// `ChildGuard<Ownerless<Class>, Interface>`: its layers hold nothing and check no thread, and only
// answer instead of throwing, as the class's Thrown says or with the code itself.
#pragma once

#include "engine/control/object/SheltraControl.h"
#include "engine/control/typelib/SheltraChildren.h"
#include "platform/com/Caught.h"

#include <type_traits>

namespace sheltra
{

HRESULT OwnerGone();

namespace child_guard
{

// What the outermost member answers when its body threw (`code`: E_OUTOFMEMORY when memory ran
// out, E_UNEXPECTED otherwise). A member of the control's library reports errAppError (206)
// through SetErrorNo, as the members that catch for themselves do; a member of a standard face
// answers the code, as a container expects of one. Both are called after the handler has ended:
// the error procedure they may reach may end the thread (ThreadEnd.h).
struct ReportsAppError {
    static HRESULT Thrown(SheltraControl &control, HRESULT code);
    // errOtherThread (224), in the calling thread's error information only.
    static HRESULT OtherThread();
};
struct AnswersStandardCode {
    static HRESULT Thrown(SheltraControl &control, HRESULT code);
    static HRESULT OtherThread() noexcept { return RPC_E_WRONG_THREAD; }
};

// The control a layer holds: the control itself, or a child's owner (none once it has gone).
template <class Below> constexpr bool kIsControl = std::is_base_of_v<SheltraControl, Below>;
template <class Layer> SheltraControl *HeldControl(Layer *self)
{
    if constexpr (kIsControl<Layer>)
        return self;
    else
        return static_cast<SheltraControl *>(self->Owner());
}

using com_caught::Stack;

template <class Child, class Interface> struct Guarded;

// Whether the layers are over a class no control owns (Ownerless below).
template <class Below> constexpr bool kIsOwnerless = requires
{
    Below::kOwnerless;
};

// What the outermost member answers when its body threw: the class's own answer, else the list's.
template <class Answer, class Layer> HRESULT ThrownAnswer(Layer &self, SheltraControl &control, HRESULT code)
{
    if constexpr (requires { self.Thrown(code); })
        return self.Thrown(code);
    else
        return Answer::Thrown(control, code);
}

// The layer of each member: its parameter types come from the member's own declaration in the
// interface, so the layer overrides it whatever the list says its parameters are called. A member
// is often called inside another (the plain functions call the children, a child's member calls
// the control's, the view reports progress), where the outer member holds the control and catches
// what the inner one throws: the hold and the handler are kept out of the layer, so that such a
// call costs a test and a jump.
#define SHELTRA_DOOR_LAYER(member)                                                                           \
    template <class Below, class Signature> struct member##_layer;                                           \
    template <class Below, class... Args>                                                                    \
    struct member##_layer<Below, HRESULT (Interface::*)(Args...)> : Below {                                  \
        using Below::Below;                                                                                  \
        HRESULT member(Args... args) override                                                                \
        {                                                                                                    \
            if constexpr (kIsOwnerless<Below>) {                                                             \
                return AnswerInsteadOfThrowing(                                                              \
                    [&] { return Below::member(args...); },                                                  \
                    [this](HRESULT code) { return com_caught::Answer(*this, code); });                       \
            } else {                                                                                         \
                SheltraControl *control = HeldControl(this);                                                 \
                if constexpr (!kIsControl<Below>) {                                                          \
                    if (!control)                                                                            \
                        return OwnerGone();                                                                  \
                }                                                                                            \
                if (control->InMember())                                                                     \
                    return Below::member(args...);                                                           \
                return member##_held(args...);                                                               \
            }                                                                                                \
        }                                                                                                    \
        [[gnu::noinline]] HRESULT member##_held(Args... args)                                                \
        {                                                                                                    \
            SheltraControl &control = *HeldControl(this);                                                    \
            if (!control.OnItsThread()) [[unlikely]]                                                         \
                return Answer::OtherThread();                                                                \
            const MemberHold hold(control);                                                                  \
            return AnswerInsteadOfThrowing(                                                                  \
                [&] { return Below::member(args...); },                                                      \
                [&](HRESULT code) { return ThrownAnswer<Answer>(*this, control, code); });                   \
        }                                                                                                    \
    };                                                                                                       \
    template <class Below> using member = member##_layer<Below, decltype(&Interface::member)>;

#define SHELTRA_DOOR_INTERFACE(I, answer)                                                                    \
    namespace I##_members                                                                                    \
    {                                                                                                        \
        using Interface = ::I;                                                                               \
        using Answer = answer;
#define SHELTRA_INTERFACE(I) SHELTRA_DOOR_INTERFACE(I, ReportsAppError)
#define COM_INTERFACE(I) SHELTRA_DOOR_INTERFACE(I, AnswersStandardCode)
#define SHELTRA_MEMBER(member, ...) SHELTRA_DOOR_LAYER(member)
#define COM_MEMBER(member, ...) SHELTRA_DOOR_LAYER(member)
#define SHELTRA_INTERFACE_END(I) }
#define COM_INTERFACE_END(I) }
#include "engine/control/typelib/ISheltra.def"
#include "engine/control/typelib/SheltraChildren.def"
#include "platform/com/ConnectionInterfaces.def"
#include "platform/com/HostInterfaces.def"
#undef SHELTRA_INTERFACE
#undef SHELTRA_MEMBER
#undef SHELTRA_INTERFACE_END
#undef COM_INTERFACE
#undef COM_MEMBER
#undef COM_INTERFACE_END
#undef SHELTRA_DOOR_INTERFACE
#undef SHELTRA_DOOR_LAYER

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
#include "engine/control/typelib/EveryInterface.def"
#undef SHELTRA_INTERFACE
#undef SHELTRA_MEMBER
#undef SHELTRA_INTERFACE_END

} // namespace child_guard

template <class Child, class Interface>
using ChildGuard = typename child_guard::Guarded<Child, Interface>::type;

// A class of the library as no control owns it: made as `ChildGuard<Ownerless<Class>, Interface>`.
template <class Class> struct Ownerless : Class {
    using Class::Class;
    static constexpr bool kOwnerless = true;
};

// Every face the control answers but the plain plumbing (IUnknown, IDispatch's table, whose Invoke
// reaches the members through their own layers, and ISupportErrorInfo's constant answer).
template <class Control>
using ControlGuard = typename com_caught::Faces<child_guard::Guarded, Control, IConnectionPointContainer,
                                                IPerPropertyBrowsing, IControlEmbedding, ISheltra>::type;

} // namespace sheltra
