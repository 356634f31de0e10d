// Makes the layers of Caught.h for the interfaces of the list that COM_INTERFACE_LIST names (a
// .def file of COM_INTERFACE, COM_MEMBER and COM_INTERFACE_END entries). Included once per list,
// where its objects are made or its interfaces declared, after the interfaces; no include guard.
//
// A member's parameter types come from its own declaration in the interface, so the layer
// overrides it whatever the list calls its parameters.
#include "platform/com/Caught.h"

#define COM_INTERFACE(I)                                                                                     \
    namespace com_caught                                                                                     \
    {                                                                                                        \
    namespace I##_caught                                                                                     \
    {                                                                                                        \
        using Interface = ::I;
#define COM_MEMBER(member, ...)                                                                              \
    template <class Below, class Signature> struct member##_layer;                                           \
    template <class Below, class... Args>                                                                    \
    struct member##_layer<Below, HRESULT (Interface::*)(Args...)> : Below {                                  \
        using Below::Below;                                                                                  \
        HRESULT member(Args... args) override                                                                \
        {                                                                                                    \
            return AnswerInsteadOfThrowing([&] { return Below::member(args...); },                           \
                                           [this](HRESULT code) { return Answer(*this, code); });            \
        }                                                                                                    \
    };                                                                                                       \
    template <class Below> using member = member##_layer<Below, decltype(&Interface::member)>;
#define COM_INTERFACE_END(I)                                                                                 \
    }                                                                                                        \
    }
#include COM_INTERFACE_LIST
#undef COM_INTERFACE
#undef COM_MEMBER
#undef COM_INTERFACE_END

// Every layer of an interface, in the order of its list.
#define COM_INTERFACE(I)                                                                                     \
    namespace com_caught                                                                                     \
    {                                                                                                        \
    namespace I##_caught                                                                                     \
    {                                                                                                        \
        template <class Class> using All = typename Stack < Class
#define COM_MEMBER(member, ...) , member
#define COM_INTERFACE_END(I)                                                                                 \
    > ::type;                                                                                                \
    }                                                                                                        \
    template <class Class> struct Layers<Class, ::I> {                                                       \
        using type = I##_caught::All<Class>;                                                                 \
    };                                                                                                       \
    }
#include COM_INTERFACE_LIST
#undef COM_INTERFACE
#undef COM_MEMBER
#undef COM_INTERFACE_END
