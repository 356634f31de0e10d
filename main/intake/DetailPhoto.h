// The photograph the detail window shows: the ledger slot or strip entry named by DetailPhotoNo
// in the open editor, its folder, register keys, stored name and items.
#pragma once

#include "main/core/EditorSelection.h"

#include <array>
#include <filesystem>
#include <string>

namespace intake
{

struct DetailPhoto {
    bool found = false;
    std::filesystem::path folder;
    long sno = 0, kno = 0;
    std::string storedName;
    std::array<std::string, 8> items; // as stored; a missing (Null) item reads as empty
};

// Looks the photograph up for `selection`'s DetailPhotoNo (0-2 a slot of CurrentPage, 3 + i
// entry i of the strip list) through the editor's CurrentWork. `renamedTo`, when not empty, is
// the strip photograph's name after the window's own save, which the editor's list does not know
// yet.
// Without a row, the message "データがありません" and found false; an item stored as Null is said
// once ("項目にデータがありません") and read as empty. Nothing ends the program.
DetailPhoto FindDetailPhoto(const EditorSelection &selection, const std::string &renamedTo = {});

} // namespace intake
