/*
 * Turns written text into a check-box state or a date cell's shown text, and edits list and date
 * cells. A list cell's combo box writes the picked entry back the moment it is activated. A date
 * cell's editor reads the cell's shown text in kDateCellFormat and writes the chosen date back in
 * that same form. Cells without kDateCellRole fall through to the base delegate's plain text
 * editing.
 */
#include "platform/ui/GridCellKinds.h"

#include <QComboBox>
#include <QDateEdit>
#include <QRegularExpression>

namespace ui::detail
{

bool checksBox(const QString &text)
{
    bool isNumber = false;
    // Surrounding spaces are dropped, and the rest must parse whole as a number: " 1 " and "-1"
    // check the box, while "0", "0.0" and "yes" do not.
    const double value = text.trimmed().toDouble(&isNumber);
    return isNumber && value != 0;
}

ListCellDelegate::ListCellDelegate(QStringList entries, QObject *parent)
    : QStyledItemDelegate(parent), entries_(std::move(entries))
{
}

QWidget *ListCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &) const
{
    auto *combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->addItems(entries_);
    // The signals are emitted from a const method, hence the cast. Because the connection's
    // context is the delegate, the lambda goes away with it.
    auto *self = const_cast<ListCellDelegate *>(this);
    // activated fires on each pick by the user, even of the entry already shown. Committing and
    // closing at once writes the choice without a further click.
    QObject::connect(combo, &QComboBox::activated, self, [self, combo] {
        emit self->commitData(combo);
        emit self->closeEditor(combo);
    });
    return combo;
}

void ListCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    // findText gives -1 for a text that is no entry, which leaves nothing chosen; setModelData
    // relies on that to keep the text.
    combo->setCurrentIndex(combo->findText(index.data(Qt::DisplayRole).toString()));
}

void ListCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    const auto *combo = static_cast<QComboBox *>(editor);
    // A cell showing a text that is no entry keeps it unless the user picks one.
    if (combo->currentIndex() >= 0)
        model->setData(index, combo->currentText(), Qt::EditRole);
}

QString dateCellText(const QString &text)
{
    // Takes a four-digit year, then a month and a day of one or two digits each, separated by / or
    // -, with spaces allowed around the whole.
    static const QRegularExpression yearFirst(
        QStringLiteral("^\\s*(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})\\s*$"));
    const QRegularExpressionMatch match = yearFirst.match(text);
    if (!match.hasMatch())
        return text;
    // QDate checks the numbers: "2004/5/6" becomes "2004/05/06", while "2004/2/30" is no valid
    // date and comes back unchanged.
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    return date.isValid() ? date.toString(QString::fromLatin1(kDateCellFormat)) : text;
}

namespace
{

bool isDateCell(const QModelIndex &index)
{
    return index.data(kDateCellRole).toBool();
}

} // namespace

QWidget *DateCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    if (!isDateCell(index))
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *editor = new QDateEdit(parent);
    editor->setDisplayFormat(QString::fromLatin1(kDateCellFormat));
    editor->setCalendarPopup(true);
    return editor;
}

void DateCellDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *dateEdit = qobject_cast<QDateEdit *>(editor);
    if (!dateEdit || !isDateCell(index))
        return QStyledItemDelegate::setEditorData(editor, index);
    const QDate shown =
        QDate::fromString(index.data(Qt::DisplayRole).toString(), QString::fromLatin1(kDateCellFormat));
    // An empty or unreadable cell starts from today, as a calendar would.
    dateEdit->setDate(shown.isValid() ? shown : QDate::currentDate());
}

void DateCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                    const QModelIndex &index) const
{
    auto *dateEdit = qobject_cast<QDateEdit *>(editor);
    if (!dateEdit || !isDateCell(index))
        return QStyledItemDelegate::setModelData(editor, model, index);
    model->setData(index, dateEdit->date().toString(QString::fromLatin1(kDateCellFormat)), Qt::EditRole);
}

} // namespace ui::detail
