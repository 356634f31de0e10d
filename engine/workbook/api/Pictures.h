// Pictures put on a sheet of a BIFF8 book being written: the image joins the book's drawing
// group, a picture shape anchored at a cell joins the sheet's drawing, and an OBJ record names
// it as a picture.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Puts JPEG or PNG bytes at a cell: the picture's top left stands offsetX and offsetY points
// right of and below the cell's top left corner, and it is width x height points large. 0; -2,
// -3 as every operation; -4 a sheet outside the book; -6 a read-only book; -32 a cell outside
// the sheet; -34 a book in BIFF5/7 (left unchanged), a size of 0 or less, or bytes that are no
// JPEG or PNG.
int PutPictureEngine(int book, int sheet, int column, int row, double offsetX, double offsetY, double width,
                     double height, const uint8_t *bytes, size_t size);
// The same, with the columns measured as the program that draws the book measures them: a column
// of w characters is w x digitPoints points wide, digitPoints being the width of a digit of the
// book's default font in the face that draws it. PutPictureEngine (and a digitPoints of 0)
// measures them as Excel draws a 10 point Windows face, 7 pixels a character at 96 an inch.
// -34 also for a digitPoints below 0.
int PutPictureMeasuredEngine(int book, int sheet, int column, int row, double offsetX, double offsetY,
                             double width, double height, double digitPoints, const uint8_t *bytes,
                             size_t size);

#ifdef __cplusplus
}
#endif
