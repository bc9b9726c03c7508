// Vantrel: real-time control of the AWE/SB-Live wavetable synthesizer through NRPN messages.

#include "About.h"
#include "MidiService.h"
#include "main.h"

#include <QApplication>
#include <QDir>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "Vantrel needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY is set.\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vantrel"); // the task-bar text and the error box's caption
    QApplication::setOrganizationName("Orbelin");
    QApplication::setApplicationVersion(VANTREL_VERSION);
    QApplication::setDesktopFileName(VANTREL_APP_ID);
    QIcon icon; // every rendered size, so that title bars and launchers each get a sharp one
    for (const QFileInfo& size : QDir(":/icons").entryInfoList())
        icon.addFile(size.filePath());
    QApplication::setWindowIcon(icon);

    const std::unique_ptr<MidiService> service = openSystemMidiService("Vantrel");
    TVantrelFm VantrelFm(*service, settings::userStore());
    TAboutFm AboutFm;
    VantrelFm.setAboutBox(&AboutFm);

    VantrelFm.show();
    return app.exec();
}
