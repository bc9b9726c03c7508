// The remembered port choices: fallbacks on reading, ports found again by name, silence on
// failing writes.

#include "Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(settings::ListKeys)

class SettingsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QString path(const char* name) const { return dir_.filePath(name); }
    static settings::Opener at(const QString& path)
    {
        return [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    }
    // A store holding exactly `lines`, in a file of the running test row's own (QSettings keeps
    // what it read of a file for as long as its time stamp and size stay the same).
    QString storeWith(const QByteArray& lines) const
    {
        const QString file = dir_.filePath(QString("%1-%2.conf").arg(QTest::currentTestFunction(), QTest::currentDataTag()));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(file));
        f.write("[General]\n" + lines);
        return file;
    }

private slots:
    void firstRunReadsZeroAndCreatesNothing()
    {
        const QString file = path("first.conf");
        {
            const auto store = at(file)();
            QCOMPARE(settings::readIndex(*store, settings::InputDevice), 0);
            QCOMPARE(settings::readIndex(*store, settings::OutputDevice), 0);
            QCOMPARE(settings::chosenIndex(*store, settings::InputList, {"None", "Keys"}), 0);
            QCOMPARE(settings::chosenIndex(*store, settings::OutputList, {"Synth A", "Synth B"}), 0);
        }
        QVERIFY(!QFile::exists(file));
    }

    // What a closing window writes, byte for byte, and what the next start selects from it.
    void roundTrip_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("output");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("None, first port")
            << 0 << 0
            << QByteArray("Input-Device=0\nInput-Device-Identity=\nInput-Device-Name=\nOutput-Device=0\n"
                          "Output-Device-Identity=FLUID Synth:Synth input port\n"
                          "Output-Device-Name=FLUID Synth (6):Synth input port (6:0) 128:0\n");
        QTest::newRow("ports")
            << 2 << 1
            << QByteArray("Input-Device=2\nInput-Device-Identity=Sequencer 20:0\nInput-Device-Name=Sequencer 20:0 20:0\n"
                          "Output-Device=1\nOutput-Device-Identity=FLUID Synth:Synth input port #2\n"
                          "Output-Device-Name=FLUID Synth (7):Synth input port (7:0) 129:0\n");
        QTest::newRow("nothing selected")
            << -1 << -1
            << QByteArray("Input-Device=-1\nInput-Device-Identity=\nInput-Device-Name=\nOutput-Device=-1\n"
                          "Output-Device-Identity=\nOutput-Device-Name=\n");
    }
    void roundTrip()
    {
        QFETCH(int, input);
        QFETCH(int, output);
        QFETCH(QByteArray, written);
        const QStringList inputs{"None", "Keys", "Sequencer 20:0 20:0"};
        const QStringList outputs{"FLUID Synth (6):Synth input port (6:0) 128:0",
                                  "FLUID Synth (7):Synth input port (7:0) 129:0"};
        const QString file = path("round.conf");
        QFile::remove(file);
        QVERIFY(settings::writeChoices(at(file), settings::choiceOf(settings::InputList, inputs, input),
                                       settings::choiceOf(settings::OutputList, outputs, output)));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), "[General]\n" + written);

        const auto store = at(file)();
        QCOMPARE(settings::chosenIndex(*store, settings::InputList, inputs), input);
        QCOMPARE(settings::chosenIndex(*store, settings::OutputList, outputs), output);
    }

    // A port chosen by name, or by what it is, is found again wherever it stands now; one that
    // is gone opens nothing rather than whatever port took its place.
    void portsAreFoundByName_data()
    {
        QTest::addColumn<settings::ListKeys>("list");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("expected");
        const settings::ListKeys out = settings::OutputList;
        const settings::ListKeys in = settings::InputList;
        const QStringList outputs{"fluidsynth:midi_00", "uxsink:in", "Synth B"};
        const QStringList inputs{"None", "Keys", "uxsink:out", "Sequencer"};

        QTest::newRow("out: name found") << out << QByteArray("Output-Device=1\nOutput-Device-Name=uxsink:in") << outputs << 1;
        QTest::newRow("out: name and index disagree")
            << out << QByteArray("Output-Device=0\nOutput-Device-Name=uxsink:in") << outputs << 1;
        QTest::newRow("out: name gone")
            << out << QByteArray("Output-Device=1\nOutput-Device-Name=Synth Gone") << outputs << -1;
        QTest::newRow("out: no name stored") << out << QByteArray("Output-Device=2") << outputs << 2;
        QTest::newRow("out: no name, index beyond the list") << out << QByteArray("Output-Device=3") << outputs << 3;
        QTest::newRow("out: empty name, nothing selected")
            << out << QByteArray("Output-Device=-1\nOutput-Device-Name=") << outputs << -1;
        QTest::newRow("out: empty name beside a port's index")
            << out << QByteArray("Output-Device=1\nOutput-Device-Name=") << outputs << -1;
        QTest::newRow("out: name that is not text")
            << out << QByteArray("Output-Device=2\nOutput-Device-Name=uxsink:in, Synth B") << outputs << 2;
        QTest::newRow("out: same name twice, the stored one")
            << out << QByteArray("Output-Device=2\nOutput-Device-Name=Twin") << QStringList{"Twin", "A", "Twin"} << 2;
        QTest::newRow("out: same name twice, index elsewhere")
            << out << QByteArray("Output-Device=1\nOutput-Device-Name=Twin") << QStringList{"Twin", "A", "Twin"} << 0;

        // FluidSynth run again: another process id and client number, the same identity.
        const QStringList fluid{"Midi Through:Port-0 14:0", "FLUID Synth (501):Synth input port (501:0) 130:0",
                                "FLUID Synth (502):Synth input port (502:0) 131:0"};
        QTest::newRow("out: an earlier store's name, through its identity")
            << out << QByteArray("Output-Device=0\nOutput-Device-Name=FLUID Synth (119):Synth input port (119:0) 128:0")
            << fluid << 1;
        QTest::newRow("out: the second of one identity")
            << out
            << QByteArray("Output-Device=1\nOutput-Device-Name=FLUID Synth (120):Synth input port (120:0) 129:0\n"
                          "Output-Device-Identity=FLUID Synth:Synth input port #2")
            << fluid << 2;
        QTest::newRow("out: identity gone")
            << out << QByteArray("Output-Device=1\nOutput-Device-Name=Aeolus:in 140:0\nOutput-Device-Identity=Aeolus:in")
            << fluid << -1;

        QTest::newRow("in: name found") << in << QByteArray("Input-Device=2\nInput-Device-Name=uxsink:out") << inputs << 2;
        QTest::newRow("in: name and index disagree")
            << in << QByteArray("Input-Device=1\nInput-Device-Name=Sequencer") << inputs << 3;
        QTest::newRow("in: name gone") << in << QByteArray("Input-Device=2\nInput-Device-Name=Pads") << inputs << 0;
        QTest::newRow("in: no name stored") << in << QByteArray("Input-Device=3") << inputs << 3;
        QTest::newRow("in: empty name, None") << in << QByteArray("Input-Device=0\nInput-Device-Name=") << inputs << 0;
        QTest::newRow("in: empty name, nothing selected")
            << in << QByteArray("Input-Device=-1\nInput-Device-Name=") << inputs << -1;
        QTest::newRow("in: a port named None is a port")
            << in << QByteArray("Input-Device=0\nInput-Device-Name=None") << QStringList{"None", "Keys", "None"} << 2;
    }
    void portsAreFoundByName()
    {
        QFETCH(settings::ListKeys, list);
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, items);
        QFETCH(int, expected);
        const auto store = at(storeWith(stored + "\n"))();
        QCOMPARE(settings::chosenIndex(*store, list, items), expected);
    }

    void storedValuesThatAreNotWholeNumbersReadAsZero_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << QByteArray("Output-Device=2") << 2;
        QTest::newRow("negative") << QByteArray("Output-Device=-1") << -1;
        QTest::newRow("text") << QByteArray("Output-Device=Synth A") << 0;
        QTest::newRow("fraction") << QByteArray("Output-Device=1.5") << 0;
        QTest::newRow("empty") << QByteArray("Output-Device=") << 0;
        QTest::newRow("list") << QByteArray("Output-Device=1, 2") << 0;
        QTest::newRow("beyond 32 bits") << QByteArray("Output-Device=4294967296") << 0;
        QTest::newRow("garbage file") << QByteArray("\x01\xff[[[=\n=\n\x7f") << 0;
    }
    void storedValuesThatAreNotWholeNumbersReadAsZero()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, expected);
        const auto store = at(storeWith(line + "\n"))();
        QCOMPARE(settings::readIndex(*store, settings::OutputDevice), expected);
        QCOMPARE(settings::readIndex(*store, settings::InputDevice), 0);
    }

    void unwritableStoreIsSkippedSilently()
    {
        const settings::Choice input{2, "Sequencer", "Sequencer"};
        const settings::Choice output{1, "Synth B", "Synth B"};

        // A file where the folder should be: no store can be created there, even by root.
        QFile blocker(path("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!settings::writeChoices(at(path("blocker/Vantrel.conf")), input, output));
        QCOMPARE(QFileInfo(path("blocker")).size(), 0);

        // A folder where the file should be: it stays an empty folder.
        QVERIFY(QDir(dir_.path()).mkpath("folder.conf"));
        QVERIFY(!settings::writeChoices(at(path("folder.conf")), input, output));
        QVERIFY(QFileInfo(path("folder.conf")).isDir());
        QVERIFY(QDir(path("folder.conf")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

        // A store that cannot even be opened.
        QVERIFY(!settings::writeChoices([]() -> std::unique_ptr<QSettings> { throw std::runtime_error("no home"); },
                                        input, output));

        // The same choices reach a writable store.
        QVERIFY(settings::writeChoices(at(path("writable.conf")), input, output));
        const auto store = at(path("writable.conf"))();
        QCOMPARE(settings::readIndex(*store, settings::InputDevice), 2);
        QCOMPARE(settings::readIndex(*store, settings::OutputDevice), 1);
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "settings_test.moc"
