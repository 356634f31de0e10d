// XF records without a book: normalising and merging XfAttr sets, packing them into BIFF5/7 and
// BIFF8 XF bodies and back, and the default XF and STYLE records of a new book.
#pragma once

#include "engine/workbook/XfAttr.h"

#include <cstddef>
#include <cstdint>

namespace wb
{

inline constexpr uint16_t kOpXf = 0x00E0;
inline constexpr uint16_t kOpStyle = 0x0293;
inline constexpr int kXfBodyBiff5 = 16;
inline constexpr int kXfBodyBiff8 = 20;
inline constexpr int kBuiltInXfCount = 21; // XF 0..20; the book's own start at 21
inline constexpr int kDefaultCellXf = 15;

// How a book's format rules differ: BIFF8 or BIFF5/7, and the version number (97, 2000, 2002),
// which decides the default vertical alignment.
struct XfFlavour {
    bool biff8 = true;
    int version = 97;
};

// 2 (bottom), or 1 (centre) in books of version 2002.
int16_t DefaultVAlign(const XfFlavour &flavour);

// The attributes every built-in XF 0..20 is taken to have.
XfAttr DefaultXfAttr(const XfFlavour &flavour);

// Brings every field into its valid range; -1 keeps "unchanged" where the field allows it.
void NormalizeXfFields(XfAttr &attr, const XfFlavour &flavour);

// Merges a request into a base. Mode 1 merges; mode 0 first completes the request with the
// default values (used when the base is the default cell format). The result is normalised.
XfAttr MergeXfFields(const XfAttr &base, const XfRequest &request, int mode, const XfFlavour &flavour);

// Packs attributes into an XF body (16 bytes BIFF5/7, 20 bytes BIFF8). Answers the body length.
int BuildXfBody(const XfAttr &attr, const XfFlavour &flavour, uint8_t *body);

// Unpacks an XF body into attributes; fields the form lacks keep their values. Answers 0, or -1
// when the body is shorter than the form's XF record (the attributes are then unchanged).
int DecodeXfRecord(const uint8_t *body, std::size_t length, XfAttr *attr, bool biff8);

// Body of default XF record i (0..20) of a new book; answers its length.
int DefaultXfBody(int i, const XfFlavour &flavour, uint8_t *body);

// Body of default STYLE record i (0..5), 4 bytes, in the order the book writes them.
void DefaultStyleBody(int i, uint8_t *body);
inline constexpr int kDefaultStyleCount = 6;

} // namespace wb
