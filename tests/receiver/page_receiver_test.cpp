// SPDX-License-Identifier: GPL-3.0-or-later
// The sound page's readings for SpessaSynth against SpessaSynth itself: a value typed on the page,
// everything the window sent played into spessasynth_core (generators.mjs), and the generator it
// then applies compared with what the page's field shows.

#include "../PageActions.h"
#include "NodeScript.h"

#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>

#include <cmath>

namespace {

// The generator overrides SpessaSynth holds on channel 1 after `messages`, by name; empty when
// generators.mjs failed.
QMap<QString, int> generatorsAfter(const std::vector<Bytes>& messages)
{
    QByteArray lines;
    for (const Bytes& message : messages)
        lines += hexLine(message);
    return scriptFindings(VANTREL_GENERATORS, lines, [](const QByteArray& value) { return value.toInt(); });
}

// A reading of the field in the generator's SF2 unit.
double inGeneratorUnit(const QString& generator, double number, const QString& unit)
{
    if (unit == "ms")
        return 1200 * std::log2(number / 1000); // timecents
    if (unit == "s")
        return 1200 * std::log2(number);
    if (unit == "Hz")
        return 1200 * std::log2(number / 8.176); // absolute cents
    if (unit == "kHz")
        return 1200 * std::log2(number * 1000 / 8.176);
    if (unit == "%")
        return 10 * number; // per mille
    // Centibels; a sustain generator holds how far the level is below full.
    return (generator.startsWith("sustain") ? -10 : 10) * number;
}

} // namespace

class PageReceiverTest : public QObject {
    Q_OBJECT
private slots:
    void readingIsWhatSpessaSynthApplies_data()
    {
        QTest::addColumn<int>("parameter");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("generator");
        QTest::newRow("initial filter in kHz") << 21 << "2 kHz" << "initialFilterFc";
        QTest::newRow("resonance in dB") << 22 << "10 dB" << "initialFilterQ";
        QTest::newRow("attack in ms, 1 ms steps") << 11 << "350 ms" << "attackVolEnv";
        QTest::newRow("release in s, 4 ms steps") << 15 << "1.5 s" << "releaseVolEnv";
        QTest::newRow("sustain below full in dB") << 14 << "-6 dB" << "sustainVolEnv";
        QTest::newRow("reverb in %") << 26 << "50 %" << "reverbEffectsSend";
    }
    void readingIsWhatSpessaSynthApplies()
    {
        QFETCH(int, parameter);
        QFETCH(QString, typed);
        QFETCH(QString, generator);
        Panel panel;
        SoundPage& page = openSpessaSynthPage(panel);
        type(row(page, parameter), typed);

        const QString reading = row(page, parameter).field()->text();
        static const QRegularExpression form(R"(^([-+]?\d+(?:\.(\d+))?) (ms|s|Hz|kHz|dB|%)$)");
        const QRegularExpressionMatch shown = form.match(reading);
        QVERIFY2(shown.hasMatch(), qPrintable("the field shows " + reading));
        const double number = shown.captured(1).toDouble();
        const QString unit = shown.captured(3);
        const double expected = inGeneratorUnit(generator, number, unit);
        // The reading stands for anything within half its last digit; SpessaSynth keeps whole
        // numbers, truncated.
        const double halfDigit = 0.5 * std::pow(10.0, -shown.captured(2).size());
        const double tolerance = 1 + std::max(std::abs(inGeneratorUnit(generator, number + halfDigit, unit) - expected),
                                              std::abs(inGeneratorUnit(generator, number - halfDigit, unit) - expected));

        const QMap<QString, int> applied = generatorsAfter(panel.service.sentBytes());
        QVERIFY2(applied.contains(generator), qPrintable("SpessaSynth overrides only " + applied.keys().join(", ")));
        QVERIFY2(std::abs(applied[generator] - expected) <= tolerance,
                 qPrintable(QString("typed \"%1\", the field shows \"%2\": %3 %4 within %5; SpessaSynth applies %6")
                                .arg(typed, reading, generator)
                                .arg(expected, 0, 'f', 1)
                                .arg(tolerance, 0, 'f', 1)
                                .arg(applied[generator])));
    }
};

QTEST_MAIN(PageReceiverTest)
#include "page_receiver_test.moc"
