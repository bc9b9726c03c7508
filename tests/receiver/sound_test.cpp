// SPDX-License-Identifier: GPL-3.0-or-later
// What the window sends changes the sound: the bytes that reach a real sink on a private JACK
// server (jack_recorder), in the order they arrive, played into a synth that applies AWE NRPNs
// (render.mjs), give the brightness the window was set to.

#include "../UserActions.h"
#include "JackTestSupport.h"
#include "JackWindow.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSlider>
#include <QTest>

#include <cstdlib>

namespace {

// jack_recorder on the test server, and the lines it has written so far.
class Recorder {
public:
    ~Recorder()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }

    // Starts it and waits until its sink can be connected; the reason when it cannot.
    std::string start()
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(VANTREL_JACK_RECORDER, {QString::fromStdString(testServer()),
                                               QString::fromStdString(uniqueClientName("recorder"))});
        if (!process_.waitForStarted(10000))
            return "jack_recorder did not start: " + process_.errorString().toStdString();
        const QString ready = "# recording ";
        if (!QTest::qWaitFor([&] { return !lines().filter(QRegularExpression("^" + ready)).isEmpty(); }, 10000))
            return "jack_recorder did not say it was recording";
        sink_ = lines().filter(QRegularExpression("^" + ready)).first().mid(ready.size()).toStdString();
        return {};
    }

    const std::string& sinkName() const { return sink_; }

    QStringList lines()
    {
        pending_ += QString::fromLatin1(process_.readAllStandardOutput());
        const qsizetype end = pending_.lastIndexOf('\n');
        if (end >= 0) {
            lines_ += pending_.left(end).split('\n');
            pending_.remove(0, end + 1);
        }
        return lines_;
    }

    // Waits until the line `line` has arrived after the line `after` (after any line when empty).
    bool waitFor(const QString& line, const QString& after = {})
    {
        return QTest::qWaitFor(
            [&] {
                const QStringList all = lines();
                const qsizetype from = after.isEmpty() ? 0 : all.indexOf(after);
                return from >= 0 && all.indexOf(line, from) >= 0;
            },
            10000);
    }

private:
    QProcess process_;
    QString pending_;
    QStringList lines_;
    std::string sink_;
};

// The brightness render.mjs gives for a list of messages, in Hz; -1 when it gives none.
int brightness(const QStringList& messages)
{
    QProcess node;
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.start("node", {VANTREL_RENDER});
    if (!node.waitForStarted(10000))
        return -1;
    node.write(messages.join('\n').toLatin1() + '\n');
    node.closeWriteChannel();
    if (!node.waitForFinished(60000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0)
        return -1;
    bool ok = false;
    const int figure = node.readAllStandardOutput().trimmed().toInt(&ok);
    return ok ? figure : -1;
}

constexpr int InitialFilter = 21;

QString lineOf(const Bytes& message)
{
    QStringList bytes;
    for (std::uint8_t b : message)
        bytes << QString::asprintf("%02X", b);
    return bytes.join(' ');
}

// On leaving the scope, prints the record beside the figure without NRPNs when the test has
// failed.
auto reportRecordOnFailure(const QStringList& record, int plain)
{
    return qScopeGuard([record, plain] {
        if (QTest::currentTestFailed())
            qInfo("%d Hz without NRPNs; the recorder had:\n%s", plain, qPrintable(record.join('\n')));
    });
}

} // namespace

using Messages = std::vector<Bytes>;
Q_DECLARE_METATYPE(Messages)

class SoundTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        std::string why;
        QVERIFY2(server_.start(&why), why.c_str());
        plain_ = brightness({});
        QVERIFY2(plain_ > 0, "render.mjs gives no figure (receiver_test installs it)");
    }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            qInfo("jackd printed:\n%s", server_.log().c_str());
    }

    void cleanupTestCase() { server_.stop(); }

    // The slider's ends: the bottom is value 0, the top 127.
    void sliderShapesTheSound_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("dark");
        QTest::newRow("filter 0: darker") << int(Qt::Key_End) << true;
        QTest::newRow("filter 127: brighter") << int(Qt::Key_Home) << false;
    }
    void sliderShapesTheSound()
    {
        QFETCH(int, key);
        QFETCH(bool, dark);
        Recorder recorder;
        const std::string why = recorder.start();
        QVERIFY2(why.empty(), why.c_str());
        JackWindow window(JackWindow::GivenBack);
        setFilter(window, recorder, Qt::Key(key));
        if (QTest::currentTestFailed())
            return;

        const QStringList record = recorder.lines();
        const auto report = reportRecordOnFailure(record, plain_);
        const int figure = brightness(record);
        QVERIFY(figure > 0);
        if (dark)
            QVERIFY(figure < plain_ / 2);
        else
            QVERIFY(figure > plain_);
        QVERIFY(window.errors.isEmpty());
    }

    // What a sequencer sends on the window's In at a song start, to the synth as well: the
    // synth forgets the filter at the reset, and the window gives it back.
    void songStartKeepsTheSound_data()
    {
        const Bytes start{0xFA};
        const Bytes gmOn{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
        QTest::addColumn<Messages>("songStart");
        QTest::newRow("GM System On, then Start") << Messages{gmOn, start};
        QTest::newRow("Start, then GM System On") << Messages{start, gmOn};
        QTest::newRow("GS Reset, then Start")
            << Messages{{0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7}, start};
        QTest::newRow("XG System On, then Start")
            << Messages{{0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7}, start};
    }
    void songStartKeepsTheSound()
    {
        QFETCH(Messages, songStart);
        Recorder recorder;
        const std::string why = recorder.start();
        QVERIFY2(why.empty(), why.c_str());
        TestPeer sequencer("sequencer");
        QVERIFY(sequencer.isOpen());
        // The synth hears the sequencer as it hears the window, in one stream, in arrival order.
        QVERIFY(sequencer.connect(sequencer.sourceName(), recorder.sinkName()));
        JackWindow window(JackWindow::GivenBack);
        setFilter(window, recorder, Qt::Key_End);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(pick(window.inputs(), sequencer.sourceName()));
        QTRY_VERIFY_WITH_TIMEOUT(feedsMidiIn(sequencer), 10000);

        QVERIFY(sequencer.send(songStart));
        const QString last = lineOf(songStart.back());
        QVERIFY(recorder.waitFor("B0 26 00", last));
        const QStringList record = recorder.lines();
        const auto report = reportRecordOnFailure(record, plain_);
        // Up to the song start the synth has the sound of a reset; what follows gives it back.
        QStringList sent;
        for (const Bytes& message : songStart)
            sent << lineOf(message);
        const qsizetype songStarted = record.indexOf(last);
        QCOMPARE(record.mid(songStarted + 1 - sent.size(), sent.size()), sent);
        const int atStart = brightness(record.mid(0, songStarted + 1));
        QVERIFY(atStart > 0);
        QVERIFY(std::abs(atStart - plain_) * 20 <= plain_);
        const int figure = brightness(record);
        QVERIFY(figure > 0);
        QVERIFY(figure < plain_ / 2);
        QVERIFY(window.errors.isEmpty());
    }

private:
    // Out on the recorder, channel 1, "21 Initial filter", Init NRPN, then the slider moved to
    // an end by `key` (End: value 0, Home: 127); returns once the value has reached the recorder.
    void setFilter(JackWindow& window, Recorder& recorder, Qt::Key key)
    {
        const std::string shown = window.show();
        QVERIFY2(shown.empty(), shown.c_str());
        QVERIFY(pick(window.outputs(), recorder.sinkName()));
        window.channel()->setValue(1);
        QVERIFY(pick(window.parameters(), InitialFilter));
        window.clickInit();
        QSlider* slider = window.slider();
        if (slider->value() == (key == Qt::Key_End ? slider->maximum() : slider->minimum()))
            window.step(); // away first, so that the key moves it
        QTest::keyClick(slider, key);
        QVERIFY(recorder.waitFor(key == Qt::Key_End ? "B0 26 00" : "B0 26 7F", "B0 63 7F"));
    }

    JackServer server_;
    int plain_ = -1;
};

QTEST_MAIN(SoundTest)
#include "sound_test.moc"
