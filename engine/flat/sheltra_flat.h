/* The report engine's plain functions, for hosts that do not use COM: a C program, Python's
 * ctypes, any language that calls C. Link with the Sheltra library alone; it makes its own
 * QApplication (the "offscreen" platform when there is no display) when the host has none.
 *
 * No display: where the library made an "offscreen" application, nobody can answer a window.
 * Every dialog the engine would show is answered as its cancel button and every message box as
 * its default button, without being shown (the box's text goes to the standard error); the call
 * goes on and returns what that answer gives, and a failure it ends with carries the text of such
 * a box as its error message (a queue deleted after SheltraOptionSetPrinter: SheltraOutDoPrint
 * returns 0, error 222, the message "N : プリンタをオープンできません"). SheltraOptionSetPrinter with
 * DialogMode takes the printer with the settings it has (its properties dialog cancelled).
 * SheltraOutPreView shows a dialog that waits for a user: it returns 0 with error 206 and the
 * message "画面がないため、プレビューを表示できません"; print or save instead.
 *
 * Widths: every integer, enumeration and Boolean argument is 32 bits; doubles are IEEE doubles.
 * The control handle, window handles, procedure addresses and their lParam, module handles,
 * resource names and gdi object handles (SHELTRA_HGDIOBJ, made by the functions of
 * sheltra_gdi.h) are pointer-sized: the 32-bit originals passed them as long, which cannot hold a
 * 64-bit pointer.
 *
 * Results: acting and setting functions return 1 on success and 0 on failure (the error number
 * is then in SheltraGetErrorNo / SheltraGetErrorMessage); Boolean getters return 1 or 0, except
 * SheltraOptionGetViewMinimizeBox (-1 for true); number getters return the number. Every function
 * that takes a control handle does nothing and returns 0 for a null handle, and likewise for a
 * handle that SheltraCreate did not give out or that SheltraRelease has taken back, even when a
 * later SheltraCreate made its control at the same place: each handle is given out once.
 * SheltraCreate returns 1 with the new handle in *out; for a null out it makes nothing and
 * returns 0. A text getter given no buffer returns 0. No function returns 1 for work it did not do.
 *
 * Error number: every acting or setting function starts by clearing it, so afterwards it is that
 * call's own: 0 after a success, the failure's number after a failure. Getters leave it alone.
 * One success carries a number: SheltraOutDoPrint on a stopped queue returns 1, the jobs being on
 * the queue to print once it is started, with error 223 and the message that the printer is
 * stopped, the jobs wait there, and why its administrator stopped it (a host that printed again
 * would print twice).
 * SheltraOptionSetPrinter fails with 213 for a name no queue answers to and with 34 for a name
 * that is no CP932 text or longer than 255 bytes; a null name is the printer the control has.
 * A print service that takes a question and does not begin to answer it within 8 seconds, or then
 * brings less than 8 KB of its answer in any 8 seconds (or takes less of a document printed), or
 * takes a connection and does not finish its encryption within 8 seconds, is asked nothing for the
 * next 30 seconds, by any thread (those waiting for a connection to it meanwhile included): a
 * control is made meanwhile without a printer (and asks for its default printer again as it
 * previews or prints), and SheltraOptionSetPrinter, SheltraOutPreView and SheltraOutDoPrint fail
 * with 213 (222 for the print of a control that has its printer), their error message naming the
 * service by its address. So a service that never answers costs a call at most some 10 seconds,
 * once; a service that answers, however slowly within those 8 seconds (a busy scheduler, one on
 * another machine), is waited for, and an answer or a document that keeps moving at that rate is
 * read or sent to its end, however large, within 10 minutes. The same members fail so, naming the
 * service and what it did, where it takes no connection or leaves a question unread within 8
 * seconds, or answers all that while that it is busy (it is busy: the rest of that call asks it
 * nothing, and the next call asks again), fails a question (with its HTTP status), asks for a
 * password (none is given but the process's own on the service's socket or machine, no password
 * callback is called and no terminal is read), or is not there at all. The 8 seconds cover a
 * question's name lookup, connection and encryption as well, and what the engine started for a
 * connection ends by then too. A process keeps at most 8 connections to a print service, however
 * many threads ask it: a call that finds them all in use waits for one, in the order the calls
 * came, each coming back by its own question's bound; a thread that ends while its call waits there
 * (a pthread_cancel) leaves the line, and what was started for its connection ends on its own. The
 * calling thread's libcups settings (its server, encryption, user and password callback) stay as
 * the host set them; libcups's last error for the thread (cupsLastError) may tell of an answer that
 * came malformed or an encryption that failed. No call raises SIGPIPE, whatever the service does to the connection, and the process's
 * SIGPIPE stays the host's: loading the library and its first question leave the disposition as
 * the host set it (libcups, left to itself, ignores the signal for the whole process as it first
 * connects; a host that uses libcups itself and counts on that ignores the signal itself), and a
 * SIGPIPE sent to the process while a call asks is left for the host.
 * An answer of the print service is taken only whole and as HTTP has it: one cut off by a close
 * (within its length or its chunks), with a chunk-size line no reader can read, in a content coding
 * (none is asked for), of more than 64 MB (said or sent: the largest printer descriptions are a few
 * megabytes, and no more of it is read or kept), or with a status that carries no answer (a
 * redirection, 204 No Content) fails the call as a question the service failed, with 213 (222 for a
 * print), its error message naming the service and what it sent; nothing of such an answer is kept.
 * A printer whose description (its PPD) came and cannot be read fails SheltraOptionSetPrinter with
 * 213, its error message saying that the description cannot be read and why. A print whose pages the
 * engine cannot read back to their end fails with 222, saying so, and the service is not taken for
 * silent.
 * SheltraOutDoPrint fails with 34, printing nothing, for a page list that is not empty and not
 * made of page numbers from 1 and spans "first-last" (first <= last) separated by "," (as
 * "-5--9,abc" or "3-1"), and for Copies of 0 or below other than -1.
 *
 * Texts are NUL-terminated code page 932 ("ANSI"). Text getters write at most
 * SHELTRA_MAX_TEXT bytes and a NUL, cut on a character boundary; their buffer must hold
 * SHELTRA_MAX_TEXT + 1 bytes. SheltraGetErrorMessage returns the size its buffer needs (text and
 * NUL) and fills the buffer when it is not null; after a failed acting or setting function its
 * text is the error number's message followed, line by line (CR LF), by why where the engine
 * knows (a queue's refusal, what is wrong with a template), as a COM host reads in the error
 * information.
 *
 * Pages: the value, attribute, page attribute and canvas functions act on the page open between
 * SheltraPageBegin and SheltraPageEnd; outside one they fail with 3. A page whose book cannot be
 * written (SheltraPageEnd fails: with 5 and the system's reason where it refused the write, for a
 * full disk or a file size limit) is none of the output's pages: the pages made before and after
 * it are saved, previewed and printed without it. A page begun after an output
 * (SheltraOutFile, SheltraOutDoPrint, SheltraOutPreView) is in the next one. A start function
 * (SheltraStartFile, SheltraStartEmbed, SheltraStartCreate) called with a page open ends the
 * output, that page with it, unwritten. Every function that takes a double (a value, a width, a
 * height, a page size, a font size, a canvas position, size or weight) fails with 34 for one no
 * book or drawing can hold (not a number, an infinity), and changes nothing.
 *
 * Pictures: SheltraOlePicture, SheltraCanvasDraw2 and a SheltraCanvasDraw that succeeded (whose
 * picture SheltraGetPicture, on the same thread, gives until that thread's next drawing) each hand the host
 * one reference to a new picture, which owns the gdi object it was made of; SheltraReleasePicture gives that
 * reference back, and leaves alone a picture released already and any value none of them gave
 * out. A drawing that fails hands out no picture (SheltraCanvasDraw2 and SheltraGetPicture return
 * null) and deletes the gdi object it was given, as releasing the picture would have.
 *
 * Procedures: the error and progress procedures are called during the call that reports to them,
 * on its thread. Either may call back in. While an output is made (SheltraOutFile,
 * SheltraOutDoPrint, SheltraOutPreView) a call that would change it fails with 221: a start,
 * SheltraPageBegin, SheltraPageEnd, SheltraOutCancel, another output, SheltraOptionSetPrinter and
 * the SheltraPrinterPut functions; while the preview's viewer dialog is open, which saves, prints
 * and chooses the printer itself, only a start, SheltraPageBegin and another preview do. The
 * output ends whole with its own result. Either procedure may release the control
 * (SheltraRelease): the call ends all the same with its own result, and the handle is dead
 * afterwards.
 *
 * Saves: SheltraOutFile writes a regular file or makes one. Where FileName names anything else (a
 * folder, a named pipe, a socket, a device, or a link to one), it fails at once with 214, its error
 * message naming what stands there, makes nothing and leaves that as it was.
 *
 * Progress: SheltraOutDoPrint reports the pages it prints (type 1) and SheltraOutFile the pages of
 * the workbook it makes (type 2), as SheltraOutPreView does in the Excel mode, which makes one
 * first; a print in the Excel mode also reports its pages as type 2 while it hands them on. No
 * other function reports progress. A nonzero *stop ends the call: SheltraOutDoPrint fails with
 * 218, SheltraOutFile with 214 and writes no file, SheltraOutPreView with 214. Where a screen shows
 * the progress dialog (SheltraOptionPutProgressDialog, on by default) it takes the reports instead
 * of the procedure, and its stop button stops; where nobody can see one none is made.
 *
 * Omission: where an argument's comment says "-1 omits", the value -1 (-1.0 for a double) selects
 * the member's default; every other argument is passed as given, -1 included.
 *
 * Threads: all functions of a control run on the thread that made it. On another thread every
 * function but SheltraRelease does nothing and changes nothing, the control's error number
 * included: acting functions and getters return 0 (a text getter leaves its buffer alone), and
 * SheltraGetErrorNo and SheltraGetErrorMessage called there answer SHELTRA_ERROR_OTHER_THREAD
 * (224) and its message. SheltraRelease may be called on any thread, also after the control's
 * thread has ended, once no other call of the control is under way: it lets go of the control's
 * own pages and books, and of nothing of another control's. The windows of a control made in a
 * host's window are the application's thread's: released on another thread, the control leaves
 * them in place, to be deleted there as that thread next handles its events (or with the host's
 * window, if it goes first), and lets go of everything else at once. A thread that ends with a
 * control alive leaves its pages to the control: they go when it is released, or when the process
 * ends.
 * Each thread may make controls of its own and fill, save and print with them while other threads
 * do the same with theirs: what the controls share is kept per thread or guarded, and a thread
 * waits for another only where the engine waits for other processes (while a page's workbook is
 * made or a template extracted, and while a save copy is named). Windows are shown on the
 * application's thread only, and only by an application that shows them (a QApplication, as the
 * one the engine makes): where none can be made (a control made on another thread, a host's
 * application that shows none, the main thread before there is an application, as in a child a
 * worker forked) every window is answered unseen, as where there is no display, and nothing is
 * made for it: SheltraOutPreView fails with 206 and the message above, and a window SheltraCreate
 * is given there is neither the control's place nor its owner. For a host without an application
 * the engine makes one on the process's main thread alone, with the first control made there, so a
 * thread that ends takes no window of the process with it.
 *
 * Processes: the pages a control made before its host forked are the pages of both processes: each
 * saves, prints and releases them when it will, and neither takes away a file the other still
 * reads; what either still holds goes with its release, or once it has ended (or started another
 * program). The child can call the controls of the thread that forked (its only thread), whatever
 * the parent's other threads were doing in the engine at the fork: a fork waits until none of them
 * is inside a library the engine draws or prints with (cairo, fontconfig, FreeType, the print
 * service's), for the print service's at most 2 seconds; a child forked while one still waited on
 * the print service's answer prints nowhere: a control it makes has no printer
 * (SheltraOptionSetPrinter, SheltraOutPreView and SheltraOutDoPrint fail with 213, as where there
 * is no print service), and a print of a control made before the fork fails (222), each saying why
 * in its error message. A fork waits as well while another thread reads a picture through Qt's
 * readers (some 1 second beside one of 6000 x 4000 pixels). The child holds none of its parent's
 * connections to the print service, and connects anew as it asks; it starts no thread, so there
 * the 8 seconds of a question are checked at each wait for the service's next byte, and its name
 * lookup waits as long as the system's resolver takes.
 * That wait covers the engine's own calls alone: Qt's text and windows (the
 * engine's dialogs and preview windows, a host's widgets) reach fontconfig and FreeType outside it,
 * so a host that shows windows forks on the application's thread, which shows them (see Threads
 * above), or while that thread draws nothing. The engine waits in fork handlers of its own
 * (pthread_atfork), and the C library runs the prepare handlers in the reverse order of their
 * registration: a host's handler registered before the engine was loaded runs after the engine has
 * parked the threads that are inside it, and where that handler takes a lock such a thread holds,
 * the fork waits for good. A host with handlers of its own registers them after it has loaded the
 * engine (they then run first, while its threads can still let go of their locks), or holds none of
 * the locks its handlers take across a call into the engine. A page open at the fork is the
 * parent's to end: SheltraPageEnd fails with 204 in the child and writes nothing. A child whose
 * application was made before the fork (by the library or by the host) shows no window: its
 * display is its parent's, and every window is answered unseen, as where there is no display. */
#ifndef SHELTRA_FLAT_H
#define SHELTRA_FLAT_H

#include "platform/gdi/sheltra_gdi.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SHELTRA_MAX_TEXT 255
/* The error number of every function called with a control on another thread than the one that
 * made it (see Threads above): errOtherThread of the control's error enumeration. */
#define SHELTRA_ERROR_OTHER_THREAD 224

typedef void *SHELTRA_HANDLE;    /* a control made by SheltraCreate */
typedef uintptr_t SHELTRA_HWND;  /* a window handle of the host's toolkit layer, or 0 */
typedef void *SHELTRA_PICTURE;   /* a picture object (an IPicture) */
typedef intptr_t SHELTRA_LPARAM; /* handed back to a procedure unchanged */

/* *err: the error number; the procedure may change it (0 makes the failure a success). */
typedef void (*SHELTRA_ERRORPROC)(int32_t *err, SHELTRA_LPARAM lParam);
/* *stop: set nonzero to stop the printing or saving under way (see Progress above). */
typedef void (*SHELTRA_PROGRESSPROC)(int32_t type, int32_t count, int32_t total, int32_t *stop,
                                     SHELTRA_LPARAM lParam);

/* A module's resources, as SheltraStartEmbed's hInst: the template workbook is the entry of type
 * "EXCEL" whose name (or, for a null name, id) matches prid. An entry whose data is NULL with a size
 * above 0 is taken for a missing resource (SheltraStartEmbed fails with 201). */
typedef struct SHELTRA_RESOURCE {
    const char *type;
    int id;
    const char *name;
    const void *data;
    size_t size;
} SHELTRA_RESOURCE;
typedef struct SHELTRA_RESOURCE_TABLE {
    const SHELTRA_RESOURCE *entries;
    size_t count;
} SHELTRA_RESOURCE_TABLE;
/* prid: a resource name, or a number below 65536 in pointer form. */
#define SHELTRA_RESOURCE_ID(n) ((const char *)(uintptr_t)(uint16_t)(n))

/* Life and pictures */
int32_t SheltraCreate(SHELTRA_HWND window, SHELTRA_HANDLE *out);
int32_t SheltraRelease(SHELTRA_HANDLE h);
SHELTRA_PICTURE SheltraOlePicture(SHELTRA_HGDIOBJ object);
SHELTRA_PICTURE SheltraGetPicture(void);
void SheltraReleasePicture(SHELTRA_PICTURE picture);

/* The control */
int32_t SheltraAbout(SHELTRA_HANDLE h); /* the member's result code itself: 0 on success */
int32_t SheltraPos(SHELTRA_HANDLE h, int32_t Sx, int32_t Sy, int32_t Ex, int32_t Ey);
int32_t SheltraCell(SHELTRA_HANDLE h, const char *Cell, int32_t xOff, int32_t yOff);
int32_t SheltraPutFileName(SHELTRA_HANDLE h, const char *FileName);
int32_t SheltraGetErrorNo(SHELTRA_HANDLE h);
int32_t SheltraGetErrorMessage(SHELTRA_HANDLE h, char *buffer);
int32_t SheltraStartEmbed(SHELTRA_HANDLE h, const SHELTRA_RESOURCE_TABLE *hInst, const char *prid);
int32_t SheltraSetOnErrorProc(SHELTRA_HANDLE h, SHELTRA_ERRORPROC proc, SHELTRA_LPARAM lParam);
int32_t SheltraSetOnProgressProc(SHELTRA_HANDLE h, SHELTRA_PROGRESSPROC proc, SHELTRA_LPARAM lParam);

/* Start, output and page */
int32_t SheltraStartFile(SHELTRA_HANDLE h);
int32_t SheltraStartCreate(SHELTRA_HANDLE h, int32_t Version);
int32_t SheltraOutCancel(SHELTRA_HANDLE h);
int32_t SheltraOutPreView(SHELTRA_HANDLE h, int32_t x, int32_t y, int32_t Width,
                          int32_t Height);                                        /* -1 omits */
int32_t SheltraOutFile(SHELTRA_HANDLE h, const char *FileName, int32_t FileType); /* FileType: -1 omits */
int32_t SheltraOutDoPrint(SHELTRA_HANDLE h, const char *DocumentName, const char *Page,
                          int32_t Copies); /* Copies: -1 omits */
int32_t SheltraOutGetIsPrint(SHELTRA_HANDLE h);
int32_t SheltraPageBegin(SHELTRA_HANDLE h, const char *SheetName, const char *Page);
int32_t SheltraPageEnd(SHELTRA_HANDLE h);
int32_t SheltraPageAttrPutCenter(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraPageAttrPutPageOrder(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraPageAttrSize(SHELTRA_HANDLE h, int32_t Orientation, int32_t Zoom,
                            int32_t PaperSize); /* -1 omits */
int32_t SheltraPageAttrSizeFree(SHELTRA_HANDLE h, double Width, double Height);
int32_t SheltraPageAttrSizeFree2(SHELTRA_HANDLE h, double Width, double Height, const char *bstrPaperName);
int32_t SheltraPageAttrMargin(SHELTRA_HANDLE h, int32_t Left, int32_t Right, int32_t Top, int32_t Bottom,
                              int32_t Header, int32_t Footer); /* -1 omits */
int32_t SheltraPageAttrHeader(SHELTRA_HANDLE h, const char *Left, const char *Center, const char *Right);
int32_t SheltraPageAttrFooter(SHELTRA_HANDLE h, const char *Left, const char *Center, const char *Right);

/* Options */
int32_t SheltraOptionPutExcelMode(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetExcelMode(SHELTRA_HANDLE h);
int32_t SheltraOptionPutDoubleMode(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetDoubleMode(SHELTRA_HANDLE h);
int32_t SheltraOptionPutViewCaption(SHELTRA_HANDLE h, const char *value);
int32_t SheltraOptionGetViewCaption(SHELTRA_HANDLE h, char *buffer);
int32_t SheltraOptionPutViewSaveEnable(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetViewSaveEnable(SHELTRA_HANDLE h);
int32_t SheltraOptionPutViewPrintEnable(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetViewPrintEnable(SHELTRA_HANDLE h);
int32_t SheltraOptionPutSaveName(SHELTRA_HANDLE h, const char *value);
int32_t SheltraOptionGetSaveName(SHELTRA_HANDLE h, char *buffer);
int32_t SheltraOptionPutSaveVersion(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetSaveVersion(SHELTRA_HANDLE h);
int32_t SheltraOptionPutPrintType(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetPrintType(SHELTRA_HANDLE h);
int32_t SheltraOptionPutViewMinimizeBox(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetViewMinimizeBox(SHELTRA_HANDLE h); /* -1 for true */
int32_t SheltraOptionPutViewZoom(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetViewZoom(SHELTRA_HANDLE h);
int32_t SheltraOptionPutViewPage(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetViewPage(SHELTRA_HANDLE h);
int32_t SheltraOptionPutCanvasScale(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetCanvasScale(SHELTRA_HANDLE h);
int32_t SheltraOptionPutDspInvalidArea(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetDspInvalidArea(SHELTRA_HANDLE h);
int32_t SheltraOptionPutDspMarginArea(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetDspMarginArea(SHELTRA_HANDLE h);
int32_t SheltraOptionPutProgressDialog(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetProgressDialog(SHELTRA_HANDLE h);
int32_t SheltraOptionPutOverFit(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraOptionGetOverFit(SHELTRA_HANDLE h);
int32_t SheltraOptionSetPrinter(SHELTRA_HANDLE h, int32_t DialogMode, const char *PrinterName);

/* Printer */
int32_t SheltraPrinterPutPrintQuality(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraPrinterGetPrintQuality(SHELTRA_HANDLE h);
int32_t SheltraPrinterPutColorMode(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraPrinterGetColorMode(SHELTRA_HANDLE h);
int32_t SheltraPrinterPutDuplex(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraPrinterGetDuplex(SHELTRA_HANDLE h);

/* The current cell */
int32_t SheltraPutValueLong(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraPutValueDouble(SHELTRA_HANDLE h, double value);
int32_t SheltraPutValueString(SHELTRA_HANDLE h, const char *value);
int32_t SheltraPutColWidth(SHELTRA_HANDLE h, double value);
int32_t SheltraPutRowHeight(SHELTRA_HANDLE h, double value);
int32_t SheltraPutBreak(SHELTRA_HANDLE h, int32_t value);

/* Attributes of the current cell */
int32_t SheltraAttrPutFormat(SHELTRA_HANDLE h, const char *value);
int32_t SheltraAttrPutFontName(SHELTRA_HANDLE h, const char *value);
int32_t SheltraAttrPutFontPoint(SHELTRA_HANDLE h, double value);
int32_t SheltraAttrPutFontColor(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutFontStyle(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutFontULine(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutLineTop(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutLineBottom(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutLineLeft(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutLineRight(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutLineLeftUp(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutLineRightUp(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutPattern(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutBackColor(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutPosHorz(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutPosVert(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutPosTurn(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutOverReturn(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutFit(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutJoint(SHELTRA_HANDLE h, int32_t value);
int32_t SheltraAttrPutBox(SHELTRA_HANDLE h, int32_t Type, int32_t value);

/* Canvas of the current cell; doubles and Bottom: -1 omits; RepeatX, RepeatY: as given */
int32_t SheltraCanvasDraw(SHELTRA_HANDLE h, SHELTRA_HGDIOBJ object, double x, double y, double Width,
                          double Height, int32_t Bottom, int32_t RepeatX, int32_t RepeatY);
SHELTRA_PICTURE SheltraCanvasDraw2(SHELTRA_HANDLE h, SHELTRA_HGDIOBJ object, double x, double y, double Width,
                                   double Height, int32_t Bottom, int32_t RepeatX, int32_t RepeatY);
int32_t SheltraCanvasMoveTo(SHELTRA_HANDLE h, double x, double y, int32_t Arrow);
int32_t SheltraCanvasLineTo(SHELTRA_HANDLE h, double x, double y, int32_t Style, double Weight,
                            int32_t ForeColor, int32_t BackColor, int32_t Arrow);
int32_t SheltraCanvasFillColor(SHELTRA_HANDLE h, int32_t Color, int32_t Translucence);
int32_t SheltraCanvasFillPattern(SHELTRA_HANDLE h, int32_t Pattern, int32_t ForeColor, int32_t BackColor);
int32_t SheltraCanvasFillTexture(SHELTRA_HANDLE h, int32_t Texture);
int32_t SheltraCanvasFillGradation(SHELTRA_HANDLE h, int32_t Type, int32_t Color1, int32_t Color2);
/* FontName as given; FontPoint, FontStyle, UnderLine, Color: -1 omits */
int32_t SheltraCanvasTextOut(SHELTRA_HANDLE h, double x, double y, const char *Text, const char *FontName,
                             double FontPoint, int32_t FontStyle, int32_t UnderLine, int32_t Color);
int32_t SheltraCanvasTextRect(SHELTRA_HANDLE h, double x, double y, double Width, double Height, int32_t Horz,
                              int32_t Vert, int32_t Orientation, int32_t Fit);
int32_t SheltraCanvasTextOut2(SHELTRA_HANDLE h, const char *Text, const char *FontName, double FontPoint,
                              int32_t FontStyle, int32_t UnderLine, int32_t Color);
int32_t SheltraCanvasShape(SHELTRA_HANDLE h, double x, double y, double Width, double Height,
                           int32_t ShapeType, int32_t LineStyle, double LineWeight, int32_t LineForeColor,
                           int32_t LineBackColor, int32_t Angle, double Point);

/* Add-in and removal: no control */
int32_t SheltraAddInInstall(const char *folder); /* an error number: 0 done or nothing to do */
int32_t SheltraAddInUnInstall(void);             /* the same */
void SheltraUnInstall(void);

/* The window hook the spreadsheet side installs. */
intptr_t CallWndProc(int code, uintptr_t wParam, intptr_t lParam);

#ifdef __cplusplus
}
#endif

#endif
