// Declares the interfaces of the list that COM_INTERFACE_LIST names (a .def file of
// COM_INTERFACE, COM_MEMBER and COM_INTERFACE_END entries), each with its identifier. Included
// where the interfaces belong, after the types their members take; no include guard.
#define COM_INTERFACE(I) struct I : IUnknown {
#define COM_MEMBER(member, params) virtual HRESULT member params = 0;
#define COM_INTERFACE_END(I)                                                                                 \
    }                                                                                                        \
    ;                                                                                                        \
    extern const IID IID_##I;
#include COM_INTERFACE_LIST
#undef COM_INTERFACE
#undef COM_MEMBER
#undef COM_INTERFACE_END
