// Read-back of a sheet's drawings: shapes with their properties and cell anchors, text boxes
// with their texts and formatting runs, and the storages of embedded objects. Positions are
// stream positions of records, as the walk answers them; a position below 0 starts at the
// sheet's BOF. Nothing in an embedded object is ever run: its storage is handed out to be read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
namespace wb
{
class CompoundStorage;
}
using CompoundStorage = wb::CompoundStorage;
extern "C" {
#else
typedef struct CompoundStorage CompoundStorage;
#endif

#pragma pack(push, 1)
// One shape as the view reads it (394 bytes); colours as RGB 0x00BBGGRR, 0x01000000 + a palette
// index, or -1 for none (also a colour named in a way the reader does not know); a gradient's
// second colour may instead be a brightness 0..1000 of its first.
typedef struct ShapeRecord {
    int16_t shapeType;
    int32_t adjust1, adjust2;
    int32_t lineColour, lineDashing, lineStyle, lineWidth, linePattern, lineColour2, lineBackColour;
    int32_t rotation, flips;
    int32_t startArrow, startArrowSize, endArrow, endArrowSize;
    int32_t notFilled, fillTransparent, fillColour, fillType, texture, fillPattern;
    char fillPicture[256];
    int32_t fillMode, patternForeColour, patternBackColour, gradientColour1, gradientColour2, property196;
    int32_t gradientKind, gradientFocus;
    int32_t marginLeft, marginTop, marginRight, marginBottom; // 0.1 mm
    int32_t oleObject;
} ShapeRecord;
#pragma pack(pop)
#ifdef __cplusplus
static_assert(sizeof(ShapeRecord) == 394);
#endif

// First column, its offset (1/1024 of the width), first row, its offset (1/256 of the height),
// then the same for the last cell. All 0xFFFF for a shape the view is to pass over (a group).
typedef struct ShapeAnchor {
    uint16_t firstColumn, firstColumnOffset, firstRow, firstRowOffset;
    uint16_t lastColumn, lastColumnOffset, lastRow, lastRowOffset;
} ShapeAnchor;

typedef struct TextBoxInfo {
    int16_t hAlign;
    int16_t vAlign;
    int16_t rotation;
    int32_t justifyLast;
    int16_t textSize; // 2 x the characters: the text buffer the caller provides
    int16_t runs;     // formatting runs, the closing one included
} TextBoxInfo;

// The caller's buffers for a text box: the text (ANSI, zero-terminated) and the runs as byte
// positions in that text with their font numbers. Sizes bound what is written.
typedef struct TextBoxData {
    char *text;
    int textSize;
    uint16_t *runPositions;
    uint16_t *runFonts;
    int runCount;
} TextBoxData;

int GetShapeCntEngine(int book, int sheet, int32_t *count);
int GetShapeTypeEngine(int book, int sheet, int32_t *type, int32_t position);
int ReadSheetShapes(int book, int sheet, int32_t position, ShapeRecord *shape, ShapeAnchor *anchor);
int GetTextBoxEngine(int book, int sheet, int32_t start, int32_t end, TextBoxInfo *info);
int GetTextDataEngine(int book, int sheet, int32_t position, TextBoxData *data);
// The embedded object's storage, opened for reading while the book is open: 0; -1 when no OBJ
// follows or the flag is not 1; -35 (storage null) when the storage does not open. The caller
// owns the storage handed out and gives it back to ReleaseObjectStorage.
int GetObjectDataEngine(int book, int sheet, int32_t position, CompoundStorage **storage, int oleFlag);
void ReleaseObjectStorage(CompoundStorage *storage);

// The pictures the object's container drew and cached in its storage ("\2OlePres000" to
// "\2OlePres999"), read without running the object's server: the bytes of each stream, in the
// order of their numbers, handed to `sink`, which copies what it keeps. Streams that do not open
// or read whole, or are larger than 64 MB, are passed over. How many were handed (0 for an
// object without such streams); -34 a null storage or sink.
typedef void (*PresentationSink)(void *context, const uint8_t *bytes, size_t size);
int ReadPresentationsEngine(CompoundStorage *storage, PresentationSink sink, void *context);

#ifdef __cplusplus
}
#endif
