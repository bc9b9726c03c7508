// The fair yardstick for Vantrel's start-up: a window built by the same layout code, with the
// same controls, texts and window icon, and none of the program behind them.

#include "MainLayout.h"
#include "ProgramIcon.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    setProgramIcon();
    QWidget window(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                                | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    const TVantrelLayout controls(&window);
    window.show();
    return app.exec();
}
