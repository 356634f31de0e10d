// Finding the detail window's photograph.
#include "main/intake/DetailPhoto.h"

#include "main/core/CurrentWork.h"
#include "main/core/Register.h"
#include "main/core/common.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace intake
{

DetailPhoto FindDetailPhoto(const EditorSelection &selection, const std::string &renamedTo)
{
    DetailPhoto photo;
    CurrentWorkSource *editor = CurrentWork();
    // With no open editor, nothing else is looked up and found stays false.
    if (!editor) {
        ui::MsgBox("データがありません");
        return photo;
    }
    const std::string constructor = text::trim(editor->ConstructorCaption());
    const std::string key = text::trim(editor->SelectedNodeKey());
    // A backslash in the node key means a work under the constructor; the trimmed text after the
    // first backslash is the work, and without one the work is empty and the folder is the
    // constructor's own.
    const auto slash = key.find('\\');
    const bool inWork = slash != std::string::npos;
    const std::string work = inWork ? text::trim(key.substr(slash + 1)) : std::string();
    photo.folder = std::filesystem::path(common.FileDir) / constructor;
    if (inWork)
        photo.folder /= work;

    std::unique_ptr<db::Recordset> rs;
    if (selection.DetailPhotoNo >= 0 && selection.DetailPhotoNo <= 2) {
        // Slots are numbered across pages, three to a page: CurrentPage 2 with DetailPhotoNo 1
        // gives (2−1)*3+1+1 = 5.
        const long pno = (selection.CurrentPage - 1) * 3 + selection.DetailPhotoNo + 1;
        rs = reg::SlotPhotoDetail(*common.PhotoDb, constructor, work, pno);
    } else {
        std::string name = renamedTo;
        if (name.empty()) {
            const std::vector<std::string> entries = editor->StripListEntries();
            // Strip entries follow the three slots, so DetailPhotoNo 3 is entry 0; an index
            // outside the list leaves the name empty for the lookup.
            const long index = selection.DetailPhotoNo - 3;
            if (index >= 0 && index < static_cast<long>(entries.size()))
                name = entries[static_cast<std::size_t>(index)];
        }
        rs = reg::PhotoDetail(*common.PhotoDb, constructor, work, name);
    }
    // No register row for the slot or name: message, found stays false.
    if (rs->Eof()) {
        ui::MsgBox("データがありません");
        return photo;
    }
    photo.found = true;
    photo.sno = rs->Fields("sno").AsLong();
    photo.kno = rs->Fields("kno").AsLong();
    photo.storedName = rs->Fields("name").AsText();
    bool nullItem = false;
    // Columns 項目1 to 項目8 fill items[0] to items[7]; nullItem only accumulates, so several Null
    // items still give a single message.
    for (int i = 0; i < 8; ++i) {
        const db::Field field = rs->Fields("項目" + std::to_string(i + 1));
        nullItem = nullItem || field.IsNull();
        photo.items[static_cast<std::size_t>(i)] = field.IsNull() ? std::string() : field.AsText();
    }
    if (nullItem)
        ui::MsgBox("項目にデータがありません");
    return photo;
}

} // namespace intake
