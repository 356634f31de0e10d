// The display items (表示項目MS) read once for a whole build: a ledger of a hundred pages formats
// 2,400 items, and asking the table for each one costs more than the rest of the page.
#pragma once

#include "platform/db/db.h"

#include <map>
#include <optional>
#include <string>

// How one item is captioned and shown: its row of 表示項目MS.
struct DisplayItemRule {
    bool showTitle = true, showContent = true; // a flag is set unless it holds 0
    std::string caption;                       // 項目名
    std::optional<long> kind;                  // 属性FLG; none when Null
    bool hideEmptyCaption = false;             // データ非表示 = 1

    // The row the recordset stands on.
    static DisplayItemRule FromRow(const db::Recordset &row);
    // As DISP_ITEM formats the item with this row.
    void Apply(std::string &caption, std::string &value, const std::string &photoPath) const;
};

// Every row of the table, by 行番号 (the first row of a number, as a query for it answers).
class DisplayItemRules
{
  public:
    explicit DisplayItemRules(db::Recordset &items);
    // DISP_ITEM for item `itemNo` without asking the table again; an item without a row leaves
    // caption and value as they are.
    void Apply(std::string &caption, std::string &value, const std::string &photoPath, long itemNo) const;

  private:
    std::map<long, DisplayItemRule> rules_;
};
