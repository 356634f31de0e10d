// An object a host calls through vtables, made so that no C++ exception leaves through one:
// `Caught<Class, I...>` lays over the class one layer per member of each interface I, which runs
// the member and, when it threw, answers what the class says of a member that threw instead: its
// public `HRESULT Thrown(HRESULT code)`, given E_OUTOFMEMORY when memory ran out and E_UNEXPECTED
// otherwise (CodeOfCurrentException), or that code itself when the class says nothing. A
// thread's end goes on (platform/ThreadEnd.h), and the answer is made once the handler has ended.
//
// The layers come from an interface's list (a .def file of COM_INTERFACE, COM_MEMBER and
// COM_INTERFACE_END entries, as DeclareInterfaces.h reads it), made by CatchMembers.h once per
// list: an object made only as `Caught<...>` has them on every member of its lists, a member
// added to a list included. Each layer calls the member below it by its qualified name, so the
// class's own body runs once; the class is not final, and its destructor not private.
#pragma once

#include "platform/ThreadEnd.h"
#include "platform/com/ComTypes.h"

namespace com_caught
{

// Stack<Class, L1, L2, ...>::type is L1<L2<...<Class>>>.
template <class Class, template <class> class... Layers> struct Stack {
    using type = Class;
};
template <class Class, template <class> class First, template <class> class... Rest>
struct Stack<Class, First, Rest...> {
    using type = First<typename Stack<Class, Rest...>::type>;
};

// The layers of interface I over a class, made by CatchMembers.h for each interface of a list.
template <class Class, class I> struct Layers;

// Faces<LayersOf, Class, I1, I2, ...>::type lays the layers of each interface in turn over the
// class, LayersOf<Class, I>::type being those of I.
template <template <class, class> class LayersOf, class Class, class... Interfaces> struct Faces {
    using type = Class;
};
template <template <class, class> class LayersOf, class Class, class First, class... Rest>
struct Faces<LayersOf, Class, First, Rest...> {
    using type = typename Faces<LayersOf, typename LayersOf<Class, First>::type, Rest...>::type;
};

template <class Self> HRESULT Answer(Self &self, HRESULT code)
{
    if constexpr (requires { self.Thrown(code); })
        return self.Thrown(code);
    else
        return code;
}

} // namespace com_caught

// What `member()` answers; when it threw, what `thrown(code)` answers, called once the handler has
// ended (code: E_OUTOFMEMORY when memory ran out, E_UNEXPECTED otherwise). A thread's end goes on.
// The outermost layer of every member a host calls through a vtable is made of it, inlined into
// the layer, whose call to the member is then all a member that throws nothing pays: the handlers
// are tables, run only when something is thrown.
template <class Member, class Thrown>
[[gnu::always_inline]] inline HRESULT AnswerInsteadOfThrowing(Member &&member, Thrown &&thrown)
{
    HRESULT code;
    try {
        return member();
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        code = CodeOfCurrentException();
    }
    return thrown(code);
}

template <class Class, class... Interfaces>
using Caught = typename com_caught::Faces<com_caught::Layers, Class, Interfaces...>::type;
