// Display-item formatting: how one detail item of a photograph is captioned and what value it
// shows, by the item's row of 表示項目MS, and the registry through which the ledger editor
// tells the formatting which constructor and work are current.
#include "main/core/DisplayItems.h"
#include "main/core/CurrentWork.h"
#include "main/core/common.h"

#include "platform/text/text.h"

namespace
{

CurrentWorkSource *currentWorkSource = nullptr;

// Item kinds (属性FLG).
enum ItemKind : long {
    kindPlain = 0,
    kindWesternDate = 1,
    kindEraDate = 2,
    kindFileName = 3,
    kindConstructor = 4,
    kindWork = 5,
};

// A flag is taken as set unless it holds 0: an empty (Null) field counts as set, as a Null
// compared with 0 never tested equal.
bool IsZero(const db::Field &flag)
{
    return !flag.IsNull() && flag.AsDouble() == 0;
}

bool IsOne(const db::Field &flag)
{
    return !flag.IsNull() && flag.AsDouble() == 1;
}

std::string ConstructorName()
{
    if (CurrentWork())
        return text::trim(CurrentWork()->ConstructorCaption());
    return text::trim(common.CurrentConstructor);
}

// The work folder part of the selected node key ("constructor\work"); a constructor node, the
// root, or no editor at all has no work.
std::string WorkName()
{
    if (!CurrentWork())
        return {};
    const std::string key = CurrentWork()->SelectedNodeKey();
    const auto backslash = key.find('\\');
    return backslash == std::string::npos ? std::string() : key.substr(backslash + 1);
}

// The value an item of `kind` shows; `value` is the stored item text and stays for the plain
// kind and for codes outside the known ones.
void ProduceValue(const std::optional<long> &kind, std::string &value, const std::string &photoPath)
{
    if (!kind)
        return;
    std::string date;
    switch (*kind) {
    case kindWesternDate:
        FILE_DATE(photoPath, value);
        break;
    case kindEraDate:
        FILE_DATE(photoPath, date);
        value = text::eraDate(text::cDate(date).date);
        break;
    case kindFileName:
        FSO_FILE_NAME(photoPath, value);
        break;
    case kindConstructor:
        value = ConstructorName();
        break;
    case kindWork:
        value = WorkName();
        break;
    default:
        break;
    }
}

} // namespace

void SetCurrentWorkSource(CurrentWorkSource *source)
{
    currentWorkSource = source;
}

CurrentWorkSource *CurrentWork()
{
    return currentWorkSource;
}

DisplayItemRule DisplayItemRule::FromRow(const db::Recordset &row)
{
    DisplayItemRule rule;
    rule.showTitle = !IsZero(row.Fields("タイトル表示"));
    rule.showContent = !IsZero(row.Fields("内容表示"));
    // Read only where the item shows its value, as the formatting reads it.
    if (rule.showContent) {
        const db::Field kind = row.Fields("属性FLG");
        if (!kind.IsNull())
            rule.kind = kind.AsLong();
    }
    if (rule.showTitle && rule.showContent) {
        rule.caption = row.Fields("項目名").AsText();
        rule.hideEmptyCaption = IsOne(row.Fields("データ非表示"));
    }
    return rule;
}

void DisplayItemRule::Apply(std::string &captionOut, std::string &value, const std::string &photoPath) const
{
    if (!showTitle) {
        captionOut.clear();
        if (showContent)
            ProduceValue(kind, value, photoPath);
        else
            value.clear();
        return;
    }

    if (!showContent) {
        // The caption stays as the caller passed it (empty): nothing of the item is shown.
        value.clear();
        return;
    }
    captionOut = caption;
    ProduceValue(kind, value, photoPath);
    if (hideEmptyCaption && value.empty())
        captionOut.clear();
}

DisplayItemRules::DisplayItemRules(db::Recordset &items)
{
    for (items.MoveFirst(); !items.Eof(); items.MoveNext())
        rules_.try_emplace(items.Fields("行番号").AsLong(), DisplayItemRule::FromRow(items));
}

void DisplayItemRules::Apply(std::string &caption, std::string &value, const std::string &photoPath,
                             long itemNo) const
{
    if (const auto it = rules_.find(itemNo); it != rules_.end())
        it->second.Apply(caption, value, photoPath);
}

void DISP_ITEM(std::string &caption, std::string &value, const std::string &photoPath, long itemNo)
{
    // Read afresh on every call, so that a change saved in the settings window applies at once.
    const auto rs = common.PhotoDb->OpenRecordset("select * from 表示項目MS where 行番号 = ?", {itemNo});
    if (rs->Eof())
        return;
    DisplayItemRule::FromRow(*rs).Apply(caption, value, photoPath);
}
