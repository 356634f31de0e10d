// file-photos INSTALL_FOLDER TARGET SOURCE_FOLDER NAME...
//
// Files photographs into an installation the way the camera-folder window's "確定" does, through
// the same import: each NAME of SOURCE_FOLDER is converted to the photograph form, filed into
// TARGET ("constructor\work", "constructor\" for the constructor's own folder, "未整理BOX\") under
// the photo root with its source's day, and given its detail row. So every photograph the demo
// lays out has its row, as one taken in by the program would. A message the import shows is
// printed and answered OK. Exits 1 unless every name was filed. For the demo; not installed.
#include "main/core/common.h"
#include "main/intake/PhotoImport.h"

#include "platform/RunTimeError.h"
#include "platform/ui/ui.h"

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: file-photos INSTALL_FOLDER TARGET SOURCE_FOLDER NAME...\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    ui::SetMsgBoxResponder([](const ui::MsgBoxCall &call) {
        std::fprintf(stderr, "file-photos: %s\n", call.text.c_str());
        return ui::vbOK;
    });
    const std::vector<std::string> names(argv + 4, argv + argc);
    try {
        std::filesystem::current_path(argv[1]);
        INI_PATH();
        DB_OPEN();
        const intake::ImportResult result = intake::ImportPhotos(argv[3], names, argv[2]);
        DB_CLOSE();
        return result.filed && result.names.size() == names.size() ? 0 : 1;
    } catch (const RunTimeError &e) {
        std::fprintf(stderr, "file-photos: %d %s\n", e.number, e.description.c_str());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "file-photos: %s\n", e.what());
    }
    return 1;
}
