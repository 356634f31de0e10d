/* A plain C host of the report engine: no Qt, no COM, only the engine's header and library.
 * It makes one report page from the template given, draws on its canvas, prints and saves, and
 * writes one "name=value" line per step for the checking script. The page workbook is copied to
 * the path given before the control (which deletes it) is released.
 *
 * flat_host TEMPLATE PAGE-COPY JPEG BROKEN-JPEG OUT-FILE */
#define _POSIX_C_SOURCE 200809L
#include "engine/flat/sheltra_flat.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

static SHELTRA_LPARAM seenLParam;
static int32_t seenError;

static void OnError(int32_t *err, SHELTRA_LPARAM lParam)
{
    seenLParam = lParam;
    seenError = *err;
}

/* The largest file of the engine's temporary folder: the page workbook (the others are empty
 * names kept for later steps, and locks). */
static int CopyNewestPage(const char *target)
{
    const char *folder = getenv("SHELTRA_TEMP_DIR");
    DIR *dir = folder ? opendir(folder) : NULL;
    struct dirent *entry;
    char newest[4096] = "", path[4096];
    off_t newestSize = 0;
    FILE *in, *out;
    char chunk[8192];
    size_t n;
    if (!dir)
        return 0;
    while ((entry = readdir(dir)) != NULL) {
        struct stat st;
        size_t len = strlen(entry->d_name);
        if (entry->d_name[0] == '.' || (len > 5 && strcmp(entry->d_name + len - 5, ".lock") == 0))
            continue;
        snprintf(path, sizeof path, "%s/%s", folder, entry->d_name);
        if (stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > newestSize) {
            newestSize = st.st_size;
            snprintf(newest, sizeof newest, "%s", path);
        }
    }
    closedir(dir);
    if (!newest[0] || !(in = fopen(newest, "rb")))
        return 0;
    if (!(out = fopen(target, "wb"))) {
        fclose(in);
        return 0;
    }
    while ((n = fread(chunk, 1, sizeof chunk, in)) > 0)
        fwrite(chunk, 1, n, out);
    fclose(in);
    fclose(out);
    return 1;
}

int main(int argc, char **argv)
{
    SHELTRA_HANDLE h = NULL;
    SHELTRA_HGDIOBJ photo, broken;
    const SHELTRA_LPARAM high = (SHELTRA_LPARAM)0x123456789ABCll;
    char message[512];
    int32_t size;
    if (argc < 3)
        return 2;
    printf("create=%d\n", SheltraCreate(0, &h));
    printf("handle=%d\n", h != NULL);
    printf("errorproc=%d\n", SheltraSetOnErrorProc(h, OnError, high));
    printf("filename=%d\n", SheltraPutFileName(h, argv[1]));
    printf("startfile=%d\n", SheltraStartFile(h));
    printf("pagebegin=%d\n", SheltraPageBegin(h, "\x91\xe4\x92\xa0", "1")); /* 台帳 */
    /* 東京都新宿区　工事 */
    printf("cell1=%d\n", SheltraCell(h, "**sekou", 0, 0));
    printf("value1=%d\n", SheltraPutValueString(
                              h, "\x93\x8c\x8b\x9e\x93\x73\x90\x56\x8f\x68\x8b\xe6\x81\x40\x8d\x48\x8e\x96"));
    printf("cell2=%d\n", SheltraCell(h, "**koumoku11", 0, 0));
    printf("value2=%d\n", SheltraPutValueLong(h, 12345));
    printf("cell3=%d\n", SheltraCell(h, "**koumoku12", 0, 0));
    printf("value3=%d\n", SheltraPutValueLong(h, -1));
    printf("cell4=%d\n", SheltraCell(h, "**koumoku13", 0, 0));
    printf("value4=%d\n", SheltraPutValueDouble(h, 2.5));
    /* An unknown variable: the error procedure gets the number and the whole lParam. */
    printf("badcell=%d\n", SheltraCell(h, "**nosuchname", 0, 0));
    printf("badvalue=%d\n", SheltraPutValueLong(h, 1));
    printf("badvalueerror=%d\n", SheltraGetErrorNo(h));
    printf("seenerror=%d\n", (int)seenError);
    printf("seenlparam=%d\n", seenLParam == high);
    /* The canvas: a photograph at the picture variable, lines and a text at another cell. */
    printf("cell5=%d\n", SheltraCell(h, "**gazou1", 0, 0));
    photo = argc > 3 ? SheltraGdiBitmapFromFile(argv[3]) : NULL;
    printf("bitmap=%d\n", photo != NULL);
    printf("draw=%d error=%d\n", SheltraCanvasDraw(h, photo, -1, -1, -1, -1, -1, 1, 1), SheltraGetErrorNo(h));
    /* The host's reference to the picture made for the drawing. */
    SheltraReleasePicture(SheltraGetPicture());
    broken = argc > 4 ? SheltraGdiBitmapFromFile(argv[4]) : NULL;
    printf("brokenbitmap=%d\n", broken != NULL);
    printf("brokendraw=%d\n", SheltraCanvasDraw(h, broken, -1, -1, -1, -1, -1, 1, 1));
    printf("brokendrawerror=%d\n", SheltraGetErrorNo(h));
    SheltraReleasePicture(SheltraGetPicture());
    printf("cell6=%d\n", SheltraCell(h, "**koumoku21", 0, 0));
    printf("moveto=%d\n", SheltraCanvasMoveTo(h, 0, 0, -1));
    printf("lineto=%d\n", SheltraCanvasLineTo(h, 20, 5, -1, -1.0, -1, -1, -1));
    printf("textout=%d\n",
           SheltraCanvasTextOut(h, 1, 1, "flat text", "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e",
                                -1.0, -1, -1, -1));
    printf("pageend=%d\n", SheltraPageEnd(h));
    printf("pagecopy=%d\n", CopyNewestPage(argv[2]));
    printf("setprinter=%d\n", SheltraOptionSetPrinter(h, 0, "PDF"));
    printf("doprint=%d\n", SheltraOutDoPrint(h, "flat host", "1", -1));
    printf("doprinterror=%d\n", SheltraGetErrorNo(h));
    printf("outfile=%d\n", SheltraOutFile(h, argc > 5 ? argv[5] : "/nonexistent/out.xls", -1));
    printf("outfileerror=%d\n", SheltraGetErrorNo(h));
    size = SheltraGetErrorMessage(h, NULL);
    if (size > 0 && (size_t)size <= sizeof message) {
        memset(message, 'x', sizeof message);
        printf("messagefill=%d\n",
               SheltraGetErrorMessage(h, message) == size && strlen(message) + 1 == (size_t)size);
    }
    printf("messagesize=%d\n", (int)size);
    /* The version box: nobody can see it here, so it answers for itself. */
    printf("about=%d\n", SheltraAbout(h));
    printf("release=%d\n", SheltraRelease(h));
    return 0;
}
