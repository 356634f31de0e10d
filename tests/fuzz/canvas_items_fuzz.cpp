// Fuzz target of the canvas chains: any bytes, as a picture file, are walked as chains from every
// place a chain header could begin, always forward and to an end, and drawn over a page in both
// passes onto a recorder. Photographs are left out here: their decoder has fuzzing of its own.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/control/canvas/CanvasRecords.h"
#include "engine/view/XlsView.h"
#include "engine/workbook/FileStream.h"

namespace
{

const std::filesystem::path &InputFile()
{
    // scripts/fuzz points TMPDIR at a private folder that it removes afterwards.
    static const std::filesystem::path file = [] {
        const auto dir =
            std::filesystem::temp_directory_path() / ("fuzz_canvas_items." + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / "SHR.tmp";
    }();
    return file;
}

class WithoutPhotographs final : public view::CanvasItemReader
{
  public:
    bool ReadCanvasItem(wb::FileStream &file, std::int32_t &position, view::CanvasItem &item) override
    {
        const std::int32_t before = position;
        if (!reader_.ReadCanvasItem(file, position, item))
            return false;
        // A chain only ever leads further into the file, so every walk ends.
        if (position != -1 && position <= before)
            std::abort();
        if (item.picture && item.picture->kind == gdi::PictureKind::Jpeg)
            item.picture.reset();
        return true;
    }

  private:
    sheltra::CanvasChainReader reader_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    {
        std::ofstream out(InputFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), std::streamsize(size));
    }
    view::XlsView view;
    view.pictureFile.reset(new wb::FileStream(InputFile().string(), wb::OPEN_EXISTING, wb::GENERIC_READ));
    WithoutPhotographs reader;
    view.canvasItems = &reader;
    auto sheet = std::make_unique<view::ViewSheet>();
    sheet->paperWidthPixels = 800, sheet->paperHeightPixels = 1100;
    sheet->marginLeftPixels = sheet->marginRightPixels = sheet->marginTopPixels = sheet->marginBottomPixels =
        40;
    sheet->columnPixels.assign(8, 90);
    sheet->rowPixels.assign(40, 20);
    *sheet->pages.At(0) = {0, 0, 7, 39};
    int groups = 0;
    for (std::size_t at = 0; at < size && groups < 16; ++at) {
        if (data[at] != 0)
            continue;
        *sheet->canvasGroups.At(groups) = {0, groups % 2 ? -1 : groups % 8, groups % 2 ? -1 : groups,
                                           std::int32_t(at)};
        ++groups;
    }
    view.currentSheet = sheet.get();
    view.sheets.push_back(std::move(sheet));
    view.sheetCount = 1;
    view.dpiX = view.dpiY = 96;
    view.renderer.SetResolution(96, 96);
    for (int pass : {0, 1}) {
        gdi::Recorder recorder({0, 0, 800, 1100});
        gdi::Painter dc(recorder);
        view.renderer.SetDC(dc);
        view.DrawCanvasGroups(dc, nullptr, pass);
        view.renderer.HandBackDC(nullptr);
    }
    return 0;
}
