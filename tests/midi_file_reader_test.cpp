// SPDX-License-Identifier: GPL-3.0-or-later
// The Standard MIDI File of a kept sound as another program reads it: the npm package midi-file
// (tests/midi_file), run by node, must find one track holding at time 0 exactly the messages that
// give the sound back, then the end of the track.

#include "FullSound.h"
#include "MidiFile.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(sound::KeptSound)

namespace {

// What read_midi_file.js prints for a file that holds `messages`.
QString readerLines(const std::vector<ShortMessage>& messages)
{
    QString lines = QString("format 0 tracks 1 division %1\ntrack 1\n").arg(sound::MidiFileDivision);
    for (const ShortMessage& m : messages)
        lines += QString("0 controller %1 %2 %3\n").arg(m.status & 0x0F).arg(m.data1).arg(m.data2);
    return lines + "0 endOfTrack\n";
}

} // namespace

class MidiFileReaderTest : public QObject {
    Q_OBJECT
private slots:
    void readsBackTheSound_data()
    {
        QTest::addColumn<sound::KeptSound>("sound");
        sound::KeptSound one;
        one.keep(10, 16, -200);
        QTest::newRow("no sound") << sound::KeptSound();
        QTest::newRow("one value") << one;
        QTest::newRow("every value of every channel") << fullSound();
    }
    void readsBackTheSound()
    {
        QFETCH(sound::KeptSound, sound);
        QTemporaryDir dir;
        const QString path = dir.filePath("sound.mid");
        std::string error;
        QVERIFY2(sound::saveMidiFile(path.toStdString(), sound, error), error.c_str());

        QProcess node;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("NODE_PATH", READER_MODULES);
        node.setProcessEnvironment(environment);
        node.start(NODE_PROGRAM, {READER_SCRIPT, path});
        QVERIFY(node.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(node.readAllStandardError()), QString());
        QCOMPARE(node.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(node.readAllStandardOutput()), readerLines(sound::givingBack(sound, nrpn::AllChannels)));
    }
};

QTEST_GUILESS_MAIN(MidiFileReaderTest)
#include "midi_file_reader_test.moc"
