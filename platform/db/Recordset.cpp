/*
 * Walks a shared ResultSet snapshot with a cursor pos_ that runs from -1 (before the first row) to
 * the row count (after the last), and reads the fields of the row under it. Every public call
 * except IsOpen first checks open_ and throws 3420 once Close has run. Reading a field also needs
 * the cursor on a row (3021). Field names are matched and reported through the qualifiers the
 * connection filled into each column.
 */
#include "platform/db/Connection.h"
#include "platform/db/JetErrors.h"
#include "platform/db/JetSql.h"

namespace db
{

Recordset::Recordset(std::shared_ptr<ResultSet> rows) : rows_(std::move(rows)) {}

Recordset::~Recordset() = default;

void Recordset::CheckOpen() const
{
    if (!open_)
        ThrowJet(3420);
}

void Recordset::CheckCurrent() const
{
    CheckOpen();
    // A fresh recordset starts at row 0, so with no rows it is at EOF and BOF at once and any
    // field read throws 3021.
    if (pos_ < 0 || pos_ >= RecordCount())
        ThrowJet(3021);
}

bool Recordset::Eof() const
{
    CheckOpen();
    return pos_ >= RecordCount();
}

bool Recordset::Bof() const
{
    CheckOpen();
    return pos_ < 0 || RecordCount() == 0;
}

void Recordset::MoveFirst()
{
    CheckOpen();
    if (RecordCount() == 0)
        ThrowJet(3021);
    pos_ = 0;
}

void Recordset::MoveLast()
{
    CheckOpen();
    if (RecordCount() == 0)
        ThrowJet(3021);
    pos_ = RecordCount() - 1;
}

void Recordset::MoveNext()
{
    // Eof also checks open_; a move may go from the last row to the count (EOF) but not past it.
    if (Eof())
        ThrowJet(3021);
    ++pos_;
}

void Recordset::MovePrevious()
{
    CheckOpen();
    // From EOF (pos_ equal to the count) this lands on the last row; from row 0 it goes to -1,
    // where Bof holds and another call throws.
    if (pos_ < 0 || RecordCount() == 0)
        ThrowJet(3021);
    --pos_;
}

long Recordset::RecordCount() const
{
    CheckOpen();
    return static_cast<long>(rows_->rows.size());
}

int Recordset::FieldCount() const
{
    CheckOpen();
    return static_cast<int>(rows_->columns.size());
}

std::string Recordset::FieldName(int index) const
{
    CheckOpen();
    if (index < 0 || index >= FieldCount())
        ThrowJet(3265);
    const auto &columns = rows_->columns;
    const auto &c = columns[static_cast<size_t>(index)];
    // Counts the columns that share this name, itself included: for emp a join emp b the two id
    // columns come out as a.id and b.id, while a lone name stays bare.
    int same = 0;
    for (const auto &other : columns)
        if (SameName(other.name, c.name))
            ++same;
    if (same > 1 && !c.qualifier.empty())
        return c.qualifier + "." + c.name;
    return c.name;
}

int Recordset::IndexOf(std::string_view name) const
{
    const auto &columns = rows_->columns;
    if (auto dot = name.find('.'); dot != std::string_view::npos) {
        const auto table = name.substr(0, dot);
        const auto column = name.substr(dot + 1);
        for (size_t i = 0; i < columns.size(); ++i) {
            const auto &c = columns[i];
            if (SameName(c.name, column) && (SameName(c.qualifier, table) || SameName(c.originTable, table)))
                return static_cast<int>(i);
        }
    }
    // A dotted name with no qualified match is still tried whole, as a bare column name.
    for (size_t i = 0; i < columns.size(); ++i)
        if (SameName(columns[i].name, name))
            return static_cast<int>(i);
    return -1;
}

Field Recordset::Fields(std::string_view name) const
{
    CheckOpen();
    const int index = IndexOf(name);
    if (index < 0)
        ThrowJet(3265);
    return Fields(index);
}

Field Recordset::Fields(int index) const
{
    CheckOpen();
    if (index < 0 || index >= FieldCount())
        ThrowJet(3265);
    CheckCurrent();
    const auto i = static_cast<size_t>(index);
    return Field{FieldName(index), rows_->columns[i].type, rows_->rows[static_cast<size_t>(pos_)][i]};
}

const Value &Recordset::FieldValue(int index) const
{
    CheckOpen();
    if (index < 0 || index >= FieldCount())
        ThrowJet(3265);
    CheckCurrent();
    return rows_->rows[static_cast<size_t>(pos_)][static_cast<size_t>(index)];
}

void Recordset::Close()
{
    CheckOpen();
    open_ = false;
    rows_.reset();
}

bool Recordset::IsOpen() const
{
    return open_;
}

} // namespace db
