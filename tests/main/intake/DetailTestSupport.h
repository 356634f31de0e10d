// What the detail window's tests share: an editor standing in for the ledger editor, and the
// stored rows they compare.
#pragma once

#include "main/core/CurrentWork.h"
#include "main/core/common.h"

#include <string>
#include <vector>

// The open editor as the detail window sees it: its caption, the selected node and the strip.
struct FakeEditor : CurrentWorkSource {
    std::string caption, key;
    std::vector<std::string> strip;
    std::string ConstructorCaption() override { return caption; }
    std::string SelectedNodeKey() override { return key; }
    std::vector<std::string> StripListEntries() override { return strip; }
};

// The eight stored items of a photograph, "|" after each; "none" without a row.
inline std::string StoredItems(const std::string &name)
{
    auto rs = common.PhotoDb->OpenRecordset("select * from 写真詳細DT where ファイル名 = ?", {name});
    if (rs->Eof())
        return "none";
    std::string row;
    for (int i = 1; i <= 8; ++i)
        row += rs->Fields("項目" + std::to_string(i)).AsText() + "|";
    return row;
}

// The file name the ledger keeps at page position pno.
inline std::string LedgerNameAt(int pno)
{
    return common.PhotoDb->OpenRecordset("select ファイル名 from アルバムDT where pno = ?", {pno})
        ->Fields("ファイル名")
        .AsText();
}
