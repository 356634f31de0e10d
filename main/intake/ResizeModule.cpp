// The conversion of sources into the photograph form.
#include "main/intake/ResizeModule.h"

#include "platform/fs/fs.h"
#include "platform/imaging/imaging.h"

#include <QString>

#include <set>

namespace intake
{
namespace
{

std::string Folded(std::string_view name)
{
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
}

std::string Trimmed(std::string_view name)
{
    const auto first = name.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const auto last = name.find_last_not_of(' ');
    return std::string(name.substr(first, last - first + 1));
}

// `wanted` or, when that is taken, its stem with "_2", "_3" ... before the extension.
std::string FreeName(const std::string &wanted, const std::set<std::string> &taken)
{
    if (!taken.count(Folded(wanted)))
        return wanted;
    const auto dot = wanted.rfind('.');
    const std::string stem = dot == std::string::npos ? wanted : wanted.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : wanted.substr(dot);
    for (int n = 2;; ++n) {
        std::string candidate = stem + "_" + std::to_string(n) + extension;
        if (!taken.count(Folded(candidate)))
            return candidate;
    }
}

} // namespace

std::string OutputName(std::string_view name)
{
    std::string trimmed = Trimmed(name);
    if (trimmed.size() >= 3 && trimmed.compare(trimmed.size() - 3, 3, "jpg") == 0)
        return trimmed;
    const auto dot = trimmed.find('.');
    if (dot == std::string::npos)
        return trimmed;
    return trimmed.substr(0, dot + 1) + "jpg";
}

bool IsUsablePhotoName(std::string_view name)
{
    if (!files::isSafeName(name))
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    try {
        return text::fitsCp932(name);
    } catch (const std::exception &) {
        return false;
    }
}

ConversionReport ConvertPhotos(const std::filesystem::path &sourceDir, const std::vector<std::string> &names,
                               const std::filesystem::path &destDir)
{
    ConversionReport report;
    const bool inPlace = std::filesystem::equivalent(sourceDir, destDir);
    // Every name already in the destination is taken, except a source's own name for its output.
    std::set<std::string> taken;
    for (const std::string &present : files::listFiles(destDir, "*", true))
        taken.insert(Folded(present));

    for (const std::string &name : names) {
        const std::string output = OutputName(name);
        if (!IsUsablePhotoName(name) || !IsUsablePhotoName(output)) {
            report.refused.push_back({name, "the name cannot be a photograph's name"});
            continue;
        }
        text::Date day;
        try {
            day = files::lastWriteTime(sourceDir / name).date;
        } catch (const std::exception &e) {
            report.refused.push_back({name, e.what()});
            continue;
        }
        std::set<std::string> others = taken;
        if (inPlace && Folded(output) == Folded(name))
            others.erase(Folded(name));
        const std::string chosen = FreeName(output, others);
        std::string error;
        if (!imaging::ConvertToPhoto((sourceDir / name).string(), (destDir / chosen).string(), error)) {
            report.refused.push_back({name, error});
            continue;
        }
        try {
            files::setLastWriteDay(destDir / chosen, day);
        } catch (const std::exception &e) {
            report.refused.push_back({name, e.what()});
            std::error_code ec;
            std::filesystem::remove(destDir / chosen, ec);
            continue;
        }
        taken.insert(Folded(chosen));
        report.taken.push_back({name, chosen, day});
    }
    return report;
}

ConversionReport ResizePhotosInFolder(const std::filesystem::path &resizeDir)
{
    return ConvertPhotos(resizeDir, files::listFiles(resizeDir, "*"), resizeDir);
}

} // namespace intake
