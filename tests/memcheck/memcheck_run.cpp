// SPDX-License-Identifier: GPL-3.0-or-later
// Vantrel's start-up, window and shut-down as Vantrel.cpp runs them, driven through one short
// session that ends by itself, for valgrind: on a private JACK server with a peer client playing
// the synth and the sequencer, the window is shown, the slider moved, "Init NRPN" pressed, a Start
// sent into the input, the About box opened and closed, and the window closed as the user closes
// it. Exits 0 when every message arrived and no error was shown.

#include "../UserActions.h"
#include "About.h"
#include "JackServer.h"
#include "MidiService.h"
#include "ProgramIcon.h"
#include "main.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Runs `then` on the event loop once `done` holds, polling; `failed` after `timeoutMs`.
void whenever(std::function<bool()> done, std::function<void()> then, std::function<void()> failed, int timeoutMs)
{
    auto* poll = new QTimer;
    auto left = std::make_shared<int>(timeoutMs / 20);
    QObject::connect(poll, &QTimer::timeout, [=] {
        if (done())
            then();
        else if (--*left > 0)
            return;
        else
            failed();
        poll->deleteLater();
        poll->stop();
    });
    poll->start(20);
}

} // namespace

int main(int argc, char** argv)
{
    // The user's settings go to a folder of this run.
    QTemporaryDir config;
    if (!config.isValid())
        return 1;
    setenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()).constData(), 1);

    JackServer server;
    std::string why;
    if (!server.start(&why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    TestPeer synth("synth");
    if (!synth.isOpen()) {
        std::fprintf(stderr, "the peer client did not open\n");
        return 1;
    }

    int result = 0;
    {
        QApplication app(argc, argv);
        QApplication::setApplicationName("Vantrel");
        QApplication::setOrganizationName("Orbelin");
        QApplication::setApplicationVersion(VANTREL_VERSION);
        QApplication::setDesktopFileName(VANTREL_APP_ID);
        setProgramIcon();

        MidiServiceChoice choice = MidiServiceChoice::ofProcess({});
        choice.jackServer = server.name();
        const std::unique_ptr<MidiService> service = openSystemMidiService(uniqueClientName("Vantrel"), choice);
        TVantrelFm VantrelFm(*service, settings::userStore());
        TAboutFm* AboutFm = nullptr;
        VantrelFm.setAboutBox([&AboutFm](QWidget* owner) { return AboutFm = new TAboutFm(owner); });
        QStringList errors;
        VantrelFm.setErrorPresenter([&](const QString& text) {
            std::fprintf(stderr, "error shown: %s\n", qPrintable(text));
            errors << text;
        });
        const auto fail = [&](const char* what) {
            std::fprintf(stderr, "%s\n", what);
            result = 1;
            VantrelFm.close();
        };

        constexpr int Moves = 20;
        // The groups; Init NRPN with the kept value given back (the init and a group); the Start's
        // init, and the kept sound given back after it.
        const std::size_t expected = 3 * (3 * Moves + 4 + 1 + 4);
        QTimer::singleShot(0, [&] {
            if (!pick(VantrelFm.findChild<QComboBox*>("comboMidiOutput"), synth.sinkName())
                || !pick(VantrelFm.findChild<QComboBox*>("comboMidiInput"), synth.sourceName()))
                return fail("the peer's ports are not listed");
            auto* slider = VantrelFm.findChild<QSlider*>("trckValue1");
            for (int position = 1; position <= Moves; ++position)
                slider->setValue(position);
            VantrelFm.findChild<QPushButton*>("btnInitNRPN")->click();
            if (!synth.send({{0x90, 60, 100}, {0xFA}, {0xF0, 0x7E, 0x01, 0xF7}}))
                return fail("the peer could not send");

            // "About..." opens the box; the poll closes it once it shows.
            whenever([&] { return AboutFm && AboutFm->isVisible(); }, [&] { AboutFm->accept(); },
                     [&] { fail("the About box did not open"); }, 60000);
            VantrelFm.findChild<QPushButton*>("Button1")->click();

            whenever([&] { return synth.received().size() >= expected; },
                     [&] { VantrelFm.close(); }, [&] { fail("not every message reached the peer"); }, 120000);
        });
        VantrelFm.show();
        const int exitCode = app.exec();
        if (exitCode != 0 || !errors.isEmpty())
            result = 1;
        if (synth.received().size() != expected) {
            std::fprintf(stderr, "%zu bytes reached the peer, not %zu\n", synth.received().size(), expected);
            result = 1;
        }
    }
    synth.goAway();
    return result;
}
