// SPDX-License-Identifier: GPL-3.0-or-later
// `vantrel --list-ports`, the built program, on a private JACK server with a synth on it: JACK
// named, and JACK found by itself where there is no ALSA sequencer; and on a server that is
// stopped (SIGSTOP), where it gives up.

#include "JackServer.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Runs the program with `arguments` on `server` until it exits (false when it does not within a
// minute). The program is the JACK client "Vantrel", and libjack names a client's socket after
// the client alone: one such run at a time on this machine, as in e2e_xvfb.sh.
bool runAlone(QProcess& program, const JackServer& server, const QStringList& arguments)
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
    program.setProcessEnvironment(environment);
    program.start(VANTREL_PROGRAM, arguments);
    return program.waitForFinished(60000);
}

} // namespace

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
        QVERIFY2(server.start(&why), why.c_str());
        TestPeer synth("synth");
        QVERIFY(synth.isOpen());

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
};

QTEST_MAIN(CommandLineJackTest)
#include "command_line_jack_test.moc"
