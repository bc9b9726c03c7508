// SPDX-License-Identifier: GPL-3.0-or-later
// Vantrel: real-time control of the AWE/SB-Live wavetable synthesizer through NRPN messages.

#include "About.h"
#include "CommandLine.h"
#include "MidiService.h"
#include "ProgramIcon.h"
#include "SoundModel.h"
#include "StopSignals.h"
#include "WindowSystem.h"
#include "main.h"

#include <QApplication>

#include <cstdio>
#include <optional>

int main(int argc, char** argv)
{
    occupyClosedStandardStreams();
    QApplication::setApplicationName("Vantrel"); // the task-bar text, the error box's caption, the MIDI client
    QApplication::setOrganizationName("Orbelin");
    QApplication::setApplicationVersion(VANTREL_VERSION);

    // Read before any application object exists: only the window needs a display.
    const CommandLine command(argc, argv);
    if (command.action() != CommandLine::Action::OpenWindow) {
        const QCoreApplication core(argc, argv);
        return command.answer();
    }

    if (!command.platformChosen() && !desktopNamed()) {
        std::fprintf(stderr, "Vantrel needs a graphical desktop: neither DISPLAY nor WAYLAND_DISPLAY names one.\n");
        return 1;
    }
    std::optional<QApplication> app;
    {
        const WindowSystemStart start(command.program());
        app.emplace(argc, argv);
    }
    QApplication::setDesktopFileName(VANTREL_APP_ID);
    setProgramIcon();

    int status;
    {
        const std::unique_ptr<MidiService> service =
            openOrAwaitSystemMidiService(QApplication::applicationName().toStdString(),
                                         MidiServiceChoice::ofProcess(command.midiService()));
        SoundModel sound(*service, settings::userStore());
        TVantrelFm VantrelFm(sound);
        VantrelFm.setAboutBox([](QWidget* owner) { return new TAboutFm(owner); });

        const StopSignals stops([] { QApplication::closeAllWindows(); });
        VantrelFm.show();
        status = QApplication::exec();
    } // the window, the sound, the settings and the MIDI ports are let go of here
    endWithin(std::chrono::seconds(5), status);
    app.reset();
    return status;
}
