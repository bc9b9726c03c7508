// SPDX-License-Identifier: GPL-3.0-or-later
// The sound model without a window, on the in-memory MIDI service: what each trigger gives back
// and when, the order of what is sent after a send that failed or a receiver that gave up, the
// history, the comparison, the test note's Note Off, and when the kept sound is saved.

#include "MemoryMidi.h"
#include "MidiErrors.h"
#include "MidiIn.h"
#include "SoundMessages.h"
#include "SoundModel.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A model on Synth A with the sound every test shapes, and In open on Sequencer.
struct Fixture {
    MemoryMidiService service{{"Synth A", "Synth B"}, {"Sequencer"}};
    QTemporaryDir dir;
    int storeOpenings = 0;
    SoundModel model{service, [this] {
                         ++storeOpenings;
                         return std::make_unique<QSettings>(dir.filePath("Vantrel.conf"), QSettings::IniFormat);
                     }};
    TMidiInput input{service};

    Fixture()
    {
        model.openOutput(0);
        QObject::connect(&input, &TMidiInput::OnMidiInput, &model, [this] { model.hear(input, 1); });
        input.setDeviceID(0);
        input.Open();
        input.Start();
        model.set(3, 26, 0);
        model.set(1, 21, 100);
        service.clearSent();
    }
    // Runs a step of the history's table: "set C:P=V", "drag C:P=V,V,..." (a slider held down,
    // then let go), "forget C:P", "forget C", "forget all", "open" (a sound of channel 3's reverb
    // alone), "undo", "redo".
    void run(const QString& step)
    {
        const QString verb = step.section(' ', 0, 0);
        const QString what = step.section(' ', 1);
        const int channel = what.section(':', 0, 0).toInt();
        const int parameter = what.section(':', 1).section('=', 0, 0).toInt();
        if (verb == "set") {
            model.set(channel, parameter, what.section('=', 1).toInt());
        } else if (verb == "drag") {
            for (const QString& value : what.section('=', 1).split(','))
                model.set(channel, parameter, value.toInt(), true);
            model.settle();
        } else if (step == "forget all") {
            model.forgetAll();
        } else if (verb == "forget") {
            what.contains(':') ? model.forget(channel, parameter) : model.forget(channel);
        } else if (verb == "open") {
            sound::KeptSound sound;
            sound.keep(3, 26, 0);
            model.replace(sound);
        } else {
            verb == "undo" ? model.undo() : model.redo();
        }
    }
    QString soundText() const
    {
        QStringList values;
        for (const sound::KeptValue& value : model.sound().values())
            values << QString("%1:%2=%3").arg(value.channel).arg(value.parameter).arg(value.value);
        return values.join(' ');
    }
    QVariant saved(const char* key) { return QSettings(dir.filePath("Vantrel.conf"), QSettings::IniFormat).value(key); }
};

} // namespace

class SoundModelTest : public QObject {
    Q_OBJECT
private slots:
    // Each trigger with the giving back on or off: the messages right after it, and what follows
    // once the receivers have had time to finish their reset.
    void whatEachTriggerGivesBack_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("giveBack");
        QTest::addColumn<Messages>("atOnce");
        QTest::addColumn<Messages>("later");
        const Messages whole = Channel1 + Channel3;
        QTest::newRow("Init NRPN on channel 2")
            << "init 2" << true << Messages{Init1} + Filter1 + Messages{Init2} + Channel3 << Messages{};
        QTest::newRow("Init NRPN, giving back off") << "init 2" << false << Messages{Init2} << Messages{};
        QTest::newRow("MIDI Start") << "in FA" << true << Messages{Init1} << whole;
        QTest::newRow("MIDI Start, giving back off") << "in FA" << false << Messages{Init1} << Messages{};
        QTest::newRow("a burst of resets") << "in FF|F0 7E 7F 09 01 F7|FF" << true << Messages{} << whole;
        QTest::newRow("a reset, giving back off") << "in FF" << false << Messages{} << Messages{};
        QTest::newRow("controller 121 on channel 3") << "in B2 79 00" << true << Messages{} << Channel3;
        QTest::newRow("the same Out opened again") << "open 0" << true << whole << Messages{};
        QTest::newRow("another Out") << "open 1" << true << whole << Messages{};
        QTest::newRow("another Out, giving back off") << "open 1" << false << Messages{} << Messages{};
        QTest::newRow("a sound put in its place, giving back off") << "replace" << false << Channel3 << Messages{};
    }
    void whatEachTriggerGivesBack()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, giveBack);
        QFETCH(Messages, atOnce);
        QFETCH(Messages, later);
        Fixture f;
        f.model.setGiveSoundBack(giveBack);

        const QString what = trigger.section(' ', 1);
        if (trigger.startsWith("init")) {
            f.model.initNrpn(what.toInt());
        } else if (trigger.startsWith("open")) {
            f.model.closeOutput();
            f.model.openOutput(what.toInt());
            f.model.giveBackOnOpening();
        } else if (trigger == "replace") {
            sound::KeptSound sound;
            sound.keep(3, 26, 0);
            f.model.replace(sound);
        } else {
            for (const QString& message : what.split('|')) {
                Bytes bytes;
                for (const QString& byte : message.split(' '))
                    bytes.push_back(std::uint8_t(byte.toUInt(nullptr, 16)));
                QVERIFY(f.service.inject("Sequencer", bytes));
            }
        }
        if (!trigger.startsWith("in")) // heard on the event loop, as a Start's give-back is
            QCOMPARE(f.service.sentBytes(), atOnce);
        QTRY_COMPARE(f.service.sentBytes(), atOnce + later);
        QTest::qWait(300); // nothing more follows
        QCOMPARE(f.service.sentBytes(), atOnce + later);
    }

    // What waited when a send failed, or when the receiver gave up, is dropped and counted, never
    // sent late; the next value goes out alone and whole.
    void afterAFailureTheNextValueGoesOutAlone_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("a send fails in the middle of the sound") << "send";
        QTest::newRow("a receiver that takes nothing for two seconds") << "full";
    }
    void afterAFailureTheNextValueGoesOutAlone()
    {
        QFETCH(QString, failure);
        Fixture f;
        QSignalSpy failed(&f.model, &SoundModel::failed);
        if (failure == "send") {
            f.service.failSending("the synth went away", 3);
            QVERIFY_THROWS_EXCEPTION(MidiError, f.model.initNrpn(1));
            f.service.stopFailing();
        } else {
            f.service.limitRoom(3);
            f.model.initNrpn(1);
            QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 5000);
            QCOMPARE(failed.front().front().toString(),
                     QString::fromStdString(midi_errors::receiverNotReading("Synth A", 5, 2)));
            f.service.limitRoom(std::nullopt);
        }
        QCOMPARE(f.service.sentBytes(), Messages(Channel1.begin(), Channel1.begin() + 3));
        f.service.clearSent();
        f.model.set(1, 22, 10);
        const Messages resonance{{0xB0, 0x62, 0x16}, {0xB0, 0x06, 0x40}, {0xB0, 0x26, 0x0A}};
        QCOMPARE(f.service.sentBytes(), resonance);
        QTest::qWait(50);
        QCOMPARE(f.service.sentBytes(), resonance);
    }

    // Each change of the kept sound is a step, a slider's gesture one step; undoing or redoing one
    // sends the values it brings back, and only those.
    void theHistory_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("sound");
        QTest::addColumn<Messages>("sentByTheLast");
        const auto filter = [](int value) { return group(1, 21, value); };
        QTest::newRow("a drag is one step") << QStringList{"drag 1:21=101,102,103", "undo"} << "1:21=100 3:26=0"
                                            << filter(100);
        QTest::newRow("two drags are two steps")
            << QStringList{"drag 1:21=101,102", "drag 1:21=110,111", "undo"} << "1:21=102 3:26=0" << filter(102);
        QTest::newRow("each key a step") << QStringList{"set 1:21=101", "set 1:21=102", "undo"} << "1:21=101 3:26=0"
                                         << filter(101);
        QTest::newRow("a drag back to where it began is no step")
            << QStringList{"drag 1:21=101,100", "undo"} << "3:26=0" << Messages{};
        QTest::newRow("a first value undone: nothing sent") << QStringList{"set 1:22=10", "undo"} << "1:21=100 3:26=0"
                                                            << Messages{};
        QTest::newRow("redone") << QStringList{"set 1:21=5", "undo", "redo"} << "1:21=5 3:26=0" << filter(5);
        QTest::newRow("a forgotten value brought back") << QStringList{"forget 3:26", "undo"} << "1:21=100 3:26=0"
                                                        << Reverb3;
        QTest::newRow("a forgotten channel brought back") << QStringList{"forget 1", "undo"} << "1:21=100 3:26=0"
                                                          << Filter1;
        QTest::newRow("every channel brought back, in order")
            << QStringList{"forget all", "undo"} << "1:21=100 3:26=0" << Filter1 + Reverb3;
        QTest::newRow("an opened sound undone") << QStringList{"open", "undo"} << "1:21=100 3:26=0" << Filter1;
        QTest::newRow("nothing to forget is no step") << QStringList{"forget 2", "undo"} << "3:26=0" << Messages{};
    }
    void theHistory()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, sound);
        QFETCH(Messages, sentByTheLast);
        Fixture f;
        for (const QString& step : steps) {
            f.service.clearSent();
            f.run(step);
        }
        QCOMPARE(f.soundText(), sound);
        QCOMPARE(f.service.sentBytes(), sentByTheLast);
    }

    // Compare: B, the sound as it was last saved, heard in the place of A and back, each time
    // only what differs sent and no step of the history; a change made while B is heard goes on
    // from B, and A is then a step back.
    void compareWithTheSoundAsSaved()
    {
        Fixture f;
        f.model.saveSoundFile(f.dir.filePath("saved.sound"));
        f.model.set(1, 21, 110);
        f.model.forget(3, 26);
        const int steps = f.model.history().count();
        f.service.clearSent();

        f.model.compare(true);
        QVERIFY(f.model.hearsReference());
        QCOMPARE(f.soundText(), QString("1:21=100 3:26=0"));
        QCOMPARE(f.service.sentBytes(), Filter1 + Reverb3);
        f.service.clearSent();
        f.model.compare(false);
        QCOMPARE(f.soundText(), QString("1:21=110"));
        QCOMPARE(f.service.sentBytes(), group(1, 21, 110)); // what A does not have is not sent
        QCOMPARE(f.model.history().count(), steps);

        f.model.compare(true);
        f.model.set(1, 22, 5);
        QVERIFY(!f.model.hearsReference());
        QCOMPARE(f.soundText(), QString("1:21=100 1:22=5 3:26=0"));
        f.model.undo();
        QCOMPARE(f.soundText(), QString("1:21=100 3:26=0"));
        f.model.undo();
        QCOMPARE(f.soundText(), QString("1:21=110"));
    }

    // Every test note played is ended once, at the port that had its Note On, whatever comes
    // meanwhile; nothing else stops sound.
    void everyNotePlayedIsEnded_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("offAt"); // where its Note Off arrives
        QTest::newRow("its length is over") << "wait" << "Synth A";
        QTest::newRow("a new note") << "play" << "Synth A";
        QTest::newRow("held, then ended") << "hold" << "Synth A";
        QTest::newRow("Out leaves its port") << "out" << "Synth A";
        QTest::newRow("its port goes away and comes back") << "gone" << "Synth A";
        QTest::newRow("the sound given back") << "init" << "Synth A";
        QTest::newRow("the end") << "finish" << "Synth A";
    }
    void everyNotePlayedIsEnded()
    {
        QFETCH(QString, event);
        QFETCH(QString, offAt);
        Fixture f;
        f.model.testNote().length = std::chrono::milliseconds(event == "wait" ? 50 : 60000);
        f.model.playNote(2, event == "hold");
        QVERIFY(f.model.noteSounding());
        TMidiOutput& output = f.model.output();
        if (event == "play") {
            f.model.playNote(2);
        } else if (event == "hold") {
            QTest::qWait(100);
            f.model.endNote();
        } else if (event == "out") {
            f.model.closeOutput();
            f.model.openOutput(1);
            f.model.giveBackOnOpening();
        } else if (event == "gone") {
            f.service.setOutputs({"Synth B"});
            QTRY_VERIFY(output.isAbsent(output.Recount(0)));
            f.service.setOutputs({"Synth A", "Synth B"});
            QTRY_VERIFY(output.Recount(0) == 0 && output.isOpen());
            f.model.giveBackOnOpening();
        } else if (event == "init") {
            f.model.initNrpn(1);
        } else if (event == "finish") {
            f.model.finish();
        }
        QTRY_COMPARE(f.model.noteSounding(), event == "play"); // the new note goes on
        std::vector<std::string> offs;
        std::size_t noteOff = 0, lastOn = 0;
        const auto sent = f.service.sent();
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const std::uint8_t kind = sent[i].bytes[0] & 0xF0;
            if (kind == 0x90 || kind == 0x80)
                QCOMPARE(sent[i].bytes[0] & 0x0F, 1); // channel 2 alone
            if (kind == 0x80) {
                offs.push_back(sent[i].port);
                noteOff = i;
            }
            if (kind == 0x90)
                lastOn = i;
        }
        QCOMPARE(offs, std::vector<std::string>{offAt.toStdString()});
        QVERIFY(noteOff > lastOn || event == "play"); // a new note ends the one sounding first
        QVERIFY(noteOff < lastOn || event != "play");
    }

    // A change is saved a second later, however many follow within it; finish() saves what still
    // waits at once; what the model was given from the store is not saved again.
    void theSaveSchedule()
    {
        Fixture f;
        QSignalSpy changed(&f.model, &SoundModel::soundChanged);
        QTRY_COMPARE_WITH_TIMEOUT(f.saved("Kept-Sound/1-21").toString(), QString("100"), 3000);
        const int afterFirstSave = f.storeOpenings;
        for (int value = 0; value < 5; ++value)
            f.model.set(1, 21, value);
        f.model.set(1, 21, 4); // the same value: nothing changes
        QCOMPARE(changed.size(), 5);
        QCOMPARE(f.storeOpenings, afterFirstSave);
        QTRY_COMPARE_WITH_TIMEOUT(f.saved("Kept-Sound/1-21").toString(), QString("4"), 3000);
        QCOMPARE(f.storeOpenings, afterFirstSave + 1);

        f.model.forget(3);
        f.model.finish();
        QVERIFY(!f.saved("Kept-Sound/3-26").isValid());
        QVERIFY(!f.model.output().isOpen());
        const int afterFinish = f.storeOpenings;
        QTest::qWait(1200);
        QCOMPARE(f.storeOpenings, afterFinish);

        SoundModel restored(f.service, [&] {
            ++f.storeOpenings;
            return std::make_unique<QSettings>(f.dir.filePath("Vantrel.conf"), QSettings::IniFormat);
        });
        QSettings store(f.dir.filePath("Vantrel.conf"), QSettings::IniFormat);
        restored.restore(store);
        QCOMPARE(restored.sound().value(1, 21), std::optional<int>(4));
        QTest::qWait(1200);
        QCOMPARE(f.storeOpenings, afterFinish);
    }
};

QTEST_GUILESS_MAIN(SoundModelTest)
#include "sound_model_test.moc"
