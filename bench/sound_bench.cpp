// SPDX-License-Identifier: GPL-3.0-or-later
// The kept sound: giving back a whole sound (16 channels of 27 values) through the window, on
// the in-memory MIDI service and, with --jack, on JACK: the time to hand it all to the service
// and the longest the window's event loop waited meanwhile. Then reading a settings file full of
// lines that are no sound, against one without them.

#include "Figure.h"
#include "FullSound.h"
#include "JackMidi.h"
#include "JackServer.h"
#include "MemoryMidi.h"
#include "Settings.h"
#include "main.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

// Gives the whole sound back `rounds` times with "Init NRPN"; `handedOver` tells when the
// service has every message of one round.
// Out is `synth`.
template <class HandedOver>
void measureGivingBack(MidiService& service, const std::string& synth, const char* label, int rounds,
                       HandedOver&& handedOver)
{
    QTemporaryDir dir;
    const QString conf = dir.filePath("Vantrel.conf");
    const settings::Opener store = [conf] { return std::make_unique<QSettings>(conf, QSettings::IniFormat); };
    settings::writeSound(store, fullSound(), true);
    store()->setValue(settings::OutputDeviceName, QString::fromStdString(synth));
    TVantrelFm form(service, store);
    QStringList errors;
    form.setErrorPresenter([&](const QString& text) { errors << text; });
    form.show();
    QApplication::processEvents();

    // A timer that should tick every millisecond: its longest gap is the longest the event loop
    // was kept from other work.
    Clock::time_point lastTick = Clock::now();
    double longestGapMs = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - lastTick).count());
        lastTick = now;
    });

    std::vector<double> handOverMs;
    std::vector<double> gapsMs;
    for (int round = 0; round < rounds; ++round) {
        handedOver(true); // a new round
        ticker.start(1);
        QApplication::processEvents();
        lastTick = Clock::now();
        longestGapMs = 0;
        const Clock::time_point start = Clock::now();
        form.btnInitNRPNClick();
        while (!handedOver(false))
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        handOverMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        QApplication::processEvents();
        longestGapMs = std::max(longestGapMs, std::chrono::duration<double, std::milli>(Clock::now() - lastTick).count());
        gapsMs.push_back(longestGapMs);
        ticker.stop();
    }
    const std::string prefix = std::string("sound (") + label + "): whole sound given back, ";
    note(prefix + "hand-over (median)", quantile(handOverMs, 0.5), "ms");
    figure(prefix + "longest event-loop wait (worst)", quantile(gapsMs, 1.0), "ms", "< 50 ms",
           quantile(gapsMs, 1.0) < 50 && errors.isEmpty());
    for (const QString& e : errors.mid(0, 3))
        std::printf("  error: %s\n", qPrintable(e));
}

// A flood of resets on In, one a millisecond for two seconds: how often the whole sound is given
// back meanwhile.
void measureFlood()
{
    MemoryMidiService service({"Synth A"}, {"Sequencer"});
    QTemporaryDir dir;
    const QString conf = dir.filePath("Vantrel.conf");
    const settings::Opener store = [conf] { return std::make_unique<QSettings>(conf, QSettings::IniFormat); };
    settings::writeSound(store, fullSound(), true);
    store()->setValue(settings::InputDeviceName, "Sequencer");
    store()->setValue(settings::InputDevice, 1);
    TVantrelFm form(service, store);
    form.show();
    QApplication::processEvents();
    service.clearSent();
    const Clock::time_point start = Clock::now();
    constexpr auto Flood = std::chrono::seconds(2);
    Clock::time_point next = start;
    while (Clock::now() - start < Flood) {
        service.inject("Sequencer", {0xFF});
        next += std::chrono::milliseconds(1);
        while (Clock::now() < next)
            QApplication::processEvents();
    }
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(500);
    while (Clock::now() < end)
        QApplication::processEvents();
    const std::size_t perGiveBack = sound::givingBack(fullSound(), nrpn::AllChannels).size();
    const double perSecond = double(service.sent().size()) / perGiveBack / std::chrono::seconds(Flood).count();
    figure("sound: give-backs a second during a flood of 1,000 resets a second", perSecond, "/s", "<= 5 /s",
           perSecond <= 5 && perSecond > 0);
}

// A start reads the file anew: each round reads a copy QSettings has not seen. Gives the median
// time of the whole read and of Vantrel's own part, the sound read from the file QSettings has
// parsed.
std::pair<double, double> readingMs(const QString& file, int rounds)
{
    std::vector<double> whole, own;
    for (int i = 0; i < rounds; ++i) {
        const QString copy = file + QString::number(i);
        QFile::copy(file, copy);
        QElapsedTimer timer;
        timer.start();
        QSettings store(copy, QSettings::IniFormat);
        settings::readSound(store);
        whole.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        settings::readSound(store);
        own.push_back(timer.nsecsElapsed() / 1e6);
    }
    return {quantile(whole, 0.5), quantile(own, 0.5)};
}

void measureReading()
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.conf"), bogus = dir.filePath("bogus.conf");
    const QByteArray start = "[General]\nOutput-Device=0\nOutput-Device-Name=Synth A\n\n[Kept-Sound]\n1-21=64\n";
    {
        QFile f(plain);
        f.open(QIODevice::WriteOnly);
        f.write(start);
    }
    {
        QFile f(bogus);
        f.open(QIODevice::WriteOnly);
        f.write(start);
        for (int i = 0; i < 10000; ++i)
            f.write(QByteArray::number(i) + "-x=" + QByteArray::number(i) + "\n");
    }
    // The warnings of the bogus lines go where they go at a start: standard error.
    const auto [plainMs, plainOwnMs] = readingMs(plain, 20);
    const auto [bogusMs, bogusOwnMs] = readingMs(bogus, 20);
    note("sound: settings read at a start, one value (median)", plainMs, "ms");
    note("sound: the same with 10,000 bogus lines, QSettings's parse included", bogusMs, "ms");
    figure("sound: 10,000 bogus lines, Vantrel's own part (median)", bogusOwnMs - plainOwnMs, "ms", "<= 3 ms",
           bogusOwnMs - plainOwnMs <= 3);
}

} // namespace

// With --jack, on the JACK server JACK_DEFAULT_SERVER names; otherwise in memory.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const std::size_t messages = sound::givingBack(fullSound(), nrpn::AllChannels).size();
    if (argc > 1 && std::string(argv[1]) == "--jack") {
        std::unique_ptr<MidiService> jack;
        try {
            jack = openJackMidiService("VantrelBench");
        } catch (const MidiError& e) {
            std::printf("sound (JACK): not measured: %s\n", e.what());
            return 0;
        }
        // Handed over once the whole round has reached a synth's port on the server.
        useTestServer(qEnvironmentVariable("JACK_DEFAULT_SERVER").toStdString());
        TestPeer synth("synth");
        std::size_t before = 0;
        measureGivingBack(*jack, synth.sinkName(), "JACK, at a synth's port", 20, [&](bool newRound) {
            if (newRound)
                before = synth.received().size();
            return synth.received().size() >= before + 3 * messages;
        });
        return 0;
    }
    MemoryMidiService service({"Synth A"}, {"Sequencer"});
    measureGivingBack(service, "Synth A", "memory", 50, [&](bool newRound) {
        if (newRound)
            service.clearSent();
        return service.sent().size() >= messages; // the strip's channel is among them
    });
    measureFlood();
    measureReading();
    return 0;
}
