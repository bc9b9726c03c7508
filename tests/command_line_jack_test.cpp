// SPDX-License-Identifier: GPL-3.0-or-later
// `vantrel --list-ports`, the built program, on a private JACK server with a synth on it: JACK
// named, and JACK found by itself where there is no ALSA sequencer; and on a server that is
// stopped (SIGSTOP), where it gives up. `vantrel --set` and `--send`: the bytes the synth
// receives, each exit status, and nothing at all sent for a bad sound.

#include "JackServer.h"
#include "KeptSound.h"
#include "PortIdentity.h"
#include "Settings.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/file.h>

#include <csignal>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Runs the program with `arguments` on `server` until it exits (false when it does not within a
// minute), with `input` on its standard input and its settings in `configHome` when given, and
// `meanwhile` run once it has started. The
// program is the JACK client "Vantrel", and libjack names a client's socket after the client
// alone: one such run at a time on this machine, as in e2e_xvfb.sh.
bool runAlone(QProcess& program, const JackServer& server, const QStringList& arguments,
              const QByteArray& input = {}, const QString& configHome = {},
              const std::function<void()>& meanwhile = {})
{
    const QByteArray lockPath = qEnvironmentVariable("TMPDIR", "/tmp").toLocal8Bit() + "/vantrel-e2e-"
                                + QByteArray::number(getuid()) + ".lock";
    const int lock = open(lockPath.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0)
        return false;
    const auto unlock = qScopeGuard([lock] { close(lock); });
    if (flock(lock, LOCK_EX) != 0)
        return false;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("VANTREL_MIDI");
    environment.insert("JACK_DEFAULT_SERVER", QString::fromStdString(server.name()));
    if (!configHome.isEmpty())
        environment.insert("XDG_CONFIG_HOME", configHome);
    program.setProcessEnvironment(environment);
    program.start(VANTREL_PROGRAM, arguments);
    program.write(input);
    program.closeWriteChannel();
    if (meanwhile)
        meanwhile();
    return program.waitForFinished(60000);
}

// Starts `server` and a synth on it; none, with why, when either fails.
std::unique_ptr<TestPeer> startWithSynth(JackServer& server, std::string& why)
{
    if (!server.start(&why))
        return nullptr;
    auto synth = std::make_unique<TestPeer>("synth");
    if (!synth->isOpen()) {
        why = "the synth's JACK client did not open";
        return nullptr;
    }
    return synth;
}

// The bytes that give `values` back, as the window sends a kept sound holding them.
std::vector<std::uint8_t> givingBackBytes(const std::vector<sound::KeptValue>& values)
{
    sound::KeptSound sound;
    for (const sound::KeptValue& v : values)
        sound.keep(v.channel, v.parameter, v.value);
    std::vector<std::uint8_t> bytes;
    for (const ShortMessage& m : sound::givingBack(sound, nrpn::AllChannels))
        bytes.insert(bytes.end(), {m.status, m.data1, m.data2});
    return bytes;
}

// A settings store in `home` that remembers `port` as the chosen output.
bool rememberOutput(const QString& home, const QString& port)
{
    QFile store(home + "/Orbelin/Vantrel.conf");
    return QDir(home).mkpath("Orbelin") && store.open(QIODevice::WriteOnly)
           && store.write("[General]\nOutput-Device=0\nOutput-Device-Name=" + port.toUtf8() + "\n") > 0;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

} // namespace

Q_DECLARE_METATYPE(std::vector<sound::KeptValue>)

class CommandLineJackTest : public QObject {
    Q_OBJECT
private slots:
    void listsTheServersPorts_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("named") << QStringList{"--midi", "jack", "--list-ports"};
        QTest::newRow("found by itself") << QStringList{"--list-ports"};
    }
    void listsTheServersPorts()
    {
        QFETCH(QStringList, arguments);
        JackServer server;
        std::string why;
        const std::unique_ptr<TestPeer> started = startWithSynth(server, why);
        QVERIFY2(started, why.c_str());
        const TestPeer& synth = *started;

        QProcess program;
        QVERIFY(runAlone(program, server, arguments));
        const QString listing = QString::fromLocal8Bit(program.readAllStandardOutput());
        if (listing.startsWith("MIDI service: ALSA\n"))
            QSKIP("This machine has an ALSA sequencer, which comes before JACK.");
        QCOMPARE(program.readAllStandardError(), QByteArray());
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(listing,
                 QString::fromStdString("MIDI service: JACK\n"
                                        "Out:\n"
                                        "  0  " + synth.sinkName() + "\n"
                                        "In:\n"
                                        "  0  None\n"
                                        "  1  " + synth.sourceName() + "\n"));
    }

    // A stopped server never answers the client's opening: the listing gives up after the
    // service's bound (2 s), says why, and the program exits.
    void givesUpOnAStoppedServer()
    {
        JackServer server;
        std::string why;
        QVERIFY2(server.start(&why), why.c_str());
        server.pause();
        const auto thaw = qScopeGuard([&server] { server.resume(); });
        QProcess program;
        QVERIFY(runAlone(program, server, {"--midi", "jack", "--list-ports"}));
        QCOMPARE(program.exitCode(), 3); // no MIDI service
        const QString listing = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString silent = "The JACK server \"" + QString::fromStdString(server.name()) + "\" did not answer within 2 s";
        QVERIFY2(listing.startsWith("MIDI service: none\n") && listing.contains(silent), qPrintable(listing));
    }

    // What the synth receives is exactly what the window sends to give those values back, and
    // it has all arrived by the time the program has exited.
    void sendsTheSound_data()
    {
        QTest::addColumn<QStringList>("arguments"); // "SYNTH" stands for the synth's port
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<std::vector<sound::KeptValue>>("values");
        QTest::addColumn<QString>("receiver"); // chosen in the window for the synth's port
        const QByteArray file = "# Vantrel sound\n1:21 = 64  # Initial filter\n10:16 = -200\n";
        QTest::newRow("--set")
            << QStringList{"--set", "1:21=64", "--set", "10:16=-200", "--port", "SYNTH"} << QByteArray()
            << std::vector<sound::KeptValue>{{1, 21, 64}, {10, 16, -200}} << "";
        QTest::newRow("--send FILE") << QStringList{"--send", "FILE", "--port", "SYNTH"} << QByteArray()
                                     << std::vector<sound::KeptValue>{{1, 21, 64}, {10, 16, -200}} << "";
        QTest::newRow("--send - from a pipe") << QStringList{"--port=SYNTH", "--send", "-"} << file
                                              << std::vector<sound::KeptValue>{{1, 21, 64}, {10, 16, -200}} << "";
        QTest::newRow("--set over the file")
            << QStringList{"--send", "FILE", "--set", "1:21=1", "--set", "16:0=5900", "--port", "SYNTH"} << QByteArray()
            << std::vector<sound::KeptValue>{{1, 21, 1}, {10, 16, -200}, {16, 0, 5900}} << "";
        QTest::newRow("the remembered port") << QStringList{"--midi", "jack", "--set", "3:26=255"} << QByteArray()
                                             << std::vector<sound::KeptValue>{{3, 26, 255}} << "";
        // 2 kHz is nearest FluidSynth's 85 (1.99 kHz), SpessaSynth's 88 (2.01 kHz).
        QTest::newRow("units of the receiver chosen for the port")
            << QStringList{"--set", "1:21=2kHz", "--port", "SYNTH"} << QByteArray()
            << std::vector<sound::KeptValue>{{1, 21, 85}} << "fluidsynth";
        QTest::newRow("units of the receiver named, over the one chosen")
            << QStringList{"--set", "1:21=2kHz", "--port", "SYNTH", "--receiver", "spessasynth"} << QByteArray()
            << std::vector<sound::KeptValue>{{1, 21, 88}} << "fluidsynth";
    }
    void sendsTheSound()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(std::vector<sound::KeptValue>, values);
        QFETCH(QString, receiver);
        JackServer server;
        std::string why;
        const std::unique_ptr<TestPeer> started = startWithSynth(server, why);
        QVERIFY2(started, why.c_str());
        const TestPeer& synth = *started;
        QTemporaryDir dir;
        const QString sink = QString::fromStdString(synth.sinkName());
        QVERIFY(rememberOutput(dir.path(), sink));
        if (!receiver.isEmpty()) {
            QSettings store(dir.filePath("Orbelin/Vantrel.conf"), QSettings::IniFormat);
            store.beginGroup(settings::ReceiversGroup);
            store.setValue(QString::fromStdString(portIdentity(synth.sinkName())), receiver);
        }
        const QByteArray settings = contentsOf(dir.filePath("Orbelin/Vantrel.conf"));
        QFile file(dir.filePath("sound.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly)
                && file.write("# Vantrel sound\n1:21 = 64  # Initial filter\n10:16 = -200\n") > 0);
        file.close();
        arguments.replaceInStrings("SYNTH", sink).replaceInStrings("FILE", file.fileName());

        QProcess program;
        QVERIFY(runAlone(program, server, arguments, input, dir.path()));
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), QString());
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(synth.received(), givingBackBytes(values));
        QCOMPARE(contentsOf(dir.filePath("Orbelin/Vantrel.conf")), settings); // only read
        QCOMPARE(QDir(dir.filePath("Orbelin")).entryList(QDir::Files), QStringList{"Vantrel.conf"});
    }

    // Each failure: its status, one line on standard error, and nothing sent at all.
    void failsWithoutSending_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("remembered"); // the settings remember a port that is not there
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // FILE stands for the sound file's path
        QTest::newRow("value out of range in the file")
            << QStringList{"--send", "FILE", "--port", "SYNTH"} << false << 5
            << "FILE:3: value 300 is outside 0 to 127 for parameter 21";
        QTest::newRow("bad --set after a good file")
            << QStringList{"--send", "FILE.good", "--set", "17:1=1", "--port", "SYNTH"} << false << 5
            << "vantrel: --set 17:1=1: unknown channel 17: channels are 1 to 16";
        QTest::newRow("missing file") << QStringList{"--send", "FILE.none", "--port", "SYNTH"} << false << 5
                                      << "FILE.none: cannot open: No such file or directory";
        QTest::newRow("no such port") << QStringList{"--set", "1:21=64", "--port", "nobody:in"} << false << 4
                                      << "vantrel: there is no output port \"nobody:in\": --list-ports lists them";
        QTest::newRow("units, and no receiver named or chosen")
            << QStringList{"--set", "1:21=2kHz", "--port", "SYNTH"} << false << 5
            << "vantrel: --set 1:21=2kHz: a value in units needs its receiver: name it with --receiver (emux, "
               "fluidsynth or spessasynth)";
        QTest::newRow("remembered port absent")
            << QStringList{"--set", "1:21=64"} << true << 4
            << "vantrel: the remembered output port \"gone:in\" is absent: start it again, or choose another with --port";
    }
    void failsWithoutSending()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, remembered);
        QFETCH(int, status);
        QFETCH(QString, error);
        JackServer server;
        std::string why;
        const std::unique_ptr<TestPeer> started = startWithSynth(server, why);
        QVERIFY2(started, why.c_str());
        const TestPeer& synth = *started;
        QTemporaryDir dir;
        QVERIFY(!remembered || rememberOutput(dir.path(), "gone:in"));
        const QString path = dir.filePath("sound.txt");
        for (const auto& [name, text] : {std::pair{path, QByteArray("1:21 = 64\n1:22 = 10\n1:21 = 300\n")},
                                         std::pair{path + ".good", QByteArray("1:21 = 64\n")}}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) > 0);
        }
        arguments.replaceInStrings("SYNTH", QString::fromStdString(synth.sinkName())).replaceInStrings("FILE", path);

        QProcess program;
        QVERIFY(runAlone(program, server, arguments, {}, dir.path()));
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), error.replace("FILE", path) + '\n');
        QCOMPARE(program.exitCode(), status);
        // Whatever it had sent would have arrived before it exited.
        QCOMPARE(synth.received(), std::vector<std::uint8_t>{});
    }

    // The test note's Note Off follows its Note On after its length, or at once when the program
    // is stopped meanwhile, which then says by which signal.
    void playsTheTestNote_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("stopWith"); // 0: let it play
        QTest::addColumn<int>("status");
        QTest::newRow("its length") << QStringList{"--note", "2:64:90:200"} << 0 << 0;
        QTest::newRow("SIGTERM") << QStringList{"--note", "2:64:90:50000"} << int(SIGTERM) << 128 + SIGTERM;
        QTest::newRow("SIGINT") << QStringList{"--note", "2:64:90:50000"} << int(SIGINT) << 128 + SIGINT;
        QTest::newRow("after a value") << QStringList{"--set", "2:21=64", "--note", "2:64:90:200"} << 0 << 0;
    }
    void playsTheTestNote()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, stopWith);
        QFETCH(int, status);
        JackServer server;
        std::string why;
        const std::unique_ptr<TestPeer> started = startWithSynth(server, why);
        QVERIFY2(started, why.c_str());
        const TestPeer& synth = *started;
        const std::vector<std::uint8_t> on{0x91, 64, 90}, off{0x81, 64, 64};
        const std::vector<std::uint8_t> before = arguments.contains("--set") ? givingBackBytes({{2, 21, 64}})
                                                                             : std::vector<std::uint8_t>{};
        const auto endsWith = [](const std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& end) {
            return bytes.size() >= end.size() && std::equal(end.begin(), end.end(), bytes.end() - end.size());
        };
        QProcess program;
        QVERIFY(runAlone(program, server, arguments << "--port" << QString::fromStdString(synth.sinkName()), {}, {},
                         [&] {
                             if (stopWith == 0)
                                 return;
                             QVERIFY(QTest::qWaitFor([&] { return endsWith(synth.received(), on); }, 20000));
                             ::kill(pid_t(program.processId()), stopWith);
                         }));
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), QString());
        QCOMPARE(program.exitCode(), status);
        std::vector<std::uint8_t> expected = before;
        expected.insert(expected.end(), on.begin(), on.end());
        expected.insert(expected.end(), off.begin(), off.end());
        QCOMPARE(synth.received(), expected);
    }

    // A JACK server that is not running: no MIDI service.
    void needsAService()
    {
        JackServer server; // never started: its name is that of no server
        QProcess program;
        QTemporaryDir dir;
        QVERIFY(runAlone(program, server, {"--midi", "jack", "--set", "1:21=64"}, {}, dir.path()));
        QCOMPARE(program.exitCode(), 3);
        const QString error = QString::fromLocal8Bit(program.readAllStandardError());
        QVERIFY2(error.startsWith("vantrel: ") && error.count('\n') == 1, qPrintable(error));
    }
};

QTEST_MAIN(CommandLineJackTest)
#include "command_line_jack_test.moc"
