// A drive list: the drives of the letter table, one chosen. Choosing another drive, by the user
// or by code, raises Change; choosing a drive that is not ready fails with run-time error 68,
// as reading the drive did.
#pragma once

#include <QComboBox>

#include <functional>
#include <string>

class DriveList : public QComboBox
{
  public:
    explicit DriveList(QWidget *parent = nullptr);

    // The chosen drive as the list shows it; its first two characters are the letter and colon.
    std::string Drive() const;
    // Chooses the drive named by the first letter of `drive` ("E:", "e:\..."). RunTimeError 68
    // when the table has no such drive or it is not ready; the choice then stays as it was.
    void SetDrive(const std::string &drive);

    std::function<void()> Change;
};
