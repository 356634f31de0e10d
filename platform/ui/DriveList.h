// The drive list of the windows: one entry per drive ("E:" and, when the drive has one, its label
// in brackets), the current one shown. A change of the current drive is raised whether the user
// picks another entry or the program sets one; setting the drive already shown raises nothing,
// while the user picking it again does (a card put in since is then taken up).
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
    // Shows a folder that no drive letter names, as its path, adding an entry for it when it is
    // not listed; raises nothing.
    void ShowFolder(const std::string &folder);

    std::function<void()> onChange;

  private:
    int entryOf(const std::string &drive);
    void raiseChange();
    bool quiet_ = false;
    // True while the program sets the drive: such a change is no pick of the user.
    bool programSetting_ = false;
    // A pick of the user changed the drive and that change is raised already: the pick's own
    // activation, which follows, raises nothing more.
    bool pickRaised_ = false;
};

} // namespace ui
