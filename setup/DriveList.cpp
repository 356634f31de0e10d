/*
 * Fills a combo box with the drives of the letter table: each item shows the lower-case letter and
 * the drive's root, and holds the letter as its data. Drive and SetDrive both go through that
 * data. Every change of the current index is passed on to Change.
 */
#include "setup/DriveList.h"

#include "platform/RunTimeError.h"
#include "platform/drive/drive.h"
#include "platform/text/text.h"

#include <cctype>

DriveList::DriveList(QWidget *parent) : QComboBox(parent)
{
    for (char letter : drive::letters()) {
        // A drive E whose root is /media/usb shows as "e: [/media/usb]".
        const std::string label = std::string(1, static_cast<char>(std::tolower(letter))) + ": [" +
                                  drive::root(letter).string() + "]";
        addItem(QString::fromStdString(label), QChar(letter));
    }
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        // Change may be unset; it fires on every index change, whether made by the user or by
        // code.
        if (Change)
            Change();
    });
}

std::string DriveList::Drive() const
{
    const QString letter = currentData().toString();
    return letter.isEmpty() ? std::string() : letter.toStdString() + ":";
}

void DriveList::SetDrive(const std::string &drive)
{
    // An empty string gives '\0', which no item holds, so it fails with error 68.
    const char letter =
        drive.empty() ? '\0' : static_cast<char>(std::toupper(static_cast<unsigned char>(drive[0])));
    const int index = findData(QChar(letter));
    // The throw comes before setCurrentIndex, so on a missing or unready drive the choice and
    // Change stay untouched.
    if (index < 0 || !drive::isReady(letter))
        throw RunTimeError(68, text::vbErrorMessage(68) + " (" + drive.substr(0, 2) + ")");
    setCurrentIndex(index);
}
