// Finding the detail window's photograph.
#include "main/intake/DetailPhoto.h"

#include "main/core/CurrentWork.h"
#include "main/core/Register.h"
#include "main/core/common.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

namespace intake
{

DetailPhoto FindDetailPhoto(const std::string &renamedTo)
{
    DetailPhoto photo;
    CurrentWorkSource *editor = CurrentWork();
    if (!editor) {
        ui::MsgBox("データがありません");
        return photo;
    }
    const std::string constructor = text::trim(editor->ConstructorCaption());
    const std::string key = text::trim(editor->SelectedNodeKey());
    const auto slash = key.find('\\');
    const bool inWork = slash != std::string::npos;
    const std::string work = inWork ? text::trim(key.substr(slash + 1)) : std::string();
    photo.folder = std::filesystem::path(common.FileDir) / constructor;
    if (inWork)
        photo.folder /= work;

    std::unique_ptr<db::Recordset> rs;
    const char *detail =
        "select kanri.sno as sno, kanri.kno as kno, detail.ファイル名 as name, detail.項目1, "
        "detail.項目2, detail.項目3, detail.項目4, detail.項目5, detail.項目6, detail.項目7, "
        "detail.項目8 from 管理情報MS kanri join 写真詳細DT detail on kanri.sno = detail.sno and "
        "kanri.kno = detail.kno";
    if (common.DetailPhotoNo >= 0 && common.DetailPhotoNo <= 2) {
        const long pno = (common.CurrentPage - 1) * 3 + common.DetailPhotoNo + 1;
        rs = common.PhotoDb->OpenRecordset(std::string(detail) +
                                               " join アルバムDT album on album.sno = detail.sno and "
                                               "album.kno = detail.kno and album.ファイル名 = "
                                               "detail.ファイル名 where " +
                                               reg::ConstructorIs + " and " + reg::WorkIs +
                                               " and album.pno = ?",
                                           {constructor, work, pno});
    } else {
        std::string name = renamedTo;
        if (name.empty()) {
            const std::vector<std::string> entries = editor->StripListEntries();
            const long index = common.DetailPhotoNo - 3;
            if (index >= 0 && index < static_cast<long>(entries.size()))
                name = entries[static_cast<std::size_t>(index)];
        }
        rs = inWork ? common.PhotoDb->OpenRecordset(std::string(detail) + " where " + reg::ConstructorIs +
                                                        " and " + reg::WorkIs + " and detail.ファイル名 = ?",
                                                    {constructor, work, name})
                    : common.PhotoDb->OpenRecordset(std::string(detail) + " where " + reg::ConstructorIs +
                                                        " and detail.kno = 0 and detail.ファイル名 = ?",
                                                    {constructor, name});
    }
    if (rs->Eof()) {
        ui::MsgBox("データがありません");
        return photo;
    }
    photo.found = true;
    photo.sno = rs->Fields("sno").AsLong();
    photo.kno = rs->Fields("kno").AsLong();
    photo.storedName = rs->Fields("name").AsText();
    bool nullItem = false;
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
