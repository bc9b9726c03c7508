// SPDX-License-Identifier: GPL-3.0-or-later
// The sound page's envelope times for SpessaSynth against SpessaSynth's sound: an attack and a
// release typed on the page, the page's test note played, everything the window sent rendered by
// spessasynth_core with the note's Note Off its length later (envelope.mjs), and the times the
// note took to rise and to die away compared with what the fields show.

#include "../PageActions.h"
#include "NodeScript.h"

#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>

#include <cmath>
#include <optional>

namespace {

// Measured against shown: well beyond the few percent the organ's own level wavers by, well
// within a unit four times too long or too short.
constexpr double Tolerance = 0.15;
// The note is held this long beyond its attack, for envelope.mjs to take its full level.
constexpr int HeldBeyondAttackMs = 400;

// What envelope.mjs measures in `lines` ("attack" and "release", in ms); empty when it failed.
QMap<QString, double> measuredTimes(const QByteArray& lines)
{
    return scriptFindings(VANTREL_ENVELOPE, lines, [](const QByteArray& ms) { return ms.toDouble(); });
}

// A time field's reading in ms ("350 ms", "1.50 s"); none when it shows no time.
std::optional<double> shownMs(const QString& reading)
{
    static const QRegularExpression form(R"(^(\d+(?:\.\d+)?) (ms|s)$)");
    const QRegularExpressionMatch shown = form.match(reading);
    if (!shown.hasMatch())
        return std::nullopt;
    return shown.captured(1).toDouble() * (shown.captured(2) == "s" ? 1000 : 1);
}

} // namespace

class PageSoundTest : public QObject {
    Q_OBJECT
private slots:
    void envelopeSoundsAsShown_data()
    {
        QTest::addColumn<QString>("attack");
        QTest::addColumn<QString>("release");
        QTest::newRow("short attack, release in ms") << "50 ms" << "300 ms";
        QTest::newRow("release in s") << "300 ms" << "1.5 s";
        QTest::newRow("attack in s, short release") << "1.2 s" << "80 ms";
    }
    void envelopeSoundsAsShown()
    {
        QFETCH(QString, attack);
        QFETCH(QString, release);
        Panel panel;
        SoundPage& page = openSpessaSynthPage(panel);
        type(row(page, 11), attack);
        type(row(page, 15), release);
        const QString attackReading = row(page, 11).field()->text();
        const QString releaseReading = row(page, 15).field()->text();
        const std::optional<double> attackShown = shownMs(attackReading);
        const std::optional<double> releaseShown = shownMs(releaseReading);
        QVERIFY2(attackShown && releaseShown, qPrintable("the fields show " + attackReading + " and " + releaseReading));

        auto* length = page.findChild<QSpinBox*>("noteLength");
        const int lengthMs = int(std::lround(*attackShown)) + HeldBeyondAttackMs;
        length->setFocus();
        length->selectAll();
        QTest::keyClicks(length, QString::number(lengthMs));
        QTest::keyClick(length, Qt::Key_Return);
        QCOMPARE(length->value(), lengthMs);
        QTest::mouseClick(page.findChild<QPushButton*>("notePlay"), Qt::LeftButton);
        const std::size_t untilNoteOff = panel.service.sentBytes().size();
        QTRY_VERIFY_WITH_TIMEOUT(panel.service.sentBytes().size() > untilNoteOff, lengthMs + 5000);

        // The synth gets the Note Off the note's length after its Note On, as the model sends it.
        const std::vector<Bytes> sent = panel.service.sentBytes();
        QByteArray lines;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (i == untilNoteOff)
                lines += "wait " + QByteArray::number(lengthMs) + '\n';
            lines += hexLine(sent[i]);
        }
        const QMap<QString, double> measured = measuredTimes(lines);
        QVERIFY2(measured.contains("attack") && measured.contains("release"), "envelope.mjs measured nothing");
        const auto near = [](double time, double shown) { return std::abs(time / shown - 1) <= Tolerance; };
        QVERIFY2(near(measured["attack"], *attackShown),
                 qPrintable(QString("typed \"%1\", the field shows \"%2\"; SpessaSynth's note rises in %3 ms")
                                .arg(attack, attackReading)
                                .arg(measured["attack"])));
        QVERIFY2(near(measured["release"], *releaseShown),
                 qPrintable(QString("typed \"%1\", the field shows \"%2\"; SpessaSynth's note dies away in %3 ms")
                                .arg(release, releaseReading)
                                .arg(measured["release"])));
    }
};

QTEST_MAIN(PageSoundTest)
#include "page_sound_test.moc"
