// SPDX-License-Identifier: GPL-3.0-or-later
// The remembered port choices: where they are kept, fallbacks on reading, ports found again by
// name, the reason of every failing write, and files that are no store or cannot be parsed.

#include "FifoWatch.h"
#include "FullSound.h"
#include "Settings.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <unistd.h>

// Checks the store of the chosen MIDI ports and the kept sound against real INI files in a
// temporary folder. Tests reach a store through an opener, a function that makes a new QSettings
// when called, so what one object wrote is read back through another. Choices go from a list and
// an index through choiceOf and writeChoices to the file, and come back through chosenIndex or
// remembered. Rows either get a file of their own from storeWith or remove a shared one first,
// since QSettings merges with what a file already holds.
Q_DECLARE_METATYPE(settings::ListKeys)

class SettingsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QString path(const char* name) const { return dir_.filePath(name); }
    // The path is copied into the lambda, so the opener outlives the argument it was made from.
    // Each call gives a separate QSettings, which writes its pending changes when it is destroyed,
    // and the explicit INI format keeps the user's own settings out of the tests.
    static settings::Opener at(const QString& path)
    {
        return [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    }
    // A store holding exactly `lines`, in a file of the running test row's own (QSettings keeps
    // what it read of a file for as long as its time stamp and size stay the same).
    QString storeWith(const QByteArray& lines) const
    {
        // The name is made of the running function and row, so this works just in tests with a
        // data table, and a row name used here must not contain a slash, which would point into a
        // folder that does not exist.
        const QString file = dir_.filePath(QString("%1-%2.conf").arg(QTest::currentTestFunction(), QTest::currentDataTag()));
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            qFatal("cannot write %s", qPrintable(file));
        // QSettings reads keys under [General] as keys without a group, the form in which the port
        // keys are looked up. The file is flushed and closed when f goes out of scope, before the
        // caller opens it.
        f.write("[General]\n" + lines);
        return file;
    }

private slots:
    void firstRunReadsZeroAndCreatesNothing()
    {
        const QString file = path("first.conf");
        {
            // The inner block ends the store's life before the file is looked for. A QSettings
            // writes on destruction, so a check made earlier could miss a file that reading had
            // caused.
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
        // "None" is an entry of the input list but not a port, so it is stored as index 0 with an
        // empty name and identity. The identity of a port is its name without the numbers in
        // parentheses and the address at the end.
        QTest::newRow("None, first port")
            << 0 << 0
            << QByteArray("Input-Device=0\nInput-Device-Identity=\nInput-Device-Name=\nOutput-Device=0\n"
                          "Output-Device-Identity=FLUID Synth:Synth input port\n"
                          "Output-Device-Name=FLUID Synth (6):Synth input port (6:0) 128:0\n");
        // Just the last address is cut from "Sequencer 20:0 20:0"; the first belongs to the name.
        // Both outputs have the same identity, so reading the second one back depends on its full
        // name.
        QTest::newRow("ports")
            << 2 << 1
            << QByteArray("Input-Device=2\nInput-Device-Identity=Sequencer 20:0\nInput-Device-Name=Sequencer 20:0 20:0\n"
                          "Output-Device=1\nOutput-Device-Identity=FLUID Synth:Synth input port\n"
                          "Output-Device-Name=FLUID Synth (7):Synth input port (7:0) 129:0\n");
        // An index of -1 is written as it is, and with the empty name it must come back as -1, not
        // as the first entry.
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
        // Rows share this file. Keys left by the row before would be merged into the new ones, and
        // the comparison of bytes would no longer show what one write makes.
        QFile::remove(file);
        QVERIFY(settings::writeChoices(at(file), settings::choiceOf(settings::InputList, inputs, input),
                                       settings::choiceOf(settings::OutputList, outputs, output)));
        // The file is read as plain bytes here, not through QSettings, so the order of the keys
        // and their spelling are fixed as well.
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
        // The name wins over the index: index 0 is another port now, and uxsink:in is found at 1.
        QTest::newRow("out: name and index disagree")
            << out << QByteArray("Output-Device=0\nOutput-Device-Name=uxsink:in") << outputs << 1;
        // A name that is gone gives -1 for an output, although index 1 still exists. For an input
        // the same case further down gives 0, the entry None.
        QTest::newRow("out: name gone")
            << out << QByteArray("Output-Device=1\nOutput-Device-Name=Synth Gone") << outputs << -1;
        QTest::newRow("out: no name stored") << out << QByteArray("Output-Device=2") << outputs << 2;
        // Without a name the index is handed on unchecked: 3 comes back for a list of three
        // entries, whose last index is 2. Whoever uses the result has to check it against the
        // list.
        QTest::newRow("out: no name, index beyond the list") << out << QByteArray("Output-Device=3") << outputs << 3;
        QTest::newRow("out: empty name, nothing selected")
            << out << QByteArray("Output-Device=-1\nOutput-Device-Name=") << outputs << -1;
        // An empty name is not the same as a missing one. Missing, the index decides; empty, no
        // port was selected, and index 1 is not followed.
        QTest::newRow("out: empty name beside a port's index")
            << out << QByteArray("Output-Device=1\nOutput-Device-Name=") << outputs << -1;
        // An unquoted comma makes QSettings read a list instead of a string. Such a name counts as
        // missing, so the index 2 decides.
        QTest::newRow("out: name that is not text")
            << out << QByteArray("Output-Device=2\nOutput-Device-Name=uxsink:in, Synth B") << outputs << 2;
        // Among equal names the index decides if it points at one of them, so 2 stays 2. In the
        // next row index 1 points at "A", and the first match, 0, is taken.
        QTest::newRow("out: same name twice, the stored one")
            << out << QByteArray("Output-Device=2\nOutput-Device-Name=Twin") << QStringList{"Twin", "A", "Twin"} << 2;
        QTest::newRow("out: same name twice, index elsewhere")
            << out << QByteArray("Output-Device=1\nOutput-Device-Name=Twin") << QStringList{"Twin", "A", "Twin"} << 0;

        // FluidSynth run again: another process id and client number, the same identity.
        const QStringList fluid{"Midi Through:Port-0 14:0", "FLUID Synth (501):Synth input port (501:0) 130:0"};
        // Two of them: twins, whose names differ only by the numbers in parentheses.
        const QStringList twins{"Midi Through:Port-0 14:0", "FLUID Synth (501):Synth input port (501:0) 130:0",
                                "FLUID Synth (502):Synth input port (502:0) 131:0"};
        // No identity is stored, so it is worked out from the name: without (119), (119:0) and
        // 128:0 it is the same as that of the port now at 1.
        QTest::newRow("out: an earlier store's name, through its identity")
            << out << QByteArray("Output-Device=0\nOutput-Device-Name=FLUID Synth (119):Synth input port (119:0) 128:0")
            << fluid << 1;
        // The " #2" at the end is dropped before comparing. One port has the remaining identity,
        // so it is taken, though the stored index 2 lies beyond the list.
        QTest::newRow("out: an earlier version's second of one identity, alone now")
            << out
            << QByteArray("Output-Device=2\nOutput-Device-Name=FLUID Synth (120):Synth input port (120:0) 129:0\n"
                          "Output-Device-Identity=FLUID Synth:Synth input port #2")
            << fluid << 1;
        // Nothing tells which twin was chosen: the user picks, whatever the order says.
        QTest::newRow("out: an earlier version's second of twins, neither of its name")
            << out
            << QByteArray("Output-Device=1\nOutput-Device-Name=FLUID Synth (120):Synth input port (120:0) 129:0\n"
                          "Output-Device-Identity=FLUID Synth:Synth input port #2")
            << twins << -1;
        // Index 1 does point at one of the twins, but that is no proof that it is the chosen one.
        // Two ports with the identity and none with the name give -1.
        QTest::newRow("out: twins, neither of its name")
            << out
            << QByteArray("Output-Device=1\nOutput-Device-Name=FLUID Synth (119):Synth input port (119:0) 128:0\n"
                          "Output-Device-Identity=FLUID Synth:Synth input port")
            << twins << -1;
        // The full name is compared before the identity, so the exact match at 2 settles it
        // although the stored index points at the other twin.
        QTest::newRow("out: twins, one of its name elsewhere")
            << out
            << QByteArray("Output-Device=1\nOutput-Device-Name=FLUID Synth (502):Synth input port (502:0) 131:0\n"
                          "Output-Device-Identity=FLUID Synth:Synth input port")
            << twins << 2;
        QTest::newRow("in: twins, neither of its name")
            << in << QByteArray("Input-Device=1\nInput-Device-Name=Seq (300):out 130:0\nInput-Device-Identity=Seq:out")
            << QStringList{"None", "Seq (301):out 131:0", "Seq (302):out 132:0"} << 0;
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
        // The first entry of the input list stands for no port, so the search for a name leaves it
        // out and finds the real port at 2, against the stored index 0.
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

    // What a port missing at the start is waited for by.
    void theRememberedChoice_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QStringList>("expected"); // index, name, identity
        QTest::newRow("all three") << QByteArray("Output-Device=3\nOutput-Device-Name=FLUID Synth (120):Synth input "
                                                 "port (120:0) 129:0\nOutput-Device-Identity=FLUID Synth:Synth input port")
                                   << QStringList{"3", "FLUID Synth (120):Synth input port (120:0) 129:0",
                                                  "FLUID Synth:Synth input port"};
        // The stored identity is exactly the name's own identity followed by " #2", and that
        // ending is removed.
        QTest::newRow("an earlier version's order among twins is left out")
            << QByteArray("Output-Device=3\nOutput-Device-Name=FLUID Synth (120):Synth input "
                          "port (120:0) 129:0\nOutput-Device-Identity=FLUID Synth:Synth input port #2")
            << QStringList{"3", "FLUID Synth (120):Synth input port (120:0) 129:0", "FLUID Synth:Synth input port"};
        // The name's own identity is "Synth:in #2", so "Synth:in #3" is not that text with a
        // number added. Here the number belongs to the identity and must not be cut.
        QTest::newRow("an identity other than the name's stays")
            << QByteArray("Output-Device=0\nOutput-Device-Name=Synth:in #2 20:0\nOutput-Device-Identity=Synth:in #3")
            << QStringList{"0", "Synth:in #2 20:0", "Synth:in #3"};
        QTest::newRow("an earlier store: the identity of its name")
            << QByteArray("Output-Device=1\nOutput-Device-Name=FLUID Synth (119):Synth input port (119:0) 128:0")
            << QStringList{"1", "FLUID Synth (119):Synth input port (119:0) 128:0", "FLUID Synth:Synth input port"};
        // An empty identity is treated like a missing one and worked out from the name, which here
        // has no numbers to drop.
        QTest::newRow("empty identity") << QByteArray("Output-Device=0\nOutput-Device-Name=seq:in\nOutput-Device-Identity=")
                                        << QStringList{"0", "seq:in", "seq:in"};
        QTest::newRow("no name") << QByteArray("Output-Device=2") << QStringList{"2", "", ""};
        QTest::newRow("empty name") << QByteArray("Output-Device=-1\nOutput-Device-Name=\nOutput-Device-Identity=")
                                    << QStringList{"-1", "", ""};
        // As the comma turns the name into a list, it counts as missing, and with no name there is
        // nothing to work an identity out from. The index is kept.
        QTest::newRow("name that is not text") << QByteArray("Output-Device=2\nOutput-Device-Name=a, b")
                                               << QStringList{"2", "", ""};
    }
    void theRememberedChoice()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, expected);
        const auto store = at(storeWith(stored + "\n"))();
        const settings::Choice choice = settings::remembered(*store, settings::OutputList);
        // The three fields are joined into one list, so one comparison shows them together. The
        // extra parentheses are needed: without them the macro would take the commas inside the
        // braces for its own.
        QCOMPARE((QStringList{QString::number(choice.index), choice.name, choice.identity}), expected);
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
        // 4294967296 is 2 to the power of 32, one more than 32 bits can hold. It is read as 0,
        // like text that is no number.
        QTest::newRow("beyond 32 bits") << QByteArray("Output-Device=4294967296") << 0;
        QTest::newRow("garbage file") << QByteArray("\x01\xff[[[=\n=\n\x7f") << 0;
    }
    void storedValuesThatAreNotWholeNumbersReadAsZero()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, expected);
        const auto store = at(storeWith(line + "\n"))();
        QCOMPARE(settings::readIndex(*store, settings::OutputDevice), expected);
        // No row stores an input key, so a missing key has to read 0 whatever stands beside it,
        // even in the garbage file.
        QCOMPARE(settings::readIndex(*store, settings::InputDevice), 0);
    }

    // Every failure to save says why, once, and never stops the close.
    void unwritableStoreIsSkippedWithTheReason()
    {
        const settings::Choice input{2, "Sequencer", "Sequencer"};
        const settings::Choice output{1, "Synth B", "Synth B"};
        // From here on a warning that was not announced fails the test, and an announced one that
        // does not come fails it too. Each ignoreMessage covers one message, so a reason given
        // twice would be caught.
        QTest::failOnWarning(QRegularExpression(".*"));

        // A file where the folder should be: no store can be created there, even by root.
        QFile blocker(path("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Vantrel: the chosen ports could not be saved to "
                                                              ".*/blocker/Vantrel.conf: the folder .*/blocker cannot be made$"));
        QVERIFY(!settings::writeChoices(at(path("blocker/Vantrel.conf")), input, output));
        // The failed write must leave the blocking file as it was, still a file and still empty.
        QCOMPARE(QFileInfo(path("blocker")).size(), 0);

        // A read-only file.
        QFile readOnly(path("read-only.conf"));
        QVERIFY(readOnly.open(QIODevice::WriteOnly));
        readOnly.close();
        QVERIFY(readOnly.setPermissions(QFile::ReadOwner));
        // Root may write in spite of the file mode, so the expected failure would not come. The
        // case is then skipped, since the announced warning would be missing.
        if (QFileInfo(readOnly).isWritable()) {
            qInfo("root writes read-only files: that case is left out");
        } else {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Vantrel: the chosen ports could not be saved to "
                                                                  ".*/read-only.conf: Permission denied$"));
            QVERIFY(!settings::writeChoices(at(path("read-only.conf")), input, output));
        }

        // A store that cannot even be opened.
        QTest::ignoreMessage(QtWarningMsg, "Vantrel: the chosen ports could not be saved to the settings: no home");
        // The exception must not leave writeChoices: its text becomes the reason, and the result
        // is false. The return type is spelled out because the lambda just throws, and its deduced
        // type would be void, which does not fit an opener.
        QVERIFY(!settings::writeChoices([]() -> std::unique_ptr<QSettings> { throw std::runtime_error("no home"); },
                                        input, output));

        // The same choices reach a writable store.
        QVERIFY(settings::writeChoices(at(path("writable.conf")), input, output));
        // The earlier failures leave nothing behind that would block a later write, so the same
        // two choices are expected here.
        const auto store = at(path("writable.conf"))();
        QCOMPARE(settings::readIndex(*store, settings::InputDevice), 2);
        QCOMPARE(settings::readIndex(*store, settings::OutputDevice), 1);
    }

    // Where the store is: the folder XDG_CONFIG_HOME names, or ~/.config; nowhere when neither
    // names an absolute folder (never /.config).
    void userStorePath_data()
    {
        QTest::addColumn<QByteArray>("xdgConfigHome");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QString>("expected");
        QTest::newRow("home") << QByteArray() << QByteArray("/home/ann") << "/home/ann/.config/Orbelin/Vantrel.conf";
        QTest::newRow("XDG_CONFIG_HOME") << QByteArray("/srv/conf") << QByteArray("/home/ann")
                                         << "/srv/conf/Orbelin/Vantrel.conf";
        // The slash at the end of the folder is not doubled in the path, and no home is needed
        // when XDG_CONFIG_HOME is absolute.
        QTest::newRow("XDG_CONFIG_HOME without home") << QByteArray("/srv/conf/") << QByteArray()
                                                      << "/srv/conf/Orbelin/Vantrel.conf";
        // A relative folder is ignored and the home is used, as if the variable were not set.
        QTest::newRow("relative XDG_CONFIG_HOME") << QByteArray("conf") << QByteArray("/home/ann")
                                                  << "/home/ann/.config/Orbelin/Vantrel.conf";
        QTest::newRow("neither") << QByteArray() << QByteArray() << QString();
        // A relative home is refused as well, and no path is built from it. The result is an empty
        // string, which the caller has to take as no store.
        QTest::newRow("relative home") << QByteArray() << QByteArray("ann") << QString();
    }
    void userStorePath()
    {
        QFETCH(QByteArray, xdgConfigHome);
        QFETCH(QByteArray, home);
        QFETCH(QString, expected);
        QCOMPARE(settings::userStorePath(xdgConfigHome, home), expected);
    }

    // A path that is no regular file is neither read nor written, and said so once.
    void noStoreWhereThereIsNoFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("warning");
        QTest::newRow("FIFO") << path("fifo.conf") << path("fifo.conf") + " is a FIFO, not a file";
        QTest::newRow("folder") << path("folder.conf") << path("folder.conf") + " is a folder, not a file";
        // The path is a link to /dev/zero, so the kind of file is judged by what the link leads
        // to, while the warning names the link.
        QTest::newRow("device, through a link") << path("zero.conf") << path("zero.conf") + " is a device, not a file";
        QTest::newRow("no folder for it") << QString() << "neither XDG_CONFIG_HOME nor HOME names a folder";
    }
    void noStoreWhereThereIsNoFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, warning);
        // The three special files are made once, in the first row that runs, and the later rows
        // find them in place. mkfifo and link would fail on names that exist.
        if (!QFileInfo::exists(path("fifo.conf"))) {
            QCOMPARE(::mkfifo(QFile::encodeName(path("fifo.conf")).constData(), 0600), 0);
            QVERIFY(QDir(dir_.path()).mkpath("folder.conf"));
            QVERIFY(QFile::link("/dev/zero", path("zero.conf")));
        }
        // The watch has to exist before the opener is made, so that it covers each call below.
        // Opening a FIFO can block until someone opens the other end, and this must not happen to
        // the program.
        const FifoWatch watch(path("fifo.conf"));
        const settings::Opener open = settings::storeAt(file);
        QTest::failOnWarning(QRegularExpression(".*"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Vantrel: " + QRegularExpression::escape(warning)));
        // The first call gives the announced warning and no store. The write and the second call
        // have to fail in silence, since a further warning would fail the test.
        QVERIFY(!open());
        QVERIFY(!settings::writeChoices(open, {2, "Sequencer", {}}, {1, "Synth B", {}}));
        QVERIFY(!open());
        QVERIFY(!watch.opened());
        // Hidden entries are counted too, so a lock or temporary file left in the folder would
        // show.
        QVERIFY(QDir(path("folder.conf")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }

    // A file that QSettings cannot parse is kept as it was, beside the new one; one that it
    // parses is written in place, its other values kept.
    void unparsableFileIsKeptBeforeTheFirstWrite_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("unparsable");
        QTest::newRow("a line without =") << QByteArray("no equals sign\n[General]\nOutput-Device=1\n") << true;
        // The literal is split after \x7f because the E that follows is a hex digit and would be
        // read as part of the escape. The length 20 is given because the content holds zero bytes,
        // at which a plain string would end.
        QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\x03\0>\0\x01\0\0\0\x10\x6b", 20) << true;
        QTest::newRow("other values") << QByteArray("[General]\nOther=kept\n") << false;
    }
    void unparsableFileIsKeptBeforeTheFirstWrite()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, unparsable);
        const QString file = path("parse.conf");
        const QString backup = file + ".bak";
        // Both files are shared by the rows, and a backup left by the row before would make the
        // check for its absence fail.
        QFile::remove(file);
        QFile::remove(backup);
        QFile original(file);
        QVERIFY(original.open(QIODevice::WriteOnly));
        original.write(content);
        original.close();

        QTest::failOnWarning(QRegularExpression(".*"));
        if (unparsable)
            QTest::ignoreMessage(QtWarningMsg, qPrintable("Vantrel: " + file + " could not be read; it is kept as " + backup));
        QVERIFY(settings::writeChoices(at(file), {2, "Sequencer", {}}, {1, "Synth B", {}}));

        // The backup must exist in the unparsable rows and must be absent otherwise: a file that
        // can be read is changed in place and gets no copy.
        QCOMPARE(QFileInfo::exists(backup), unparsable);
        if (unparsable) {
            QFile kept(backup);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), content);
        }
        const auto store = at(file)();
        QCOMPARE(settings::readIndex(*store, settings::InputDevice), 2);
        QCOMPARE(settings::readIndex(*store, settings::OutputDevice), 1);
        // The new file starts without the old content, so Other is empty after a backup. In the
        // row that can be parsed it has to survive the write.
        QCOMPARE(store->value("Other").toString(), unparsable ? QString() : QString("kept"));
    }

    // The kept sound and its setting come back as they were written, and the other keys stay.
    void theKeptSoundRoundTrip()
    {
        const QString file = path("sound.conf");
        QVERIFY(settings::writeChoices(at(file), {2, "Sequencer", "Sequencer"}, {1, "Synth B", "Synth B"}));
        const sound::KeptSound full = fullSound();
        QVERIFY(settings::writeSound(at(file), full, false));
        sound::KeptSound less;
        // One value follows the full sound into the same file. Reading back exactly this value
        // shows that a write removes the lines of the sound before it and does not add to them.
        less.keep(10, 16, -200);
        for (const sound::KeptSound& sound : {full, less}) {
            QVERIFY(settings::writeSound(at(file), sound, sound.empty()));
            QSettings fresh(file, QSettings::IniFormat); // as the next run reads the file
            QCOMPARE(settings::readSound(fresh).values(), sound.values());
            // The sound holds values, so the setting written and expected in this loop is false,
            // the opposite of the default. A lost key would show.
            QCOMPARE(settings::readGiveSoundBack(fresh), sound.empty());
            QCOMPARE(fresh.value(settings::OutputDeviceName).toString(), QString("Synth B"));
        }
        // A store without these keys gives an empty sound and no failure.
        QSettings before(path("no-sound.conf"), QSettings::IniFormat);
        QVERIFY(settings::readSound(before).empty());
        QVERIFY(settings::readGiveSoundBack(before)); // on by default
    }

    // What cannot be kept is left out with a warning, and the rest kept; a file full of it says
    // the first few and how many more.
    void badSoundLinesAreLeftOut_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QList<int>>("kept"); // channel, parameter, value, ...
        QTest::addColumn<int>("warnings");
        QTest::newRow("good") << QByteArray("1-21=64\n10-16=-200\n") << QList<int>{1, 21, 64, 10, 16, -200} << 0;
        // Lowest and highest values are still accepted: -8192 for parameter 16, 255 for parameter
        // 25 and -64 for parameter 23. The next row goes one beyond such limits.
        QTest::newRow("ends of ranges") << QByteArray("2-16=-8192\n2-25=255\n3-23=-64\n")
                                        << QList<int>{2, 16, -8192, 2, 25, 255, 3, 23, -64} << 0;
        QTest::newRow("out of range")
            << QByteArray("1-21=128\n1-23=-65\n1-16=8192\n1-22=10\n") << QList<int>{1, 22, 10} << 3;
        // Channels count from 1 and the parameters end at 26. "001-21" is refused too, so a place
        // has one spelling and cannot appear twice in a file.
        QTest::newRow("no such channel or parameter")
            << QByteArray("0-21=5\n17-21=5\n1-27=5\n1-99=5\n001-21=5\n1-22=10\n") << QList<int>{1, 22, 10} << 5;
        // A key is channel, hyphen, parameter and nothing more. The good line at the end shows
        // that four bad ones do not stop the reading.
        QTest::newRow("not a place") << QByteArray("x=1\n1-21x=2\n-21=3\n1--21=4\n1-22=10\n")
                                     << QList<int>{1, 22, 10} << 4;
        QTest::newRow("not a whole number") << QByteArray("1-21=abc\n1-22=1.5\n1-24=99999999999\n1-25=\n1-26=3\n")
                                            << QList<int>{1, 26, 3} << 4;
        QByteArray many;
        // Each key has its own number, because QSettings would merge equal keys into one. The 5000
        // bad lines may give just 11 warnings: ten single ones and one for the rest.
        for (int i = 0; i < 5000; ++i)
            many += QByteArray::number(i) + "-x=1\n";
        QTest::newRow("thousands") << many + "16-0=5900\n" << QList<int>{16, 0, 5900} << 11;
    }
    void badSoundLinesAreLeftOut()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QList<int>, kept);
        QFETCH(int, warnings);
        // The message handler is a plain function pointer, so its lambda cannot capture anything
        // and counts in a static variable. That variable outlives the row and is set to 0 for each
        // one.
        static int warned;
        warned = 0;
        const QtMessageHandler before = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString&) {
            if (type == QtWarningMsg)
                ++warned;
        });
        QSettings store(storeWith("\n[Kept-Sound]\n" + lines), QSettings::IniFormat);
        const sound::KeptSound sound = settings::readSound(store);
        // The handler is put back before the comparisons. They leave the function when they fail,
        // and the counting handler would then stay installed and swallow later messages.
        qInstallMessageHandler(before);
        std::vector<sound::KeptValue> expected;
        // The flat list holds three numbers for each value, so its length has to be a multiple of
        // three.
        for (int i = 0; i < kept.size(); i += 3)
            expected.push_back({kept[i], kept[i + 1], kept[i + 2]});
        QCOMPARE(sound.values(), expected);
        QCOMPARE(warned, warnings);
    }

    // A program killed while it saves leaves the file it had or the one it was writing, whole.
    void aKillWhileSavingLosesNoFile()
    {
        const QString file = path("killed.conf");
        sound::KeptSound dark, bright;
        for (int channel = 1; channel <= nrpn::ChannelCount; ++channel)
            for (int parameter = 0; parameter < ControlerCount; ++parameter) {
                // The two sounds fill the same places with the lowest and the highest values. A
                // file cut short or mixed from both would equal neither.
                dark.keep(channel, parameter, ControlerInfo[parameter].Min);
                bright.keep(channel, parameter, ControlerInfo[parameter].Max);
            }
        // A whole file is saved before the first kill, so even a writer stopped before its first
        // save leaves something valid to read.
        QVERIFY(settings::writeSound(at(file), dark, true));
        for (int round = 0; round < 20; ++round) {
            const pid_t writer = fork();
            QVERIFY(writer >= 0);
            // The child writes both sounds in turn without end and never returns into the test
            // framework, where it would run the remaining tests a second time.
            if (writer == 0) {
                for (int i = 0;; ++i)
                    settings::writeSound(at(file), i % 2 ? dark : bright, true);
            }
            // The wait grows from 5 to 62 ms over the 20 rounds, so the kill falls at different
            // moments of a save. The child is waited for after that, so nothing writes any more
            // while the file is read.
            QTest::qSleep(5 + round * 3);
            ::kill(writer, SIGKILL);
            ::waitpid(writer, nullptr, 0);
            QSettings after(file, QSettings::IniFormat);
            const sound::KeptSound read = settings::readSound(after);
            // Either sound is right, since the kill may come before or after the new file takes
            // the old one's place. Where it falls differs from run to run, so the message gives
            // the round.
            QVERIFY2(read == dark || read == bright, qPrintable(QString("round %1").arg(round)));
        }
    }
};

// The tests need no windows, so they run with a core application and without a display.
QTEST_GUILESS_MAIN(SettingsTest)
#include "settings_test.moc"
