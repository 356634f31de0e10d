/*
 * Keeps one combo entry per drive, each carrying its normalised letter as item data so that
 * entries are found by letter whatever label they show. Two signal handlers share quiet_,
 * programSetting_ and pickRaised_ to decide what reaches onChange. The index change raises every
 * change not made quietly, and the activation that follows raises only a pick that changed
 * nothing. Listing the drives blocks signals altogether.
 */
#include "platform/ui/DriveList.h"

#include <QScopedValueRollback>
#include <QSignalBlocker>

#include <cctype>

namespace ui
{
namespace
{

// Drops spaces, keeps the first two characters and upper-cases the first: "e: [CARD]" becomes
// "E:". Text shorter than two characters is returned as it stands, its case unchanged.
QString letterOf(const std::string &drive)
{
    std::string d;
    for (char c : drive)
        if (c != ' ')
            d += c;
    if (d.size() < 2)
        return QString::fromStdString(d);
    d.resize(2);
    d[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(d[0])));
    return QString::fromStdString(d);
}

} // namespace

DriveList::DriveList(QWidget *parent) : QComboBox(parent)
{
    QObject::connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        if (quiet_)
            return;
        // Only a change the program did not make is a user's pick, whose activation is still to
        // come.
        if (!programSetting_)
            pickRaised_ = true;
        raiseChange();
    });
    // Qt activates the current entry after the change a pick made (which its handler may have
    // set back meanwhile, refusing the drive), and also when the user picks the entry already
    // shown, which changes nothing: only that pick is raised here.
    QObject::connect(this, &QComboBox::activated, this, [this](int) {
        const bool raised = pickRaised_;
        pickRaised_ = false;
        // No index change came before this activation, so the user picked the entry already
        // current.
        if (!raised)
            raiseChange();
    });
}

void DriveList::raiseChange()
{
    if (onChange)
        onChange();
}

void DriveList::SetDrives(const std::vector<std::pair<std::string, std::string>> &drivesAndLabels)
{
    // Drive() is the shown text, label included, so it is cut back to its letter to find the entry
    // again: "E: [LABEL]" gives "E:".
    const QString current = letterOf(Drive());
    QSignalBlocker block(this);
    clear();
    for (const auto &[drive, label] : drivesAndLabels) {
        QString text = letterOf(drive);
        if (!label.empty())
            text += " [" + QString::fromStdString(label) + "]";
        addItem(text, letterOf(drive));
    }
    const int at = findData(current);
    // Falls back to the first entry when the former drive is gone, or to none when the list is
    // empty.
    setCurrentIndex(at >= 0 ? at : (count() > 0 ? 0 : -1));
}

std::string DriveList::Drive() const
{
    return currentText().toStdString();
}

int DriveList::entryOf(const std::string &drive)
{
    const QString letter = letterOf(drive);
    int at = findData(letter);
    if (at < 0) {
        QSignalBlocker block(this);
        addItem(letter, letter);
        at = count() - 1;
    }
    return at;
}

void DriveList::SetDrive(const std::string &drive)
{
    const QScopedValueRollback<bool> byTheProgram(programSetting_, true);
    // Making the current entry current again emits no index change, so nothing is raised for the
    // drive already shown.
    setCurrentIndex(entryOf(drive));
}

void DriveList::SetDriveQuietly(const std::string &drive)
{
    quiet_ = true;
    setCurrentIndex(entryOf(drive));
    quiet_ = false;
}

void DriveList::ShowFolder(const std::string &folder)
{
    const QString path = QString::fromStdString(folder);
    int at = findData(path);
    if (at < 0) {
        QSignalBlocker block(this);
        addItem(path, path);
        at = count() - 1;
    }
    const QScopedValueRollback<bool> quietly(quiet_, true);
    setCurrentIndex(at);
}

} // namespace ui
