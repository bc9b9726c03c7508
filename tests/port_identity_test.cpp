// SPDX-License-Identifier: GPL-3.0-or-later
// What a port is remembered by: the names the services give, with what changes from run to run
// taken out, and ports of one identity told apart by their order.

#include "PortIdentity.h"

#include <QTest>

class PortIdentityTest : public QObject {
    Q_OBJECT
private slots:
    void identityOfOneName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identity");
        QTest::newRow("ALSA, FluidSynth with its process id")
            << "FLUID Synth (119):Synth input port (119:0) 128:0" << "FLUID Synth:Synth input port";
        QTest::newRow("ALSA, FluidSynth run again") << "FLUID Synth (4021):Synth input port (4021:0) 130:0"
                                                     << "FLUID Synth:Synth input port";
        QTest::newRow("ALSA, no process id") << "Midi Through:Midi Through Port-0 14:0" << "Midi Through:Midi Through Port-0";
        QTest::newRow("ALSA, a hardware port") << "Virtual Raw MIDI 0-1:VirMIDI 0-1 17:0" << "Virtual Raw MIDI 0-1:VirMIDI 0-1";
        QTest::newRow("JACK") << "fluidsynth:midi_00" << "fluidsynth:midi_00";
        QTest::newRow("JACK, a second instance") << "fluidsynth-01:midi_00" << "fluidsynth-01:midi_00";
        QTest::newRow("JACK, a bridged ALSA port")
            << "a2j:FLUID Synth (119) [128] (playback): Synth input port (119:0)" << "a2j:FLUID Synth (playback): Synth input port";
        QTest::newRow("words in parentheses stay") << "Synth (left):in 20:0" << "Synth (left):in";
        QTest::newRow("numbers inside a name stay") << "Synth 20:0 in" << "Synth 20:0 in";
    }
    void identityOfOneName()
    {
        QFETCH(QString, name);
        QFETCH(QString, identity);
        QCOMPARE(QString::fromStdString(portIdentity(name.toStdString())), identity);
    }

    void equalIdentitiesAreToldApartByOrder()
    {
        const std::vector<std::string> ports{"FLUID Synth (119):Synth input port (119:0) 128:0", "Midi Through:Port-0 14:0",
                                             "FLUID Synth (120):Synth input port (120:0) 129:0", "Twin:in", "Twin:in"};
        const std::vector<std::string> expected{"FLUID Synth:Synth input port", "Midi Through:Port-0",
                                                "FLUID Synth:Synth input port #2", "Twin:in", "Twin:in #2"};
        QCOMPARE(portIdentities(ports), expected);
    }
};

QTEST_APPLESS_MAIN(PortIdentityTest)
#include "port_identity_test.moc"
