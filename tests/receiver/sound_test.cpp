// SPDX-License-Identifier: GPL-3.0-or-later
// What the window sends changes the sound: the bytes that reach a real sink on a private JACK
// server (jack_recorder), in the order they arrive, played into a synth that applies AWE NRPNs
// (render.mjs), give the brightness the window was set to.

#include "../UserActions.h"
#include "JackTestSupport.h"
#include "JackWindow.h"

#include <QProcess>
#include <QSlider>
#include <QTest>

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

} // namespace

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
        QTest::addColumn<QString>("lastLine");
        QTest::addColumn<bool>("dark");
        QTest::newRow("filter 0: darker") << int(Qt::Key_End) << "B0 26 00" << true;
        QTest::newRow("filter 127: brighter") << int(Qt::Key_Home) << "B0 26 7F" << false;
    }
    void sliderShapesTheSound()
    {
        QFETCH(int, key);
        QFETCH(QString, lastLine);
        QFETCH(bool, dark);
        Recorder recorder;
        const std::string why = recorder.start();
        QVERIFY2(why.empty(), why.c_str());
        JackWindow window;
        const std::string shown = window.show();
        QVERIFY2(shown.empty(), shown.c_str());
        QVERIFY(pick(window.outputs(), recorder.sinkName()));
        window.channel()->setValue(1);
        QVERIFY(pick(window.parameters(), InitialFilter));
        window.clickInit();

        QSlider* slider = window.slider();
        if (slider->value() == (key == Qt::Key_End ? slider->maximum() : slider->minimum()))
            window.step(); // away first, so that the key moves it
        QTest::keyClick(slider, Qt::Key(key));
        QVERIFY(recorder.waitFor(lastLine, "B0 63 7F"));
        const QStringList record = recorder.lines();
        const int figure = brightness(record);
        qInfo("%d Hz, %d Hz without NRPNs, from:\n%s", figure, plain_, qPrintable(record.join('\n')));
        QVERIFY(figure > 0);
        if (dark)
            QVERIFY(figure < plain_ / 2);
        else
            QVERIFY(figure > plain_);
        QVERIFY(window.errors.isEmpty());
    }

private:
    JackServer server_;
    int plain_ = -1;
};

QTEST_MAIN(SoundTest)
#include "sound_test.moc"
