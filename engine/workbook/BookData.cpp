#include "engine/workbook/BookData.h"

#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/VariableTable.h"

using namespace wb;

SheetData::SheetData() = default;

void SheetData::WidenUsedRange(int row, int column)
{
    const int32_t key = row * 256 + column;
    if (key < usedMin)
        usedMin = key;
    if (key > usedMax)
        usedMax = key;
}

BookData::BookData() : variables(std::make_unique<VariableTable>()) {}

BookData::~BookData() = default;
