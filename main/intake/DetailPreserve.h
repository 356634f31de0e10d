// Saving one photograph's details, the save of the detail window: the eight item texts, a new
// file name, the working picture and the file's date.
//
// The save checks everything first (forbidden characters in the name, item texts CP932 can
// store), so a refused save writes nothing and the window keeps its edits. A new name the file
// cannot take (not ending in ".jpg"/".JPG", or held by another file of the folder) is said with
// "ファイル名の変更ができませんでした。": the name stays and the rest is saved, items included.
// Items the user did not edit keep their stored text (the grid shows their display form: a date
// or a name item would otherwise be overwritten by what it shows). The items and the rename of
// the file and its rows are one transaction; rows that cannot be renamed put the file's old name
// back. The picture written is the one working picture the window shows; a picture that cannot
// be written is said, and the old file stays whole. A read-only file keeps its date.
#pragma once

#include <QImage>

#include <array>
#include <filesystem>
#include <string>

namespace intake
{

struct PhotoDetailEdit {
    std::filesystem::path folder; // the photograph's folder
    long sno = 0, kno = 0;
    std::string storedName;           // the name in its row
    std::array<std::string, 8> items; // grid rows 1 to 8 as they stand
    std::array<bool, 8> itemEdited{}; // which of them the user edited
    std::string fileName;             // grid row 10
    std::string fileDate;             // grid row 11, "yyyy/mm/dd"
    bool gridChanged = false;         // the grid's changed flag
    QImage picture;                   // the working picture
    bool pictureChanged = false;      // bars, dialogs or crops changed it
};

// The refusal of an item text holding a character CP932 cannot store, naming the first such
// character also by its code (the font may not draw it); empty when every character fits.
std::string UnstorableCharacterMessage(const std::string &item);

// The save. Answers false when it was refused (nothing written); `savedName` is the photograph's
// name afterwards, by which the window finds it again.
bool Detail_Preserve(const PhotoDetailEdit &edit, std::string &savedName);

// Gives the file the date typed, at the present time of day (local time).
void SetFileDate(const std::filesystem::path &file, const std::string &date);

} // namespace intake
