// The drive list of the windows: one entry per drive ("E:" and, when the drive has one, its label
// in brackets), the current one shown. A change of the current drive is raised whether the user
// picks another entry or the program sets one; setting the drive already shown raises nothing.
#pragma once

#include <QComboBox>

#include <functional>
#include <string>
#include <vector>

namespace ui
{

class DriveList : public QComboBox
{
  public:
    explicit DriveList(QWidget *parent = nullptr);

    // The entries, each a drive "X:" with an optional label; the current drive is kept when it is
    // still listed. Raises nothing.
    void SetDrives(const std::vector<std::pair<std::string, std::string>> &drivesAndLabels);

    // The current entry's text ("e:" forms are given in upper case): "E:" or "E: [LABEL]".
    std::string Drive() const;
    // Makes the drive named by the first two characters of `drive` current, adding an entry when
    // it is not listed, and raises onChange when that differs from the drive shown.
    void SetDrive(const std::string &drive);
    // The same without raising anything (the window's design value).
    void SetDriveQuietly(const std::string &drive);

    std::function<void()> onChange;

  private:
    int entryOf(const std::string &drive);
    bool quiet_ = false;
};

} // namespace ui
