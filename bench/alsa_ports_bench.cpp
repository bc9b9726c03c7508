// SPDX-License-Identifier: GPL-3.0-or-later
// Lists that follow the ALSA sequencer: 500 ports that another program creates at once, then
// removes at once, while the window shows. Needs a sequencer (bench.sh runs it in the machine
// the ALSA tests use).

#include "AlsaMidi.h"
#include "MidiOut.h"
#include "MidiService.h"
#include "PortBurst.h"

#include <QApplication>
#include <QTemporaryDir>

#include <alsa/asoundlib.h>

#include <array>

namespace {

// A sequencer client takes at most 254 ports, so the other program is two clients.
constexpr int Clients = 2;
constexpr int PortsPerClient = 250;

// The other program: its clients, and the ports it creates and removes in bursts.
class PortMaker {
public:
    PortMaker()
    {
        for (int i = 0; i < Clients; ++i) {
            if (snd_seq_open(&seq_[i], "default", SND_SEQ_OPEN_DUPLEX, 0) < 0)
                throw std::runtime_error("no ALSA sequencer");
            snd_seq_set_client_name(seq_[i], ("Burst " + std::to_string(i)).c_str());
        }
    }
    ~PortMaker()
    {
        for (snd_seq_t* seq : seq_)
            snd_seq_close(seq);
    }

    void createAll()
    {
        for (snd_seq_t* seq : seq_)
            for (int port = 0; port < PortsPerClient; ++port)
                snd_seq_create_simple_port(seq, ("Port " + std::to_string(port)).c_str(),
                                           SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE | SND_SEQ_PORT_CAP_READ
                                               | SND_SEQ_PORT_CAP_SUBS_READ,
                                           SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    }

    void removeAll()
    {
        for (snd_seq_t* seq : seq_)
            for (int port = 0; port < PortsPerClient; ++port)
                snd_seq_delete_simple_port(seq, port);
    }

private:
    std::array<snd_seq_t*, Clients> seq_{};
};

// From the burst's end until Out showed `outputs` ports; -1 when it never did.
double listedAfterMs(const BurstCost& cost, int outputs)
{
    for (const BurstCost::Update& update : cost.updates)
        if (update.outputs == outputs)
            return std::max(0.0, update.atMs - cost.burstMs);
    return -1;
}

void printFollowing(const std::string& what, const BurstCost& cost, int outputs)
{
    printBurst(what, cost);
    const double listed = listedAfterMs(cost, outputs);
    figure(what + ": Out follows, after the burst", listed, "ms", "<= 500 ms", listed >= 0 && listed <= 500);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const std::unique_ptr<MidiService> service = openAlsaMidiService("Vantrel");
    if (!service->available()) {
        std::printf("ALSA ports: not measured: no ALSA sequencer here\n");
        return 0;
    }
    QTemporaryDir dir;
    const QString conf = dir.filePath("Vantrel.conf");
    TVantrelFm form(*service, [conf] { return std::make_unique<QSettings>(conf, QSettings::IniFormat); });
    form.setErrorPresenter([](const QString& text) { std::printf("  error: %s\n", qPrintable(text)); });
    form.show();

    PortMaker maker;
    runFor(500); // the update that the new clients announced
    const int before = form.midiOutput().NumDevs();
    const int ports = Clients * PortsPerClient;

    printFollowing("ALSA, 500 new ports", measureBurst(form, [&] { maker.createAll(); }, 1500),
                   before + ports);

    // What one update costs with those ports there, and how much of it is the sequencer's
    // listing of them.
    std::vector<double> updateMs, listingMs;
    for (int round = 0; round < 10; ++round) {
        QElapsedTimer clock;
        clock.start();
        form.followPorts();
        updateMs.push_back(clock.nsecsElapsed() / 1e6);
        clock.restart();
        service->outputPorts();
        service->inputPorts();
        listingMs.push_back(clock.nsecsElapsed() / 1e6);
    }
    note("ALSA, 500 more ports: one update of both lists, median", quantile(updateMs, 0.5), "ms");
    note("ALSA, 500 more ports: the sequencer listing both, median", quantile(listingMs, 0.5), "ms");

    printFollowing("ALSA, 500 ports gone", measureBurst(form, [&] { maker.removeAll(); }, 1500), before);
    return 0;
}
