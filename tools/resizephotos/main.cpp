// resizephotos SRC_FOLDER DEST_FOLDER: the intake's conversion without windows. Every file of the
// source folder becomes a 640 x 480 JPEG in the destination, dated with its source's day; one
// line a file, and a non-zero exit when any was refused.
#include "main/intake/ResizeModule.h"

#include "platform/fs/fs.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: resizephotos SRC_FOLDER DEST_FOLDER\n");
        return 2;
    }
    // Qt's image plug-ins (TIFF) are found through the application object.
    QCoreApplication app(argc, argv);
    try {
        const std::filesystem::path source = argv[1], dest = argv[2];
        files::createFolders(dest);
        const std::vector<std::string> names = files::listFiles(source, "*");
        const intake::ConversionReport report = intake::ConvertPhotos(source, names, dest);
        // One line a file, in the order of the source folder.
        for (const std::string &name : names) {
            for (const auto &t : report.taken)
                if (t.source == name)
                    std::printf("taken %s -> %s %04d/%02d/%02d\n", t.source.c_str(), t.output.c_str(),
                                t.day.year, t.day.month, t.day.day);
            for (const auto &r : report.refused)
                if (r.source == name)
                    std::printf("refused %s: %s\n", r.source.c_str(), r.reason.c_str());
        }
        return report.refused.empty() ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "resizephotos: %s\n", e.what());
        return 2;
    }
}
