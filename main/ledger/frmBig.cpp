/*
 * Shows one strip photograph enlarged in a modal dialog. The constructor builds the picture box
 * and the date label, then Form_Load takes the strip list, strip page and folder from
 * CurrentWork() and picks the entry named by the selection's DetailPhotoNo. The photograph is
 * scaled to the picture box, or its file name is shown when it cannot be loaded. A 30 ms timer,
 * started only after the load, polls the mouse buttons and closes the dialog once the right button
 * is up. A right-button release on the dialog closes it too.
 */
#include "main/ledger/frmBig.h"

#include "main/core/CurrentWork.h"
#include "main/core/common.h"

#include "platform/imaging/imaging.h"
#include "platform/ui/ui.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

frmBig::frmBig(const EditorSelection &selection, QWidget *parent) : QDialog(parent), selection_(selection)
{
    setObjectName("frmBig");
    resize(660, 520);
    Picture = new ui::PictureBox(this);
    Picture->setGeometry(10, 10, 640, 480);
    Label1 = new QLabel(this);
    Label1->setGeometry(10, 494, 200, 20);
    watch_ = new QTimer(this);
    watch_->setInterval(30);
    // The timer passes the application's current button state, so the check does not depend on
    // which widget receives the release.
    connect(watch_, &QTimer::timeout, this, [this] { WatchButtons(QGuiApplication::mouseButtons()); });
    Form_Load();
    watch_->start();
}

// Placed once its frame is known: at the screen's left edge, centred down it.
void frmBig::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    ui::PlaceAtLeftEdge(*this);
}

void frmBig::Form_Load()
{
    CurrentWorkSource *editor = CurrentWork();
    if (!editor)
        return;
    const std::vector<std::string> entries = editor->StripListEntries();
    // Page p, number n gives (p - 1) * 10 + n - 3: page 2, number 5 is entry 12. Numbers from 3 up
    // are strip cells, matching FindSelectedPhoto's 3 + entry. Out of range leaves the picture and
    // label empty.
    const long index = (editor->StripPage() - 1) * 10 + selection_.DetailPhotoNo - 3;
    if (index < 0 || index >= static_cast<long>(entries.size()))
        return;
    const std::string &name = entries[index];
    const std::string path = editor->StripListFolder() + "/" + name;
    const auto loaded = imaging::LoadForDisplay(path, Picture->size());
    if (loaded.ok())
        Picture->SetPicture(loaded.image);
    else
        Picture->SetEmptyText(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    std::string date;
    // A file date that cannot be read leaves the label empty rather than stopping the view.
    try {
        FILE_DATE(path, date);
    } catch (const RunTimeError &) {
        date.clear();
    }
    Label1->setText(QString::fromStdString(date));
}

void frmBig::WatchButtons(Qt::MouseButtons held)
{
    if (!(held & Qt::RightButton))
        done(QDialog::Accepted);
}

void frmBig::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        done(QDialog::Accepted);
    else
        QDialog::mouseReleaseEvent(event);
}
