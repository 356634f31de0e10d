// The report control as a host sees it: the identifiers of its library, classes and interfaces
// (fixed once; the registration, the error information and every host use the same values),
// and `ISheltra`, declared from ISheltra.def in slot order. A host needs only this header, the
// two .def files beside it and platform/com: it creates the control by class identifier or
// program identifier and calls it through the vtable or by name.
//
// A host without a Qt application gets one from the class factory, as a plain host does from
// SheltraCreate (sheltra_flat.h): without a display nobody can answer a window, so every dialog
// is answered as its cancel button and every message box as its default button, unseen (the
// text goes to the standard error), and the member goes on with that answer.
//
// The host's code that a member runs (its error and progress procedures, its events and property
// sinks, its site, the sinks a connection point queries and lets go, the dialogs and the preview a
// member shows) may release the control, whichever face of it the member belongs to (ISheltra,
// the children, IControlEmbedding, IPerPropertyBrowsing, IConnectionPointContainer and its
// connection points): the member finishes first, and the control goes once the outermost member
// has returned. It may call back in: while an output is made (OutFile, OutDoPrint, OutPreView and
// the output object's members), a member that would change it fails with 221 (errNowPrint).
//
// No C++ exception comes out of a member through its vtable: a member of ISheltra or of a child
// that meets one fails with 206 (errAppError) through SetErrorNo; a member of the standard faces
// answers E_OUTOFMEMORY when memory ran out and E_UNEXPECTED otherwise. A member that the host's
// code calls back in while another runs is answered for by that outer member.
//
// Threads: a control and its children are called on the thread that made the control. Called on
// another, a member changes nothing and fails: a member of the control's library with
// errOtherThread (224), in that thread's error information (ErrorNo stays the control's), a
// member of a standard face with RPC_E_WRONG_THREAD. The last Release may come on any thread (a
// host's collector), also after the control's thread has ended, once no member of the control is
// under way: it lets go of the control's own pages and books, and of nothing of another
// control's. A thread that ends with a control alive leaves its pages to the control: they go
// when it is released, or when the process ends. Each thread may make controls of its own and use
// them while other threads use theirs: what controls share is kept per thread or guarded, and a
// thread waits for another only where the engine waits for other processes. Windows are shown on
// the application's thread only; a control made on another thread has them answered unseen, as
// where there is no display.
//
// Processes: the pages a control made before its host forked are the pages of both processes:
// each saves, prints and releases them when it will, and neither takes away a file the other
// still reads. A page open at the fork is the parent's to end (PageEnd fails with 204 in the
// child).
//
// Window handles, module handles, procedure addresses and their lParam are pointer-sized
// (HANDLE_PTR): the 32-bit originals passed them as long, which cannot hold a 64-bit pointer.
// ANSI texts (LPSTR) are CP932.
#pragma once

#include "engine/control/typelib/SheltraChildren.h"
#include "engine/control/typelib/SheltraEnums.h"
#include "platform/com/ComTypes.h"

inline constexpr GUID LIBID_Report = {
    0xB93927C5, 0x37D9, 0x4F8E, {0xA6, 0xE5, 0x85, 0x2C, 0xA9, 0x93, 0x39, 0xD0}};
inline constexpr GUID CLSID_Sheltra = {
    0x55D76AE2, 0xB192, 0x4A8A, {0xA1, 0x7D, 0x13, 0xB4, 0x9B, 0xDC, 0x33, 0x4E}};
inline constexpr GUID CLSID_PropXlsName = {
    0x925C1044, 0xACC6, 0x4134, {0xA3, 0x1E, 0xE1, 0xBC, 0x2D, 0xD5, 0xB3, 0xAA}};
inline constexpr GUID CLSID_XlsFromVBA = {
    0x9A18B0A0, 0x84AF, 0x4B01, {0xB8, 0x81, 0xB7, 0xFD, 0x3C, 0x64, 0x79, 0xBC}};
inline constexpr GUID IID_ISheltra = {
    0x526164FB, 0x1F42, 0x438C, {0xBE, 0x8D, 0xA7, 0xE9, 0x4B, 0xC7, 0x01, 0x98}};
inline constexpr GUID DIID__SheltraEvents = {
    0xC83A573C, 0xBD0B, 0x42DF, {0xA1, 0xE9, 0x57, 0x6C, 0x71, 0x93, 0x12, 0xF5}};
inline constexpr GUID IID_IXlsCell = {
    0x4DF8FFAB, 0x0F99, 0x4CDD, {0xA7, 0x42, 0xF1, 0xB9, 0x63, 0xF1, 0xAF, 0xE6}};
inline constexpr GUID IID_IXlsAttr = {
    0xC8F3ACD6, 0xC627, 0x4720, {0x88, 0x41, 0xE7, 0x56, 0x81, 0xAC, 0x84, 0x84}};
inline constexpr GUID IID_IXlsCanvas = {
    0x95961A09, 0x4174, 0x44EE, {0xB5, 0xA2, 0x82, 0x0C, 0x71, 0x26, 0x32, 0xA2}};
inline constexpr GUID IID_IXlsOut = {
    0xDF885A55, 0xEC94, 0x43F4, {0x9A, 0x0B, 0xD6, 0xE4, 0x9A, 0x9E, 0x02, 0xB2}};
inline constexpr GUID IID_IXlsStart = {
    0x218359FF, 0x9097, 0x433C, {0x9A, 0x4A, 0x32, 0x50, 0x68, 0x5D, 0x7E, 0x68}};
inline constexpr GUID IID_IXlsPage = {
    0x0C5505BB, 0x3D0F, 0x484D, {0xB6, 0x13, 0x55, 0xA7, 0xC4, 0x8F, 0xB2, 0x4B}};
inline constexpr GUID IID_IXlsPageAttr = {
    0x6A8AFC02, 0x2597, 0x48C3, {0xA4, 0xB9, 0xB0, 0xA4, 0xA9, 0xC2, 0x8D, 0x0C}};
inline constexpr GUID IID_IXlsOption = {
    0xAD9B9C31, 0xF5AF, 0x401E, {0xA6, 0x7E, 0xF4, 0x36, 0x8D, 0x74, 0xC9, 0x71}};
inline constexpr GUID IID_IXlsPrinter = {
    0x7A1A44B4, 0xA9CE, 0x44F0, {0x87, 0xAA, 0x98, 0x9D, 0x26, 0xE0, 0x29, 0x7C}};
inline constexpr GUID IID_IXlsView = {
    0x29E36B71, 0xF3D0, 0x46DF, {0x9B, 0xF1, 0x6E, 0xEE, 0x6F, 0x9A, 0x67, 0x9D}};
inline constexpr GUID IID_IXlsObject = {
    0xF36FF5B3, 0x567E, 0x4602, {0x9E, 0x73, 0xD9, 0xC2, 0x34, 0xAE, 0xE9, 0xDA}};
inline constexpr GUID IID_IXlsSave = {
    0x380322ED, 0x009D, 0x4489, {0xBB, 0x11, 0xFE, 0x55, 0x68, 0xD6, 0x83, 0xF4}};
inline constexpr GUID IID_IXlsFromVBA = {
    0x4DDB5236, 0x3607, 0x4867, {0x93, 0x07, 0x5D, 0x6A, 0xAD, 0x2B, 0xBD, 0x9A}};

// Dispatch identifiers of the events of `_SheltraEvents`.
inline constexpr DISPID DISPID_SheltraError = 150;
inline constexpr DISPID DISPID_SheltraProgress = 151;

#define SHELTRA_INTERFACE(I) struct I : IDispatch {
#define SHELTRA_MEMBER(member, params, ...) virtual HRESULT member params = 0;
#define SHELTRA_INTERFACE_END(I)                                                                             \
    }                                                                                                        \
    ;
#include "engine/control/typelib/ISheltra.def"
#undef SHELTRA_INTERFACE
#undef SHELTRA_MEMBER
#undef SHELTRA_INTERFACE_END
