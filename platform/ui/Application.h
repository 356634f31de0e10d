// The application object of the programs: a QApplication that never lets ProgramEnded pass into
// Qt's event loop (see ui::EndProgram). An event handler that ends the program without catching
// the ending itself stops the loops here.
#pragma once

#include <QApplication>

namespace ui
{

class Application : public QApplication
{
  public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace ui
