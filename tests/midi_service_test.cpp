// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing the system's MIDI service: by name or VANTREL_MIDI, libjack loaded only when JACK
// is tried, and plain words when a service cannot be had. This program has no JACK module
// beside it, as an installation that lost it would not.

#include "MidiService.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <fstream>
#include <set>

namespace {

// The files mapped into this process whose names hold one of `names`.
std::set<std::string> filesMapped(std::initializer_list<const char*> names)
{
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        for (const char* name : names)
            if (line.find(name) != std::string::npos)
                files.insert(line.substr(line.find('/')));
    return files;
}

// JACK's module, libjack and the Berkeley DB that libjack brings.
std::set<std::string> jackFilesMapped()
{
    return filesMapped({"vantrel-jack", "libjack", "libdb-"});
}

// The text an opening gives, which every unavailable service refuses; the same as the service's
// own account of why it is unavailable.
std::string whyUnavailable(MidiService& service)
{
    try {
        service.openDefaultOutput();
    } catch (const MidiError& e) {
        if (e.what() != service.whyUnavailable())
            return "the opening says \"" + std::string(e.what()) + "\", the service \"" + service.whyUnavailable() + '"';
        return e.what();
    }
    return {};
}

// A listening socket at `path`, as a server leaves it; closed (the file stays) on destruction.
struct Listener {
    explicit Listener(const std::string& path) : fd(socket(AF_UNIX, SOCK_STREAM, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 1) == 0;
    }
    ~Listener() { close(fd); }
    int fd;
    bool bound = false;
};

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

class MidiServiceTest : public QObject {
    Q_OBJECT
private slots:
    // Whatever the machine offers, asking for ALSA maps nothing of JACK into the process.
    void alsaLoadsNothingOfJack()
    {
        const auto before = jackFilesMapped();
        const auto service = openSystemMidiService("VantrelTest", MidiServiceChoice{{}, "alsa", {}});
        QVERIFY(service->name() == "ALSA" || service->name() == "none");
        if (service->name() == "none")
            QVERIFY2(contains(whyUnavailable(*service), "The ALSA sequencer could not be opened"),
                     whyUnavailable(*service).c_str());
        QVERIFY(jackFilesMapped() == before);
    }

    // Without a sequencer's device libasound is never loaded, nor its module: a start without
    // any service carries nothing of ALSA.
    void withoutASequencerNothingOfAlsaIsLoaded()
    {
        if (access("/dev/snd/seq", F_OK) == 0)
            QSKIP("this machine has an ALSA sequencer");
        const auto service = openSystemMidiService("VantrelTest", MidiServiceChoice{{}, "alsa", {}});
        QCOMPARE(service->name(), std::string("none"));
        QVERIFY2(contains(service->whyUnavailable(), "(/dev/snd/seq: No such file or directory)"),
                 service->whyUnavailable().c_str());
        QCOMPARE(filesMapped({"vantrel-alsa", "libasound"}), std::set<std::string>());
    }

    // What JACK2, JACK1 and PipeWire leave while they run, against what they leave besides.
    void jackServerTraces_data()
    {
        QTest::addColumn<QString>("sockets");
        QTest::addColumn<QString>("folders");
        QTest::addColumn<QString>("files");
        QTest::addColumn<bool>("mayRun");
        QTest::newRow("nothing") << "" << "" << "" << false;
        QTest::newRow("JACK2 server") << "shm/jack_default_1000_0" << "" << "" << true;
        QTest::newRow("JACK2 named server") << "shm/jack_my-studio_0_0" << "" << "" << true;
        QTest::newRow("JACK2 leftovers") << "" << "shm/jack_db-1000"
                                         << "shm/jack_sem.1000_default_system shm/jack-shm-registry" << false;
        QTest::newRow("JACK1 server") << "" << "shm/jack-1000" << "" << true;
        QTest::newRow("JACK1 shared server") << "" << "shm/jack" << "" << true;
        QTest::newRow("PipeWire") << "run/pipewire-0" << "" << "" << true;
        QTest::newRow("other sockets") << "run/pulse-native shm/other_0" << "" << "run/pipewire-0.lock" << false;
        QTest::newRow("a file named as PipeWire's socket") << "" << "" << "run/pipewire-0" << false;
    }
    void jackServerTraces()
    {
        QFETCH(QString, sockets);
        QFETCH(QString, folders);
        QFETCH(QString, files);
        QFETCH(bool, mayRun);
        QTemporaryDir root;
        const QString shm = root.filePath("shm"), run = root.filePath("run");
        QVERIFY(QDir().mkpath(shm) && QDir().mkpath(run));
        std::vector<std::unique_ptr<Listener>> listeners;
        for (const QString& name : sockets.split(' ', Qt::SkipEmptyParts)) {
            listeners.push_back(std::make_unique<Listener>(root.filePath(name).toStdString()));
            QVERIFY(listeners.back()->bound);
        }
        for (const QString& name : folders.split(' ', Qt::SkipEmptyParts))
            QVERIFY(QDir().mkpath(root.filePath(name)));
        for (const QString& name : files.split(' ', Qt::SkipEmptyParts)) {
            QFile file(root.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QCOMPARE(jackServerMayRun(shm.toStdString(), {(run + "/pipewire-0").toStdString()}), mayRun);
    }

    void unknownServiceIsNamed_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("expected");
        QTest::newRow("chosen") << "pulse" << "" << "Unknown MIDI service \"pulse\" in the command line";
        QTest::newRow("from the environment") << "" << "oss" << "Unknown MIDI service \"oss\" in VANTREL_MIDI";
        QTest::newRow("the choice wins") << "midi" << "jack" << "Unknown MIDI service \"midi\" in the command line";
    }
    void unknownServiceIsNamed()
    {
        QFETCH(QString, choice);
        QFETCH(QString, environment);
        QFETCH(QString, expected);
        const auto service =
            openSystemMidiService("VantrelTest", MidiServiceChoice{choice.toStdString(), environment.toStdString(), {}});
        QCOMPARE(service->name(), std::string("none"));
        QVERIFY(service->outputPorts().empty() && service->inputPorts().empty());
        const std::string why = whyUnavailable(*service);
        QVERIFY2(contains(why, expected.toStdString() + ". Use alsa or jack"), why.c_str());
    }

    // Without its module the JACK service is unavailable, saying why in the loader's words, and
    // libjack stays out of the process.
    void missingJackModuleIsSaidPlainly()
    {
        const auto before = jackFilesMapped();
        const auto service = openSystemMidiService("VantrelTest", MidiServiceChoice{{}, "jack", {}});
        QCOMPARE(service->name(), std::string("none"));
        const std::string why = whyUnavailable(*service);
        QVERIFY2(contains(why, "Vantrel's JACK module could not be loaded ("), why.c_str());
        QVERIFY2(contains(why, "vantrel-jack.so: cannot open shared object file: No such file or directory"), why.c_str());
        QVERIFY2(!contains(why, "JACK server"), why.c_str());
        QVERIFY(jackFilesMapped() == before);
    }
};

QTEST_GUILESS_MAIN(MidiServiceTest)
#include "midi_service_test.moc"
