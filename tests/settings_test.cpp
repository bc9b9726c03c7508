// The remembered port choices: fallbacks on reading, silence on failing writes.

#include "Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class SettingsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QString path(const char* name) const { return dir_.filePath(name); }
    static settings::Opener at(const QString& path)
    {
        return [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    }

private slots:
    void firstRunReadsZeroAndCreatesNothing()
    {
        const QString file = path("first.conf");
        {
            const auto store = at(file)();
            QCOMPARE(settings::readIndex(*store, settings::InputDevice), 0);
            QCOMPARE(settings::readIndex(*store, settings::OutputDevice), 0);
        }
        QVERIFY(!QFile::exists(file));
    }

    void roundTrip_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("output");
        QTest::newRow("None, first port") << 0 << 0;
        QTest::newRow("ports") << 3 << 2;
        QTest::newRow("nothing selected") << -1 << -1;
    }
    void roundTrip()
    {
        QFETCH(int, input);
        QFETCH(int, output);
        const QString file = path("round.conf");
        settings::writeIndexes(at(file), input, output);
        const auto store = at(file)();
        QCOMPARE(settings::readIndex(*store, settings::InputDevice), input);
        QCOMPARE(settings::readIndex(*store, settings::OutputDevice), output);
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
        const QString file = path("typed.conf");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[General]\n" + line + "\n");
        f.close();
        const auto store = at(file)();
        QCOMPARE(settings::readIndex(*store, settings::OutputDevice), expected);
        QCOMPARE(settings::readIndex(*store, settings::InputDevice), 0);
    }

    void unwritableStoreIsSkippedSilently()
    {
        // A file where the folder should be: no store can be created there, even by root.
        QFile blocker(path("blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString file = path("blocker/Vantrel.conf");
        settings::writeIndexes(at(file), 1, 2);
        QVERIFY(!QFile::exists(file));

        // A folder where the file should be.
        QVERIFY(QDir(dir_.path()).mkpath("folder.conf"));
        settings::writeIndexes(at(path("folder.conf")), 1, 2);
        const auto store = at(path("folder.conf"))();
        QCOMPARE(settings::readIndex(*store, settings::OutputDevice), 0);
    }
};

QTEST_GUILESS_MAIN(SettingsTest)
#include "settings_test.moc"
