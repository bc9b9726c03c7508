// SPDX-License-Identifier: GPL-3.0-or-later
// The sound file and the Standard MIDI File of a kept sound: what is read from each line, the
// one error a bad file gives, the text written, a full sound there and back, the files that are
// refused without reading, and the MIDI file's bytes.

#include "FullSound.h"
#include "MidiFile.h"
#include "SoundFile.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

using sound::KeptSound;
using sound::KeptValue;

// QTest keeps column values as metatypes, so the vector needs this declaration before addColumn
// and QFETCH can carry it. The macro specialises a Qt template and has to stand outside any
// namespace.
Q_DECLARE_METATYPE(std::vector<KeptValue>)

namespace {

// A file that can't be opened gives a text of its own, so a comparison tells it from an empty file
// and shows the cause.
std::string fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("(unreadable)");
}

// Truncates the file and is true only if all the bytes were taken. The QFile closes on return, so
// the text is in place before the caller goes on.
bool writeText(const QString& path, const std::string& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.data(), qint64(text.size())) == qint64(text.size());
}

} // namespace

// Each slot with a _data twin runs once per row of its table, with QFETCH taking the columns by
// name; the others run once. Parsing and text making are tested on strings in memory first, then
// loading and saving in a QTemporaryDir that each run makes anew, so no run sees another's files.
class SoundFileTest : public QObject {
    Q_OBJECT
private slots:
    void readsGoodText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<std::vector<KeptValue>>("values");
        QTest::newRow("nothing") << QByteArray() << std::vector<KeptValue>{};
        QTest::newRow("comments and empty lines")
            << QByteArray("# Vantrel sound\n\n   \n\t# more\n") << std::vector<KeptValue>{};
        QTest::newRow("the written form")
            << QByteArray("# Vantrel sound\n1:21 = 64     # Initial filter\n1:22 = 10     # Initial resonance (Filter-Q)\n"
                          "10:16 = -200  # Initial pitch\n")
            << std::vector<KeptValue>{{1, 21, 64}, {1, 22, 10}, {10, 16, -200}};
        // The highest channel and the highest parameter, on a last line that no newline ends. 255
        // is more than parameter 21 may have, so ranges belong to the parameter.
        QTest::newRow("no spaces, no final newline")
            << QByteArray("16:26=255") << std::vector<KeptValue>{{16, 26, 255}};
        QTest::newRow("spaces and tabs everywhere")
            << QByteArray(" \t3 : 0 =\t5900 \t") << std::vector<KeptValue>{{3, 0, 5900}};
        QTest::newRow("comment right after the value")
            << QByteArray("2:23=-64#LFO1 to filter") << std::vector<KeptValue>{{2, 23, -64}};
        // Both values are the last ones allowed: refusesBadText has -8193 refused for parameter
        // 16.
        QTest::newRow("range ends") << QByteArray("1:16 = -8192\n1:17=127\n")
                                    << std::vector<KeptValue>{{1, 16, -8192}, {1, 17, 127}};
        // Numbers are decimal whatever zeros lead them: read as octal, 0021 would be 17 and 064
        // would be 52. Length alone is no fault either.
        QTest::newRow("leading zeros") << QByteArray("01:0021 = 00000000064")
                                       << std::vector<KeptValue>{{1, 21, 64}};
        // The three bytes before the # must not hide the comment, and the carriage return after
        // the 1 must not count as text after the value.
        QTest::newRow("CRLF and a byte order mark")
            << QByteArray("\xEF\xBB\xBF# sound\r\n4:25 = 1\r\n") << std::vector<KeptValue>{{4, 25, 1}};
        // One entry, not two: a channel and parameter hold a single value, and a repeated line is
        // no error.
        QTest::newRow("set twice: the later value") << QByteArray("1:21=1\n1:21=2\n")
                                                    << std::vector<KeptValue>{{1, 21, 2}};
        // Holds a four-byte character at the very end of the text, the counterpart of the cut and
        // overlong sequences refused below.
        QTest::newRow("UTF-8 in a comment") << QByteArray("5:1 = 7 # Fréquence \xF0\x9F\x8E\xB9")
                                            << std::vector<KeptValue>{{5, 1, 7}};
    }
    void readsGoodText()
    {
        QFETCH(QByteArray, text);
        QFETCH(std::vector<KeptValue>, values);
        KeptSound sound;
        sound::SoundFileFault fault;
        QVERIFY2(sound::parseSoundFile(text.toStdString(), sound, fault), fault.what.c_str());
        QCOMPARE(sound.values(), values);
    }

    void refusesBadText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("what");
        const QByteArray good = "# Vantrel sound\n1:21 = 64\n";
        QTest::newRow("unknown channel") << good + "17:21 = 64\n" << 3 << "unknown channel 17: channels are 1 to 16";
        QTest::newRow("channel 0") << good + "0:21 = 64\n" << 3 << "unknown channel 0: channels are 1 to 16";
        QTest::newRow("unknown parameter") << good + "1:27 = 0\n" << 3 << "unknown parameter 27: parameters are 0 to 26";
        QTest::newRow("value over") << good + "1:21 = 300 # too loud\n" << 3
                                    << "value 300 is outside 0 to 127 for parameter 21";
        QTest::newRow("value under") << QByteArray("1:16=-8193") << 1 << "value -8193 is outside -8192 to 8191 for parameter 16";
        QTest::newRow("negative where none is")
            << QByteArray("1:21 = -1") << 1 << "value -1 is outside 0 to 127 for parameter 21";
        // Twenty digits, more than 64 bits can hold. The message repeats them as written, so it
        // cannot be built from a converted number.
        QTest::newRow("huge value") << QByteArray("1:6 = 99999999999999999999") << 1
                                    << "value 99999999999999999999 is outside 0 to 8191 for parameter 6";
        // 4294967297 is 2 to the 32nd plus 1: cut to 32 bits it would pass as channel 1.
        QTest::newRow("huge channel") << QByteArray("4294967297:6 = 1") << 1 << "unknown channel 4294967297: channels are 1 to 16";
        QTest::newRow("text after the value") << good + "1:21 = 64 loud\n" << 3
                                              << "text after the value (a comment starts with #)";
        // The number ends at the 6, and the rest, ".4", is reported like any other trailing text.
        QTest::newRow("a fraction") << QByteArray("1:21 = 6.4") << 1 << "text after the value (a comment starts with #)";
        QTest::newRow("no value") << QByteArray("1:21 =") << 1 << "expected a whole number as the value";
        QTest::newRow("a plus sign") << QByteArray("1:21 = +4") << 1 << "expected a whole number as the value";
        QTest::newRow("no channel") << QByteArray("21 = 64") << 1 << "expected CHANNEL:PARAMETER = VALUE";
        QTest::newRow("no equals sign") << QByteArray("1:21 64") << 1 << "expected CHANNEL:PARAMETER = VALUE";
        QTest::newRow("a word") << good + "\nfilter\n" << 4 << "expected CHANNEL:PARAMETER = VALUE";
        // One byte over the limit. The line is all comment, so the limit holds for ignored text
        // too.
        QTest::newRow("long line") << good + QByteArray(1025, '#') << 3 << "the line is longer than 1024 bytes";
        QTest::newRow("long line of blanks") << QByteArray(1025, ' ') + "\n1:21=1" << 1
                                             << "the line is longer than 1024 bytes";
        // The length is given because a QByteArray made from a plain literal stops at the first
        // NUL. The 12 bytes are nine up to the #, then the NUL, the x and the newline.
        QTest::newRow("NUL in a comment") << good + QByteArray("1:1 = 1 #\0x\n", 12) << 3 << "a NUL byte: not a text file";
        // E9 opens a three-byte UTF-8 sequence, but a plain q follows it.
        QTest::newRow("Latin-1") << good + "1:1 = 1 # Fr\xE9quence\n" << 3 << "not UTF-8 text";
        // C0 AF is a slash spread over two bytes, a form UTF-8 forbids.
        QTest::newRow("overlong UTF-8") << QByteArray("# \xC0\xAF") << 1 << "not UTF-8 text";
        // These bytes would decode to U+D800, half of a UTF-16 pair and no character by itself.
        QTest::newRow("UTF-16 surrogate") << QByteArray("# \xED\xA0\x80") << 1 << "not UTF-8 text";
        QTest::newRow("cut UTF-8") << QByteArray("# \xE2\x82") << 1 << "not UTF-8 text";
        QTest::newRow("too large") << QByteArray(int(sound::SoundFileMaxBytes) + 1, '\n') << 0
                                   << "is larger than 1 MiB: not a sound file";
    }
    void refusesBadText()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        QFETCH(QString, what);
        KeptSound sound;
        // Starts with a value no row sets, so clearing the sound shows up as well as adding to it.
        sound.keep(2, 3, 4);
        const KeptSound before = sound;
        sound::SoundFileFault fault;
        QVERIFY(!sound::parseSoundFile(text.toStdString(), sound, fault));
        QCOMPARE(QString::fromStdString(fault.what), what);
        QCOMPARE(fault.line, line);
        QVERIFY(sound == before); // not half a sound
    }

    // What --set reads: one value, no comment.
    void readsOneValue()
    {
        KeptValue value{};
        std::string fault;
        QVERIFY(sound::parseSoundValue("10:16=-200", value, fault));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(value, (KeptValue{10, 16, -200}));
        // The same text would be a good line in a file, where a comment may follow the value.
        QVERIFY(!sound::parseSoundValue("10:16=-200 # pitch", value, fault));
        QCOMPARE(fault, std::string("text after the value (a comment starts with #)"));
    }

    void writesLabelsAsComments()
    {
        // Kept out of order on purpose: the text must come out by channel, then by parameter, with
        // an empty line between channels.
        KeptSound sound;
        sound.keep(10, 16, -200);
        sound.keep(1, 22, 10);
        sound.keep(1, 21, 64);
        sound.keep(1, 7, 5940); // its label ends in a space
        sound.keep(16, 16, -8192);
        // Each # stands after 14 characters: "1:21 = 64" has 9 and gets five spaces, "16:16 =
        // -8192" has 13 and gets one.
        QCOMPARE(sound::soundFileText(sound), std::string("# Vantrel sound\n"
                                                         "1:7 = 5940    # Envelope1 decay\n"
                                                         "1:21 = 64     # Initial filter\n"
                                                         "1:22 = 10     # Initial resonance (Filter-Q)\n"
                                                         "\n"
                                                         "10:16 = -200  # Initial pitch\n"
                                                         "\n"
                                                         "16:16 = -8192 # Initial pitch\n"));
        QCOMPARE(sound::soundFileText(KeptSound()), std::string("# Vantrel sound\n"));

        // With a receiver, each value's reading follows its label, where the receiver's unit is
        // known; the values stay raw, and read back as they were.
        const std::string spessa = sound::soundFileText(sound, nrpn::Receiver::SpessaSynth);
        // The newlines at both ends of the search make it match the whole line, so nothing may
        // stand before or after the reading.
        QVERIFY2(spessa.find("\n1:21 = 64     # Initial filter: 886 Hz (SpessaSynth)\n") != std::string::npos,
                 spessa.c_str());
        const std::string emux = sound::soundFileText(sound, nrpn::Receiver::Emux);
        // For this receiver the line is the same as without one: no reading is added to the label.
        QVERIFY2(emux.find("\n1:21 = 64     # Initial filter\n") != std::string::npos, emux.c_str());
        KeptSound read;
        sound::SoundFileFault fault;
        // The reading is part of the comment, so the parser skips it and the raw 64 comes back.
        QVERIFY(sound::parseSoundFile(spessa, read, fault));
        QVERIFY(read == sound);
    }

    void fullSoundThereAndBack()
    {
        const KeptSound sound = fullSound();
        // 16 channels with parameters 0 to 26 make 432 values. Checked first, since a sound with
        // gaps would make the round trip prove less.
        QCOMPARE(sound.values().size(), std::size_t(16 * 27));
        QTemporaryDir dir;
        const std::string path = dir.filePath("full.txt").toStdString();
        std::string error;
        QVERIFY2(sound::saveSoundFile(path, sound, error), error.c_str());
        KeptSound read;
        QVERIFY2(sound::loadSoundFile(path, read, error), error.c_str());
        QCOMPARE(read.values(), sound.values());
        // Nothing left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"full.txt"});
    }

    void savingReplacesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("sound.txt");
        QVERIFY(writeText(path, "old"));
        KeptSound sound;
        sound.keep(1, 21, 64);
        std::string error;
        QVERIFY2(sound::saveSoundFile(path.toStdString(), sound, error), error.c_str());
        QCOMPARE(fileText(path), sound::soundFileText(sound));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"sound.txt"});
    }

    // Each failure names the file and leaves nothing of the new one behind.
    void failedSavingLeavesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("what");
        QTest::newRow("folder missing") << "none/sound.mid" << ": cannot write: No such file or directory";
        QTest::newRow("a folder in its place") << "folder" << ": cannot write: Is a directory";
    }
    void failedSavingLeavesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, what);
        QTemporaryDir dir;
        // Made for both rows: one tries to save over it, and both expect it to be the one entry
        // left.
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        KeptSound sound;
        sound.keep(1, 21, 64);
        const std::string path = dir.filePath(name).toStdString();
        std::string error;
        QVERIFY(!sound::saveMidiFile(path, sound, error));
        QCOMPARE(QString::fromStdString(error), QString::fromStdString(path) + what);
        // Lists folders as well as files, so a "none" folder made on the way would show too.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"folder"});
    }

    void loadingNamesTheFileAndLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("sound.txt");
        QVERIFY(writeText(path, "# Vantrel sound\n1:21 = 64\n1:21 = 300\n"));
        KeptSound sound;
        std::string error;
        QVERIFY(!sound::loadSoundFile(path.toStdString(), sound, error));
        QCOMPARE(error, path.toStdString() + ":3: value 300 is outside 0 to 127 for parameter 21");
        QVERIFY(sound.empty());
    }

    // Refused from what the opening and fstat tell, before any read that could wait.
    void refusesWhatIsNoFile_data()
    {
        QTest::addColumn<QString>("name"); // in the test's folder, or absolute
        QTest::addColumn<QString>("what");
        QTest::newRow("missing") << "missing.txt" << ": cannot open: No such file or directory";
        QTest::newRow("folder") << "folder" << ": is a folder, not a sound file";
        // A plain blocking open for reading waits until a writer comes, so a loader that opened it
        // that way would hang here instead of failing.
        QTest::newRow("FIFO without a writer") << "fifo" << ": is a FIFO, not a sound file";
        QTest::newRow("device") << "/dev/null" << ": is a device, not a sound file";
        QTest::newRow("unreadable") << "unreadable.txt" << ": cannot open: Permission denied";
        QTest::newRow("too large") << "large.txt" << ": is larger than 1 MiB: not a sound file";
    }
    void refusesWhatIsNoFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, what);
        QTemporaryDir dir;
        // Every entry is made for each row, and the row's name picks the one to load.
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QVERIFY(::mkfifo(dir.filePath("fifo").toLocal8Bit().constData(), 0600) == 0);
        QVERIFY(writeText(dir.filePath("unreadable.txt"), "1:21=64\n"));
        // Leaves the owner write permission alone, so opening for reading is denied. Root passes
        // such checks, hence the skip below.
        QVERIFY(QFile::setPermissions(dir.filePath("unreadable.txt"), QFile::WriteOwner));
        QFile large(dir.filePath("large.txt"));
        // Sets the size to one byte over the limit without writing any content.
        QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(qint64(sound::SoundFileMaxBytes) + 1));
        large.close();
        if (name == "unreadable.txt" && geteuid() == 0)
            QSKIP("root reads any file");

        // QTemporaryDir::filePath gives an empty string for an absolute path, so /dev/null has to
        // go round it.
        const std::string path = name.startsWith('/') ? name.toStdString() : dir.filePath(name).toStdString();
        KeptSound sound;
        std::string error;
        QVERIFY(!sound::loadSoundFile(path, sound, error));
        QCOMPARE(QString::fromStdString(error), QString::fromStdString(path) + what);
    }

    // Standard input on a terminal would wait for typing: refused at once.
    void refusesATerminalAsStandardInput()
    {
        // O_NOCTTY keeps the new terminal from becoming the test's controlling terminal. The
        // follower can be opened only after grantpt and unlockpt.
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
            QSKIP("No pseudo-terminal here");
        const int follower = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
        QVERIFY(follower >= 0);
        // Standard input belongs to the whole process, so the old one is kept to be put back after
        // the load.
        const int savedInput = ::dup(STDIN_FILENO);
        QVERIFY(::dup2(follower, STDIN_FILENO) == STDIN_FILENO);
        KeptSound sound;
        std::string error;
        // The result is only stored here: a failing QVERIFY returns at once and would leave the
        // terminal as standard input for the tests that follow.
        const bool loaded = sound::loadSoundFile("-", sound, error);
        ::dup2(savedInput, STDIN_FILENO);
        for (int fd : {savedInput, follower, terminal})
            ::close(fd);
        QVERIFY(!loaded);
        QCOMPARE(error, std::string("standard input: is a terminal: pipe the sound in, or name its file"));
    }

    void writesTheMidiFile()
    {
        KeptSound sound;
        // The file carries a value plus 8192, split into two 7-bit halves: 64 becomes 8256, sent
        // as 0x40 and 0x40, and -200 becomes 7992, sent as 0x3E and 0x38.
        sound.keep(2, 21, 64);    // 8256 = 64 * 128 + 64
        sound.keep(16, 16, -200); // 7992 = 62 * 128 + 56
        // The lengths are given because the bytes hold NULs. The header says format 0, one track
        // and 480 ticks to the quarter note. The track's 0x24 is 36 bytes: eight messages of four
        // bytes, each with its zero delta time, and four for the end of the track.
        const std::string expected = std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14)
                                     + std::string("MTrk\0\0\0\x24", 8)
                                     + std::string("\0\xB1\x63\x7F" "\0\xB1\x62\x15" "\0\xB1\x06\x40" "\0\xB1\x26\x40"
                                                   "\0\xBF\x63\x7F" "\0\xBF\x62\x10" "\0\xBF\x06\x3E" "\0\xBF\x26\x38"
                                                   "\0\xFF\x2F\0", 36);
        QCOMPARE(sound::midiFileBytes(sound), expected);
        // No sound: the header and an empty track.
        QCOMPARE(sound::midiFileBytes(KeptSound()),
                 std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xE0MTrk\0\0\0\x04\0\xFF\x2F\0", 26));

        QTemporaryDir dir;
        const std::string path = dir.filePath("sound.mid").toStdString();
        std::string error;
        QVERIFY2(sound::saveMidiFile(path, sound, error), error.c_str());
        // Read back without text translation, so the file must match the bytes made in memory
        // exactly.
        QCOMPARE(fileText(QString::fromStdString(path)), expected);
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SoundFileTest)
#include "sound_file_test.moc"
