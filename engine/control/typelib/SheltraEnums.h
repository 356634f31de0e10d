/* The report engine's enumerations, as its hosts see them: every constant in the order the
 * control's interfaces list it, constants of equal value included (they name different fields
 * of one combined value). Usable from C and C++; every value is a 32-bit integer. */
#ifndef SHELTRA_ENUMS_H
#define SHELTRA_ENUMS_H

/* In C++ every enumeration holds any 32-bit value: hosts pass values that are no constant (a
 * zoom in percent, a line style plus a colour). */
#ifdef __cplusplus
#define SHELTRA_ENUM enum : int
#else
/* In C the enumeration's underlying integer type is left to the compiler, but every constant below
   fits in an int, as the constants themselves are in C. */
#define SHELTRA_ENUM enum
#endif

/* The codes are not contiguous: there are gaps between 7 and 31, 41 and 40's neighbours, 50 and
   100, and 100 and 200. A value therefore cannot be checked by range alone, only against the
   names. */
typedef SHELTRA_ENUM {
    errDontOpen = 1,
    errFileHandle = 2,
    errNotOpen = 3,
    errSheetNo = 4,
    errWrite = 5,
    errAction = 6,
    errDataCat = 7,
    errLength = 31,
    errLocate = 32,
    errAttr = 33,
    errParam = 34,
    errNoData = 35,
    errEndOfData = 36,
    errVerPoint = 37,
    errMemory1 = 40,
    errMemory2 = 41,
    errOther = 50,
    errFunction = 100,
    errDupOpen = 200,
    errDontEmbed = 201,
    errNotExcel = 202,
    errExcelOpen = 203,
    errBeginEnd = 204,
    errNotSheet = 205,
    errAppError = 206,
    errStartOut = 207,
    errPropDesign = 208,
    errVariantLong = 209,
    errVariantBool = 210,
    errVariantString = 211,
    errVariantDouble = 212,
    errNotPrinter = 213,
    errSaveStop = 214,
    errCanvasObject = 215,
    errSaveAbort = 216,
    errNotVariable = 217,
    errPrintStop = 218,
    errPrintAbort = 219,
    errFileType = 220,
    errNowPrint = 221,
    errPrintStart = 222,
    errPrintEnd = 223,
    errOtherThread = 224, /* a control called on another thread than the one that made it */
} ENUM_ERRORTYPE;

typedef SHELTRA_ENUM {
    pgPrint = 1,
    pgFile = 2,
} ENUM_PROGRESS;

typedef SHELTRA_ENUM {
    xlomObject = 0,
    xlomControl = 1,
} ENUM_OBJECTMODE;

/* The colours other than the default take the codes 8 to 15. ENUM_LINESTYLE's lc constants reuse
   exactly these codes for a line's colour. */
typedef SHELTRA_ENUM {
    xcDefault = 0,
    xcBlack = 8,
    xcWhite = 9,
    xcRed = 10,
    xcGreen = 11,
    xcBlue = 12,
    xcYellow = 13,
    xcPink = 14,
    xcCyan = 15,
} ENUM_COLOR;

/* Each style is its own bit, so styles add up. For example, xsBold plus xsItalic is 3, and
   xsStrike plus xsDown is 20. xsNormal, 0, is the absence of every bit. */
typedef SHELTRA_ENUM {
    xsNormal = 0,
    xsBold = 1,
    xsItalic = 2,
    xsStrike = 4,
    xsUp = 8,
    xsDown = 16,
} ENUM_FONTSTYLE;

/* Unlike the font styles, these are exclusive choices, not bits: fuDouble is 2, not fuNormal
   doubled. */
typedef SHELTRA_ENUM {
    fuNone = 0,
    fuNormal = 1,
    fuDouble = 2,
} ENUM_FONTULINE;

/* Two fields share one value. The ls styles are multiples of 16777216 (one step in bits 24 and
   up), and the lc colours sit in the low byte. A styled, coloured line is their sum: lsThick plus
   lcRed is 33554432 + 10 = 33554442. lsNone and no colour is 0. */
typedef SHELTRA_ENUM {
    lsNone = 0,
    lsNormal = 16777216,
    lsThick = 33554432,
    lsBroken = 50331648,
    lsDot = 67108864,
    lsThick2 = 83886080,
    lsDouble = 100663296,
    lsSlender = 117440512,
    lsMidBroken = 134217728,
    lsSlnChain1 = 150994944,
    lsMidChain1 = 167772160,
    lsSlnChain2 = 184549376,
    lsMidChain2 = 201326592,
    lsMidChains = 218103808,
    lcBlack = 8,
    lcWhite = 9,
    lcRed = 10,
    lcGreen = 11,
    lcBlue = 12,
    lcYellow = 13,
    lcPink = 14,
    lcCyan = 15,
} ENUM_LINESTYLE;

/* These patterns use the same high-byte steps of 16777216 as the line styles, pn01 equal to
   lsNormal. They run on to pn18, five steps past lsMidChains. */
typedef SHELTRA_ENUM {
    pn01 = 16777216,
    pn02 = 33554432,
    pn03 = 50331648,
    pn04 = 67108864,
    pn05 = 83886080,
    pn06 = 100663296,
    pn07 = 117440512,
    pn08 = 134217728,
    pn09 = 150994944,
    pn10 = 167772160,
    pn11 = 184549376,
    pn12 = 201326592,
    pn13 = 218103808,
    pn14 = 234881024,
    pn15 = 251658240,
    pn16 = 268435456,
    pn17 = 285212672,
    pn18 = 301989888,
} ENUM_PATTERN;

/* The three position enumerations use separate ranges: horizontal 20 to 27, vertical 0 to 4 and
   turn 100 to 103. A value from one is never a constant of another. */
typedef SHELTRA_ENUM {
    phNormal = 20,
    phLeft = 21,
    phCenter = 22,
    phRight = 23,
    phLoop = 24,
    phBothEven = 25,
    phSelCenter = 26,
    phEven = 27,
} ENUM_POSHORZ;

typedef SHELTRA_ENUM {
    pvUp = 0,
    pvCenter = 1,
    pvDown = 2,
    pvBothEven = 3,
    pvEven = 4,
} ENUM_POSVERT;

typedef SHELTRA_ENUM {
    ptHorz = 100,
    ptVert = 101,
    ptRvTurn90 = 102,
    ptTurn90 = 103,
} ENUM_POSTURN;

typedef SHELTRA_ENUM {
    btBox = 0,
    btLtc = 1,
    btOver = 2,
    btUnder = 3,
    btLeft = 4,
    btRight = 5,
} ENUM_BOXTYPE;

typedef SHELTRA_ENUM {
    pcNone = 0,
    pcHorz = 1,
    pcVert = 2,
} ENUM_PAGECENTER;

typedef SHELTRA_ENUM {
    poRightFromLeft = 0,
    poBottomFromTop = 1,
} ENUM_PAGEORDER;

/* The codes have gaps (2, 4, 6 and 10 are absent), so they are looked up, not counted. */
typedef SHELTRA_ENUM {
    psLetter = 1,
    psRejoer = 3,
    psRegal = 5,
    psExecutive = 7,
    psA3 = 8,
    psA4 = 9,
    psA5 = 11,
    psB4 = 12,
    psB5 = 13,
} ENUM_PAPERSIZE;

/* There is no constant for 1: landscape is 0 and portrait is 2. */
typedef SHELTRA_ENUM {
    orLandscape = 0,
    orPortrait = 2,
} ENUM_ORIENTATION;

/* The fit modes are negative, so they never collide with a zoom given in percent, which the header
   comment says hosts also pass. */
typedef SHELTRA_ENUM {
    xzPageFit = -1,
    xzWidthFit = -2,
    xzHeightFit = -3,
} ENUM_ZOOMMODE;

/* Two of these values, 95 and 97, are the same numbers ENUM_FILETYPE uses for its two file types. */
typedef SHELTRA_ENUM {
    ver95 = 95,
    ver97 = 97,
    ver2000 = 2000,
    ver2002 = 2002,
} ENUM_VERSION;

typedef SHELTRA_ENUM {
    ftExcel95 = 95,
    ftExcel97 = 97,
} ENUM_FILETYPE;

typedef SHELTRA_ENUM {
    prnAll = 0,
    prnNow = 1,
    prnSet = 2,
} ENUM_PRINTTYPE;

/* All four qualities are negative, from -1 to -4. */
typedef SHELTRA_ENUM {
    pqDraft = -1,
    pqLow = -2,
    pqMedium = -3,
    pqHigh = -4,
} ENUM_PRINTQUALITY;

typedef SHELTRA_ENUM {
    cmMonochrome = 1,
    cmColor = 2,
} ENUM_COLORMODE;

typedef SHELTRA_ENUM {
    duSimplex = 1,
    duHorizontal = 2,
    duVertical = 3,
} ENUM_DUPLEX;

/* The codes have gaps: 3 and 4 are absent. */
typedef SHELTRA_ENUM {
    smTwips = 1,
    smPoints = 2,
    smInches = 5,
    smMillimeters = 6,
    smCentimeters = 7,
} ENUM_SCALEMODE;

/* Three fields share one value. The aat types take the low values 0 to 5 (listed out of order,
   aatLine being 5), the sizes are 0, 16 or 32, and the lengths are 0, 64 or 128. For example,
   aatCircle plus aasBig plus aasLong is 4 + 32 + 128 = 164. The zero of each field names its
   default. */
typedef SHELTRA_ENUM {
    aatNone = 0,
    aatTriangle = 1,
    aatLine = 5,
    aatEdge = 2,
    aatRhombic = 3,
    aatCircle = 4,
    aasSmall = 0,
    aasMedium = 16,
    aasBig = 32,
    aasShort = 0,
    aasHalf = 64,
    aasLong = 128,
} ENUM_ARROWTYPE;

/* The als styles fill the low four bits (0 to 9), and the alt kinds are multiples of 16 above
   them. For example, alsDot with altDouble is 2 + 32 = 34. */
typedef SHELTRA_ENUM {
    alsNone = 0,
    alsNormal = 1,
    alsDot = 2,
    alsDotRound = 3,
    alsBroken = 4,
    alsChain1 = 5,
    alsBrokenLong = 6,
    alsChain1Long = 7,
    alsChain2Long = 8,
    alsRound = 9,
    altNormal = 16,
    altDouble = 32,
    altDouble2 = 48,
    altDouble3 = 64,
    altTriple = 80,
} ENUM_LINESTYLE2;

/* The alp patterns are multiples of 256, up to 48 × 256 = 12288, which stays below 16384. The apt
   patterns are multiples of 16384, so the two fields never overlap and add into one value. */
typedef SHELTRA_ENUM {
    alpPattern01 = 256,
    alpPattern02 = 512,
    alpPattern03 = 768,
    alpPattern04 = 1024,
    alpPattern05 = 1280,
    alpPattern06 = 1536,
    alpPattern07 = 1792,
    alpPattern08 = 2048,
    alpPattern09 = 2304,
    alpPattern10 = 2560,
    alpPattern11 = 2816,
    alpPattern12 = 3072,
    alpPattern13 = 3328,
    alpPattern14 = 3584,
    alpPattern15 = 3840,
    alpPattern16 = 4096,
    alpPattern17 = 4352,
    alpPattern18 = 4608,
    alpPattern19 = 4864,
    alpPattern20 = 5120,
    alpPattern21 = 5376,
    alpPattern22 = 5632,
    alpPattern23 = 5888,
    alpPattern24 = 6144,
    alpPattern25 = 6400,
    alpPattern26 = 6656,
    alpPattern27 = 6912,
    alpPattern28 = 7168,
    alpPattern29 = 7424,
    alpPattern30 = 7680,
    alpPattern31 = 7936,
    alpPattern32 = 8192,
    alpPattern33 = 8448,
    alpPattern34 = 8704,
    alpPattern35 = 8960,
    alpPattern36 = 9216,
    alpPattern37 = 9472,
    alpPattern38 = 9728,
    alpPattern39 = 9984,
    alpPattern40 = 10240,
    alpPattern41 = 10496,
    alpPattern42 = 10752,
    alpPattern43 = 11008,
    alpPattern44 = 11264,
    alpPattern45 = 11520,
    alpPattern46 = 11776,
    alpPattern47 = 12032,
    alpPattern48 = 12288,
    aptPattern01 = 16384,
    aptPattern02 = 32768,
    aptPattern03 = 49152,
    aptPattern04 = 65536,
    aptPattern05 = 81920,
    aptPattern06 = 98304,
    aptPattern07 = 114688,
    aptPattern08 = 131072,
    aptPattern09 = 147456,
    aptPattern10 = 163840,
    aptPattern11 = 180224,
    aptPattern12 = 196608,
    aptPattern13 = 212992,
    aptPattern14 = 229376,
    aptPattern15 = 245760,
    aptPattern16 = 262144,
    aptPattern17 = 278528,
    aptPattern18 = 294912,
    aptPattern19 = 311296,
    aptPattern20 = 327680,
    aptPattern21 = 344064,
    aptPattern22 = 360448,
    aptPattern23 = 376832,
    aptPattern24 = 393216,
} ENUM_FILLPATTERN;

/* Three fields add into one value. The agt directions are multiples of 32 in bits 5 to 7, the agb
   variations are multiples of 1048576, and the agd presets are multiples of 16777216.
   agbVariation1 is 0, so it adds nothing. */
typedef SHELTRA_ENUM {
    agtHorz = 32,
    agtVert = 64,
    agtRightUp = 96,
    agtRightDown = 128,
    agtCorner = 160,
    agtCenter = 192,
    agbVariation1 = 0,
    agbVariation2 = 1048576,
    agbVariation3 = 2097152,
    agbVariation4 = 3145728,
    agdAfterGlow = 16777216,
    agdSunset = 33554432,
    agdDarkness = 50331648,
    agdCockcrow = 67108864,
    agdHorizon = 83886080,
    agdDesert = 100663296,
    agdSea = 117440512,
    agdLull = 134217728,
    agdBlaze = 150994944,
    agdFog = 167772160,
    agdMoss = 184549376,
    agdPeacock = 201326592,
    agdWheat = 218103808,
    agdChamois = 234881024,
    agdMahogany = 251658240,
    agdRainbow = 268435456,
    agdRainbow2 = 285212672,
    agdGold = 301989888,
    agdGold2 = 318767104,
    agdBronze = 335544320,
    agdChrome = 352321536,
    agdChrome2 = 369098752,
    agdSliver = 385875968,
    agdSapphire = 402653184,
} ENUM_GRADATIONTYPE;

/* Constants are listed in the interfaces' order, not by value. This is the last of the
   enumerations that SHELTRA_ENUM_COUNT counts; one added here must raise that count. */
typedef SHELTRA_ENUM {
    astQuadrangle = 18,
    astParallelogram = 114,
    astTrapezoid = 130,
    astRhombic = 66,
    astCornerQuadrangle = 34,
    astOctagon = 162,
    astIsoscelesTriangle = 82,
    astRightTriangle = 98,
    astEllipse = 50,
    astHexagon = 146,
    astCrissCross = 178,
    astPentagonal = 898,
    astCylinder = 354,
    astRectangular = 258,
    astPictureFrame = 1346,
    astMemo = 1042,
    astCircleArc = 306,
    astBrackets = 2962,
    astCurlyBrace = 2978,
    astBroach = 338,
    astLeftBrackets = 1362,
    astRightBrackets = 1378,
} ENUM_SHAPETYPE;

/* Count of the enumerations above, for the tests that hold the header against its list. */
#define SHELTRA_ENUM_COUNT 29

#endif
