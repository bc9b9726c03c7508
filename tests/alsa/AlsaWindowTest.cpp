// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on the ALSA sequencer, as the program starts it.

#include "../FullSound.h"
#include "../UserActions.h"
#include "AlsaTestSupport.h"

#include "MidiErrors.h"
#include "MidiIn.h"
#include "MidiOut.h"
#include "Settings.h"
#include "main.h"

#include <QComboBox>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(Bytes)

namespace {

// The window on the ALSA service as the program opens it, with a settings file of its own and
// the error box replaced by a record of what it would show. What the settings file should hold
// at the start goes into `store` before show(); the window counts the ports when it shows.
struct AlsaWindow {
    const std::unique_ptr<MidiService> service = openSystemMidiService("Vantrel", "alsa");
    QTemporaryDir dir;
    const settings::Opener store = [path = dir.filePath("Vantrel.conf")] {
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    };
    QStringList errors;
    std::unique_ptr<TVantrelFm> form;

    void show()
    {
        form = std::make_unique<TVantrelFm>(*service, store);
        form->setErrorPresenter([this](const QString& text) { errors << text; });
        form->show();
    }
    QComboBox* outputs() const { return form->findChild<QComboBox*>("comboMidiOutput"); }
    QComboBox* inputs() const { return form->findChild<QComboBox*>("comboMidiInput"); }
    QSlider* slider() const { return form->findChild<QSlider*>("trckValue1"); }
};

} // namespace

class AlsaWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The show sequence opens the saved ports; a slider step and a MIDI Start reach the synth.
    void savedPortsOpenAndMessagesReachTheSynth()
    {
        AlsaWindow window;
        QCOMPARE(window.service->name(), "ALSA");
        window.store()->setValue(settings::OutputDevice, indexOf(window.service->outputPorts(), virMidi(0)));
        window.store()->setValue(settings::InputDevice, indexOf(window.service->inputPorts(), virMidi(1)) + 1); // after "None"

        RawDevice synth(0, O_RDONLY);
        RawDevice sequencer(1, O_WRONLY);
        QVERIFY(synth.isOpen() && sequencer.isOpen());

        window.show();
        QVERIFY2(window.errors.isEmpty(), qPrintable(window.errors.join('\n')));
        QVERIFY(window.form->midiOutput().isOpen());
        QCOMPARE(window.form->midiOutput().ProductName(), virMidi(0));
        QVERIFY(window.form->midiInput().isOpen());
        QCOMPARE(window.form->midiInput().ProductName(), virMidi(1));

        // The top of the slider is its minimum position: the filter at 127.
        QSlider* slider = window.slider();
        slider->setValue(slider->minimum() + 1);
        slider->setValue(slider->minimum());
        const std::vector<Bytes> sent = synth.readChannelMessages(6);
        const std::vector<Bytes> lastStep(sent.size() >= 3 ? sent.end() - 3 : sent.begin(), sent.end());
        QCOMPARE(lastStep, (std::vector<Bytes>{{0xB0, 0x62, 0x15}, {0xB0, 0x06, 0x40}, {0xB0, 0x26, 0x7F}}));

        window.form->findChild<QSpinBox*>("spinChannel1")->setValue(3);
        QVERIFY(sequencer.writeInPieces(longSysex(6000))); // ignored, and no obstacle to what follows
        QVERIFY(sequencer.write({0xFA}));
        QCOMPARE(synth.readChannelMessages(1), (std::vector<Bytes>{{0xB2, 0x63, 0x7F}}));
        QVERIFY(window.errors.isEmpty());
    }

    // A port that another program creates after the window shows is listed in Out without a
    // choice of the user's, and goes again when the program removes it; the chosen port stays.
    void portsCreatedAndRemovedLaterAreFollowed()
    {
        AlsaWindow window;
        window.store()->setValue(settings::OutputDevice, indexOf(window.service->outputPorts(), virMidi(0)));
        window.show();
        QComboBox* outputs = window.outputs();
        QCOMPARE(outputs->currentText(), QString::fromStdString(virMidi(0)));

        snd_seq_t* later = nullptr;
        QCOMPARE(snd_seq_open(&later, "default", SND_SEQ_OPEN_DUPLEX, 0), 0);
        const auto closeLater = qScopeGuard([later] { snd_seq_close(later); });
        snd_seq_set_client_name(later, "Later synth");
        const int port = snd_seq_create_simple_port(later, "Synth input", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
        QVERIFY(port >= 0);
        const QString listed = QString("Later synth:Synth input %1:%2").arg(snd_seq_client_id(later)).arg(port);
        QTRY_VERIFY(outputs->findText(listed) >= 0);
        QCOMPARE(outputs->currentText(), QString::fromStdString(virMidi(0)));

        QCOMPARE(snd_seq_delete_simple_port(later, port), 0);
        QTRY_VERIFY(outputs->findText(listed) < 0);
        QCOMPARE(outputs->currentText(), QString::fromStdString(virMidi(0)));
        QVERIFY(window.form->midiOutput().isOpen());
        QVERIFY(window.errors.isEmpty());
    }

    // A patchbay removes the subscription that choosing Out made: the window makes it again
    // by itself, while the synth is still there, and the next Init reaches it with no error.
    void anOutputSubscriptionThatAPatchbayRemovesIsMadeAgain()
    {
        AlsaWindow window;
        SequencerClient synth("Synth", SequencerClient::Writable);
        Patchbay patchbay;
        const std::string midiOut = ownPort(*window.service, "MIDI out", 0);
        window.store()->setValue(settings::OutputDevice, indexOf(window.service->outputPorts(), synth.portName()));
        window.show();
        QVERIFY(patchbay.connected(midiOut, synth.portName()));

        QCOMPARE(patchbay.disconnect(midiOut, synth.portName()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(patchbay.connected(midiOut, synth.portName()), 30000);
        window.form->InitNRPN();
        QTRY_COMPARE_WITH_TIMEOUT(synth.messages(), std::vector<Bytes>{(Bytes{0xB0, 0x63, 0x7F})}, 30000);
        QVERIFY2(window.errors.isEmpty(), qPrintable(window.errors.join('\n')));
    }

    void portThatAPatchbayConnectedToMidiInIsWatched_data()
    {
        QTest::addColumn<bool>("removedByThePatchbay");
        QTest::newRow("the patchbay's connection, as it stands") << false;
        QTest::newRow("removed by the patchbay, so made again by the program") << true;
    }

    // The patchbay connected the sequencer to "MIDI in" before the user chose it as In: every
    // Start gives one Init NRPN, even after the patchbay removed that connection; closing the
    // input leaves the patchbay's connection, and removes the one the program made.
    void portThatAPatchbayConnectedToMidiInIsWatched()
    {
        QFETCH(bool, removedByThePatchbay);
        AlsaWindow window;
        SequencerClient sequencer("Sequencer", SequencerClient::Readable);
        SequencerClient synth("Synth", SequencerClient::Writable);
        Patchbay patchbay;
        const std::string midiIn = ownPort(*window.service, "MIDI in", 1);
        QCOMPARE(patchbay.connect(sequencer.portName(), midiIn), 0);

        window.store()->setValue(settings::OutputDevice, indexOf(window.service->outputPorts(), synth.portName()));
        window.show();
        QComboBox* inputs = window.inputs();
        QVERIFY(pick(inputs, sequencer.portName()));
        QVERIFY(window.form->midiInput().isOpen());
        if (removedByThePatchbay) {
            QCOMPARE(patchbay.disconnect(sequencer.portName(), midiIn), 0);
            QTRY_VERIFY_WITH_TIMEOUT(patchbay.connected(sequencer.portName(), midiIn), 30000);
        }

        constexpr int Starts = 50;
        for (int i = 0; i < Starts; ++i)
            QVERIFY(sequencer.send({0xFA}) > 0);
        const std::vector<Bytes> inits(Starts, Bytes{0xB0, 0x63, 0x7F});
        QTRY_COMPARE_WITH_TIMEOUT(synth.messages(), inits, 30000);

        QVERIFY(pick(inputs, 0)); // None
        QCOMPARE(patchbay.connected(sequencer.portName(), midiIn), !removedByThePatchbay);
        QVERIFY2(window.errors.isEmpty(), qPrintable(window.errors.join('\n')));
    }

    // A whole sound (16 channels of 27 values, some 1,300 messages) kept from the last run,
    // given back to a synth whose input pool holds the kernel's default 200 events and that reads
    // only now and then: all of it arrives, in order, and the window stays free meanwhile.
    void theWholeSoundReachesASlowSynthWhole()
    {
        AlsaWindow window;
        SequencerClient synth("Slow synth", SequencerClient::Writable);
        QVERIFY(synth.isOpen());
        const sound::KeptSound sound = fullSound();
        QVERIFY(settings::writeSound(window.store, sound, true));
        window.store()->setValue(settings::OutputDeviceName, QString::fromStdString(synth.portName()));
        std::vector<Bytes> whole;
        for (const ShortMessage& m : sound::givingBack(sound, nrpn::AllChannels))
            whole.push_back({m.status, m.data1, m.data2});

        window.show();
        QVERIFY(window.form->midiOutput().isOpen());
        QTRY_VERIFY2_WITH_TIMEOUT(synth.messages().size() == whole.size() || !window.errors.isEmpty(),
                                  qPrintable(QString::number(synth.messages().size())), 30000);
        QVERIFY2(window.errors.isEmpty(), qPrintable(window.errors.join('\n')));
        QCOMPARE(synth.messages(), whole);
    }

    // The chosen synth quits and starts again, as another client number and another process
    // id: while it is away the lists keep it as an absent item and a step says once why it
    // fails; once it is back, the next slider step reaches it and its Start is watched again,
    // with no choice made.
    void aSynthStartedAgainIsUsedAgain()
    {
        AlsaWindow window;
        auto synth = std::make_unique<SequencerClient>("Test synth (1001)");
        QVERIFY(synth->isOpen());
        const std::string gone = synth->portName();
        const int goneClient = synth->client();
        window.show();
        QComboBox* outputs = window.outputs();
        QComboBox* inputs = window.inputs();
        QVERIFY(pick(outputs, gone));
        QVERIFY(pick(inputs, gone));
        QSlider* slider = window.slider();
        slider->setValue(slider->value() + 1);
        QTRY_COMPARE(synth->messages().size(), std::size_t(3));

        QTest::ignoreMessage(QtWarningMsg, midi_errors::inputAbsent(gone).c_str());
        synth.reset();
        const SequencerClient placeholder("Placeholder"); // takes the number it left free
        QTRY_COMPARE(outputs->currentText(), QString("Test synth:Test synth (absent)"));
        QTRY_COMPARE(inputs->currentText(), QString("Test synth:Test synth (absent)"));
        slider->setValue(slider->value() + 1);
        QCOMPARE(window.errors, QStringList{QString::fromStdString(midi_errors::outputAbsent(gone))});

        SequencerClient again("Test synth (1002)");
        QVERIFY(again.isOpen());
        QVERIFY(again.client() != goneClient);
        const QString back = QString::fromStdString(again.portName());
        QTRY_COMPARE(outputs->currentText(), back);
        QTRY_COMPARE(inputs->currentText(), back);
        // It is given the kept sound as it comes back, with the step made while it was away.
        const Bytes init{0xB0, 0x63, 0x7F};
        QTRY_COMPARE(again.messages().size(), std::size_t(4));
        QCOMPARE(again.messages().front(), init);
        slider->setValue(slider->value() + 1);
        QTRY_COMPARE(again.messages().size(), std::size_t(7));
        QCOMPARE(again.messages()[4], (Bytes{0xB0, 0x62, 0x15}));
        // Its Start sends the init at once, then the kept sound.
        QVERIFY(again.send({0xFA}) >= 0);
        QTRY_COMPARE(again.messages().size(), std::size_t(12));
        QCOMPARE(again.messages()[7], init);
        QCOMPARE(again.messages()[8], init);
        QCOMPARE(window.errors.size(), 1);
    }
};

QTEST_MAIN(AlsaWindowTest)
#include "AlsaWindowTest.moc"
