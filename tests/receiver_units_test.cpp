// SPDX-License-Identifier: GPL-3.0-or-later
// Each receiver's reading of the AWE NRPN values, typed readings read back, where a never-set
// slider starts, the sound page slider's steps, and the receiver behind a port's name.

#include "ControlerInfo.h"
#include "ReceiverUnits.h"

#include <QTest>

#include <algorithm>
#include <optional>
#include <vector>

using nrpn::Receiver;
using nrpn::TypedValue;
using OptionalReceiver = std::optional<Receiver>;
// Checks, with Qt Test tables, how a value of an AWE NRPN parameter is put into words for one
// receiver and how typed words become a value again. A _data function fills rows, and the slot it
// is named after fetches each row and compares it with what the nrpn functions return. Fixed
// tables hold literal expectations, while the sweeps over nrpn::Receivers and ControlerInfo take
// their ranges from the program's own tables. The three declarations let these types travel in
// table columns, so they have to precede the first addColumn that uses them. Rows share no state.
Q_DECLARE_METATYPE(Receiver)
Q_DECLARE_METATYPE(OptionalReceiver)
Q_DECLARE_METATYPE(TypedValue::Outcome)

namespace {

// The row is named after its inputs, so a failure tells receiver, parameter and value at once. The
// streamed values must keep the order of the addColumn calls in readingsAreTheReceiversOwn_data,
// and the text is wrapped in a QString because a column takes just its declared type.
void addReading(Receiver receiver, int parameter, int value, const char* text)
{
    QTest::addRow("%s %d at %d", nrpn::receiverName(receiver), parameter, value) << receiver << parameter << value
                                                                               << QString(text);
}

// An empty message is an expectation too: the test then requires that none came back. The shown
// value is part of the row name because one text can be typed from two places, as "+5000 c" is
// from 0 and from 100.
void addTyped(Receiver receiver, int parameter, const char* text, int shown, TypedValue::Outcome outcome, int value,
              const char* message = "")
{
    QTest::addRow("%s %d: \"%s\" from %d", nrpn::receiverName(receiver), parameter, text, shown)
        << receiver << parameter << QString(text) << shown << outcome << value << QString(message);
}

} // namespace

class ReceiverUnitsTest : public QObject {
    Q_OBJECT
private slots:
    // Physical readings other than zero are rounded to three significant digits: 5900 steps of 4
    // ms are 23600 ms, shown as 23.6 s, and 5940 steps are 23.76 s, shown as 23.8 s.
    void readingsAreTheReceiversOwn_data()
    {
        QTest::addColumn<Receiver>("receiver");
        QTest::addColumn<int>("parameter");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("text");
        // Times: 4 ms steps in the synthesizers, milliseconds in the driver's ticks and codes.
        addReading(Receiver::FluidSynth, 0, 0, "0 ms");
        addReading(Receiver::FluidSynth, 0, 87, "348 ms");
        addReading(Receiver::FluidSynth, 0, 5900, "23.6 s");
        addReading(Receiver::SpessaSynth, 13, 5940, "23.8 s");
        addReading(Receiver::FluidSynth, 5, 5940, "5.94 s");
        addReading(Receiver::FluidSynth, 12, 8191, "8.19 s");
        addReading(Receiver::Emux, 0, 1, "0.725 ms");
        // The driver counts whole ticks of 0.725 ms. 3 ms holds four of them, so the reading is
        // 2.90 ms and not 3 ms.
        addReading(Receiver::Emux, 4, 3, "2.90 ms");
        addReading(Receiver::Emux, 10, 5900, "5.90 s");
        // Hold goes in steps of 92 ms, rounded up, with one step as the least: 0 gives 92 ms, 93
        // gives two steps or 184 ms, and 8191 in the row after gives 90 steps, 8.28 s.
        addReading(Receiver::Emux, 6, 0, "92.0 ms");
        addReading(Receiver::Emux, 6, 93, "184 ms");
        addReading(Receiver::Emux, 12, 8191, "8.28 s");
        addReading(Receiver::Emux, 9, 5940, "5.94 s");
        // LFO rates, and what each takes 0 for.
        addReading(Receiver::FluidSynth, 1, 0, "0.000792 Hz");
        addReading(Receiver::SpessaSynth, 3, 0, "8.18 Hz");
        addReading(Receiver::Emux, 1, 0, "0 Hz");
        // A step is 0.084 Hz, so 127 steps are 10.668 Hz, shown as 10.7 Hz.
        addReading(Receiver::FluidSynth, 3, 127, "10.7 Hz");
        addReading(Receiver::Emux, 3, 1, "0.0840 Hz");
        // Sustain: attenuation in the synthesizers, the driver's level the other way round.
        addReading(Receiver::FluidSynth, 14, 127, "-95.3 dB");
        addReading(Receiver::SpessaSynth, 14, 0, "0 dB");
        addReading(Receiver::FluidSynth, 8, 0, "100 %");
        // A step is 0.75 dB in parameter 14 and 0.75 percent in parameter 8. 127 steps take away
        // 95.25 in both, which leaves -95.3 dB there and 4.75 % here.
        addReading(Receiver::FluidSynth, 8, 127, "4.75 %");
        addReading(Receiver::Emux, 14, 0, "-95.3 dB");
        addReading(Receiver::Emux, 8, 127, "0 dB");
        // Pitch: the pitch wheel in FluidSynth, cents elsewhere; the driver's negative LFO depth.
        addReading(Receiver::FluidSynth, 16, 8191, "+200 c");
        addReading(Receiver::FluidSynth, 16, -8192, "-200 c");
        // 6144 is three quarters of 8192, and three quarters of the wheel's 200 cents are 150.
        addReading(Receiver::FluidSynth, 16, 6144, "+150 c");
        addReading(Receiver::SpessaSynth, 16, 8191, "+8190 c");
        addReading(Receiver::Emux, 16, -150, "-150 c");
        addReading(Receiver::FluidSynth, 17, -127, "-1190 c");
        // A step is 9.375 cents: 16 steps are exactly 150, and 127 steps are 1190.6, shown as
        // 1190.
        addReading(Receiver::SpessaSynth, 18, 16, "+150 c");
        // In parameters 17 and 18 a negative value reads as the full positive depth, so -1 already
        // gives what 127 steps would. Parameter 19 keeps its sign.
        addReading(Receiver::Emux, 17, -1, "+1190 c");
        addReading(Receiver::Emux, 18, -127, "+1190 c");
        addReading(Receiver::Emux, 19, -127, "-1190 c");
        addReading(Receiver::FluidSynth, 19, 0, "0 c");
        // LFO to volume, saturating in the driver.
        addReading(Receiver::FluidSynth, 20, 127, "23.8 dB");
        // 63 steps of 0.1875 dB are 11.8 dB, still on the same scale as FluidSynth. Just above,
        // the driver stops at 11.9 dB, where FluidSynth goes on to 23.8 dB.
        addReading(Receiver::Emux, 20, 63, "11.8 dB");
        addReading(Receiver::Emux, 20, 127, "11.9 dB");
        // Filter: the synthesizers 165 cents apart, the driver's unknown base.
        addReading(Receiver::FluidSynth, 21, 0, "110 Hz");
        addReading(Receiver::FluidSynth, 21, 127, "8.34 kHz");
        // 110 Hz to 100 Hz is a ratio of 1.1, the 165 cents. Both scales rise 59 cents a step: 127
        // steps are 7493 cents, or about 75.8 times the base, which gives 8.34 kHz and 7.58 kHz.
        addReading(Receiver::SpessaSynth, 21, 0, "100 Hz");
        addReading(Receiver::SpessaSynth, 21, 127, "7.58 kHz");
        addReading(Receiver::Emux, 21, 127, "127");
        addReading(Receiver::FluidSynth, 22, 127, "22.0 dB");
        addReading(Receiver::SpessaSynth, 22, 127, "21.5 dB");
        addReading(Receiver::Emux, 22, 127, "127");
        addReading(Receiver::FluidSynth, 23, -64, "-3600 c");
        addReading(Receiver::SpessaSynth, 23, 63, "+3540 c");
        addReading(Receiver::FluidSynth, 24, 127, "+7140 c");
        addReading(Receiver::Emux, 24, -127, "-7140 c");
        // SpessaSynth holds parameter 24 within -64 to 63. 127 therefore reads as 63 steps of
        // 56.25 cents, 3543.75 and so +3540 c, while FluidSynth follows it to 127 steps and +7140
        // c.
        addReading(Receiver::SpessaSynth, 24, 127, "+3540 c");
        addReading(Receiver::SpessaSynth, 24, -127, "-3600 c");
        // Sends.
        addReading(Receiver::FluidSynth, 25, 255, "19.9 %");
        // 255 is the whole in SpessaSynth, but 255/256 of 20 percent in FluidSynth, hence the 19.9
        // % above.
        addReading(Receiver::SpessaSynth, 26, 255, "100 %");
        addReading(Receiver::SpessaSynth, 25, 0, "0 %");
        addReading(Receiver::Emux, 26, 255, "255");
        addReading(Receiver::Raw, 16, -8192, "-8192");
        addReading(Receiver::Raw, 21, 64, "64");
    }
    void readingsAreTheReceiversOwn()
    {
        QFETCH(Receiver, receiver);
        QFETCH(int, parameter);
        QFETCH(int, value);
        QFETCH(QString, text);
        // The whole text is compared, so sign, spacing, unit and number of digits are all part of
        // what is checked.
        QCOMPARE(QString::fromStdString(nrpn::unitText(receiver, parameter, value)), text);
    }

    void onlyTheDriversUnstatedUnitsShowRaw()
    {
        for (Receiver receiver : nrpn::Receivers)
            for (int parameter = 0; parameter < ControlerCount; ++parameter) {
                // The Raw receiver counts as stated: bare numbers are all it has, so it owes no
                // note about an unknown unit. Its quantity is Raw all the same, which is why the
                // second comparison names it separately.
                const bool stated = !(receiver == Receiver::Emux &&
                                      (parameter == 21 || parameter == 22 || parameter == 25 || parameter == 26));
                QCOMPARE(nrpn::unknownUnit(receiver, parameter).empty(), stated);
                QCOMPARE(nrpn::quantity(receiver, parameter) == nrpn::Quantity::Raw,
                         receiver == Receiver::Raw || !stated);
            }
    }

    // The nearest value is sought on the parameter's own scale. For FluidSynth's delay, 350 ms
    // lies midway between 348 and 352 in milliseconds, but 352/350 is 1.00571 and 350/348 is
    // 1.00575, so the smaller ratio wins and 88 is expected.
    void typedReadingsGiveTheNearestValue_data()
    {
        QTest::addColumn<Receiver>("receiver");
        QTest::addColumn<int>("parameter");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("shown");
        QTest::addColumn<TypedValue::Outcome>("outcome");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("message");
        // Taken comes without a message. AtTheEnd gives a value at the limit of what the receiver
        // can do and names that limit. Unreadable gives back the shown value and says what kind of
        // text was expected.
        const auto Taken = TypedValue::Taken;
        const auto AtTheEnd = TypedValue::AtTheEnd;
        const auto Unreadable = TypedValue::Unreadable;
        // Every form of a frequency: 2 kHz is 85.1 steps above 110 Hz.
        addTyped(Receiver::FluidSynth, 21, "2k", 0, Taken, 85);
        addTyped(Receiver::FluidSynth, 21, "2 kHz", 0, Taken, 85);
        addTyped(Receiver::FluidSynth, 21, "2000 Hz", 0, Taken, 85);
        addTyped(Receiver::FluidSynth, 21, " 2000HZ ", 0, Taken, 85);
        // A bare number takes the unit of the reading on show. From 127, which reads 8.34 kHz, 2
        // means 2 kHz; from 0, which reads 110 Hz, the same frequency has to be typed as 2000.
        addTyped(Receiver::FluidSynth, 21, "2", 127, Taken, 85);
        addTyped(Receiver::FluidSynth, 21, "2000", 0, Taken, 85);
        addTyped(Receiver::SpessaSynth, 21, "2 kHz", 0, Taken, 88);
        // Text equal to the rounded reading of the last value counts as that value, not as a step
        // beyond it, so no limit is reported.
        addTyped(Receiver::FluidSynth, 21, "8.34 kHz", 0, Taken, 127);
        addTyped(Receiver::FluidSynth, 21, "20 kHz", 0, AtTheEnd, 127, "highest is 8.34 kHz");
        addTyped(Receiver::FluidSynth, 21, "50 Hz", 127, AtTheEnd, 0, "lowest is 110 Hz");
        addTyped(Receiver::FluidSynth, 1, "0 Hz", 50, AtTheEnd, 0, "lowest is 0.000792 Hz");
        // 2 Hz divided by 0.084 Hz is 23.8, so the nearest step is 24.
        addTyped(Receiver::FluidSynth, 1, "2 Hz", 0, Taken, 24);
        // Times, on a ratio scale: 350 ms is nearer 352 than 348.
        addTyped(Receiver::FluidSynth, 0, "350 ms", 0, Taken, 88);
        addTyped(Receiver::FluidSynth, 5, "350ms", 0, Taken, 350);
        addTyped(Receiver::FluidSynth, 5, "350", 100, Taken, 350);
        addTyped(Receiver::FluidSynth, 5, "1.5 s", 0, Taken, 1500);
        // 2000 is shown in seconds, so 1.5 means 1500 ms. Two rows up, from 100, the bare 350
        // means milliseconds.
        addTyped(Receiver::FluidSynth, 5, "1.5", 2000, Taken, 1500);
        addTyped(Receiver::FluidSynth, 5, ".5 S", 0, Taken, 500);
        // Zero has no ratio to another number, so a ratio scale needs a special answer for it: it
        // has to give exactly 0.
        addTyped(Receiver::FluidSynth, 5, "0", 2000, Taken, 0);
        addTyped(Receiver::FluidSynth, 0, "30 s", 0, AtTheEnd, 5900, "highest is 23.6 s");
        addTyped(Receiver::FluidSynth, 0, "-1 ms", 100, AtTheEnd, 0, "lowest is 0 ms");
        // 0 and 92 both read 92.0 ms. The upper of the two is expected, here and when 0 ms is
        // typed from the same place.
        addTyped(Receiver::Emux, 6, "92 ms", 3000, Taken, 92);
        addTyped(Receiver::Emux, 6, "0 ms", 3000, AtTheEnd, 92, "lowest is 92.0 ms");
        // Levels, pitch, sends.
        addTyped(Receiver::FluidSynth, 14, "-6 dB", 0, Taken, 8);
        addTyped(Receiver::FluidSynth, 14, "-6db", 0, Taken, 8);
        // 6 dB are eight steps of 0.75 dB. The driver's level counts them down from 127, which
        // gives 119 where FluidSynth has 8.
        addTyped(Receiver::Emux, 14, "-6", 0, Taken, 119);
        addTyped(Receiver::Emux, 20, "20 dB", 100, AtTheEnd, 64, "highest is 11.9 dB");
        addTyped(Receiver::FluidSynth, 16, "+150 c", 0, Taken, 6144);
        addTyped(Receiver::FluidSynth, 16, "150 cents", 0, Taken, 6144);
        addTyped(Receiver::FluidSynth, 16, "-50 cent", 0, Taken, -2048);
        addTyped(Receiver::FluidSynth, 16, "150", 0, Taken, 6144);
        addTyped(Receiver::FluidSynth, 16, "+201 c", 0, AtTheEnd, 8191, "highest is +200 c");
        addTyped(Receiver::SpessaSynth, 16, "-10000 c", 0, AtTheEnd, -8192, "lowest is -8190 c");
        addTyped(Receiver::SpessaSynth, 24, "+5000 c", 0, AtTheEnd, 63, "highest is +3540 c");
        // The answer is the value where the highest reading is first reached, 63, and not the
        // shown 100, although that reads no lower. The driver's 64 for 20 dB above follows the
        // same rule.
        addTyped(Receiver::SpessaSynth, 24, "+5000 c", 100, AtTheEnd, 63, "highest is +3540 c");
        addTyped(Receiver::SpessaSynth, 24, "-3600 c", 0, Taken, -64);
        // Negative values read +1190 c as well, but the positive 127 is expected.
        addTyped(Receiver::Emux, 17, "+1190 c", 50, Taken, 127);
        addTyped(Receiver::Emux, 17, "-100 c", 50, AtTheEnd, 0, "lowest is 0 c");
        addTyped(Receiver::SpessaSynth, 25, "20 %", 0, Taken, 51);
        addTyped(Receiver::SpessaSynth, 25, "20%", 0, Taken, 51);
        // 51 of 255 is exactly 20 percent in SpessaSynth. FluidSynth's top value stays just below
        // 20, so the same text ends at its limit.
        addTyped(Receiver::FluidSynth, 25, "20 %", 0, AtTheEnd, 255, "highest is 19.9 %");
        // Raw values, and the driver's where its unit is not stated.
        addTyped(Receiver::Raw, 21, "64", 0, Taken, 64);
        addTyped(Receiver::Raw, 16, "-8192", 0, Taken, -8192);
        addTyped(Receiver::Raw, 21, "200", 0, AtTheEnd, 127, "highest is 127");
        addTyped(Receiver::Raw, 21, "-1", 5, AtTheEnd, 0, "lowest is 0");
        addTyped(Receiver::Emux, 21, "100", 0, Taken, 100);
        // Where the driver's unit is not stated, a frequency cannot be converted. The text is
        // refused, and the message names the parameter's range instead of an example.
        addTyped(Receiver::Emux, 21, "2 kHz", 7, Unreadable, 7, "expected a whole number from 0 to 127");
        addTyped(Receiver::Raw, 21, "1.5", 7, Unreadable, 7, "expected a whole number from 0 to 127");
        // The wrong kind of unit, and garbage: the shown value stays.
        addTyped(Receiver::FluidSynth, 21, "350 ms", 64, Unreadable, 64, "expected a frequency, such as 974 Hz");
        addTyped(Receiver::FluidSynth, 0, "2 kHz", 87, Unreadable, 87, "expected a time, such as 348 ms");
        addTyped(Receiver::FluidSynth, 16, "6 dB", 0, Unreadable, 0, "expected a pitch in cents, such as 0 c");
        addTyped(Receiver::FluidSynth, 14, "20 %", 0, Unreadable, 0, "expected a level in dB, such as 0 dB");
        addTyped(Receiver::SpessaSynth, 25, "20 c", 0, Unreadable, 0, "expected a percentage, such as 0 %");
        // The text has to be a plain number and a unit from start to end. A lenient number parser
        // would accept inf and 1e3, or stop after the 1 of "1,5 s" and drop the rest.
        for (const char* garbage : {"", "  ", "abc", "1,5 s", "--3", "1.2.3", "5 ms x", "ms", "+", "inf", "1e3 ms"})
            addTyped(Receiver::FluidSynth, 5, garbage, 40, Unreadable, 40, "expected a time, such as 40.0 ms");
    }
    void typedReadingsGiveTheNearestValue()
    {
        QFETCH(Receiver, receiver);
        QFETCH(int, parameter);
        QFETCH(QString, text);
        QFETCH(int, shown);
        QFETCH(TypedValue::Outcome, outcome);
        QFETCH(int, value);
        QFETCH(QString, message);
        const TypedValue typed = nrpn::readTypedValue(receiver, parameter, text.toStdString(), shown);
        QCOMPARE(typed.outcome, outcome);
        QCOMPARE(typed.value, value);
        QCOMPARE(QString::fromStdString(typed.message), message);
    }

    // Each parameter is tried at both ends of its range, and at 0 where the range goes below it.
    // The opposite end goes along as the place from which the second reading is typed.
    void shownReadingsReadBack_data()
    {
        QTest::addColumn<Receiver>("receiver");
        QTest::addColumn<int>("parameter");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("otherEnd");
        for (Receiver receiver : nrpn::Receivers)
            for (int parameter = 0; parameter < ControlerCount; ++parameter) {
                const TControlerInfo& info = ControlerInfo[parameter];
                QTest::addRow("%s %d at %d", nrpn::receiverName(receiver), parameter, info.Min)
                    << receiver << parameter << info.Min << info.Max;
                if (info.Min < 0)
                    QTest::addRow("%s %d at 0", nrpn::receiverName(receiver), parameter)
                        << receiver << parameter << 0 << info.Max;
                QTest::addRow("%s %d at %d", nrpn::receiverName(receiver), parameter, info.Max)
                    << receiver << parameter << info.Max << info.Min;
            }
    }
    void shownReadingsReadBack()
    {
        QFETCH(Receiver, receiver);
        QFETCH(int, parameter);
        QFETCH(int, value);
        QFETCH(int, otherEnd);
        const std::string text = nrpn::unitText(receiver, parameter, value);
        const TypedValue kept = nrpn::readTypedValue(receiver, parameter, text, value);
        // Typing the reading on show must not move the slider, even where several values share it.
        // The driver's hold reads 92.0 ms at 0 and at 92, and typed while 0 is shown it has to
        // stay 0.
        QCOMPARE(kept.outcome, TypedValue::Taken);
        QCOMPARE(kept.value, value);
        // From elsewhere, three digits may stand for a neighbour, but one that reads the same.
        const TypedValue moved = nrpn::readTypedValue(receiver, parameter, text, otherEnd);
        // Here the value itself may differ, as with 92 for 0 in the driver's hold, so the two
        // readings are compared instead.
        QCOMPARE(moved.outcome, TypedValue::Taken);
        QCOMPARE(nrpn::unitText(receiver, parameter, moved.value), text);
    }

    void neverSetSlidersStartAtTheReceiversDefault_data()
    {
        QTest::addColumn<Receiver>("receiver");
        QTest::addColumn<int>("parameter");
        QTest::addColumn<int>("value");
        // 13500 cents is above every value; 0 cents (8.18 Hz) is 97.3 steps of 0.084 Hz.
        QTest::newRow("fluidsynth filter") << Receiver::FluidSynth << 21 << 127;
        QTest::newRow("spessasynth filter") << Receiver::SpessaSynth << 21 << 127;
        QTest::newRow("fluidsynth LFO") << Receiver::FluidSynth << 1 << 97;
        QTest::newRow("spessasynth LFO") << Receiver::SpessaSynth << 3 << 0;
        QTest::newRow("fluidsynth delay") << Receiver::FluidSynth << 0 << 0;
        QTest::newRow("fluidsynth attack") << Receiver::FluidSynth << 5 << 0;
        QTest::newRow("fluidsynth Env1 sustain") << Receiver::FluidSynth << 8 << 0;
        QTest::newRow("spessasynth Env2 sustain") << Receiver::SpessaSynth << 14 << 0;
        QTest::newRow("fluidsynth pitch") << Receiver::FluidSynth << 16 << 0;
        QTest::newRow("spessasynth chorus") << Receiver::SpessaSynth << 25 << 0;
        // The driver's sustain is a level, so its 0 dB is 127, while the synthesizers count
        // attenuation and start at 0.
        QTest::newRow("emux sustain") << Receiver::Emux << 14 << 127;
        QTest::newRow("emux filter") << Receiver::Emux << 21 << 127;
        QTest::newRow("emux hold") << Receiver::Emux << 6 << 0;
        QTest::newRow("emux Env1 to filter") << Receiver::Emux << 24 << 0;
        QTest::newRow("raw pitch") << Receiver::Raw << 16 << 0;
        // Without a receiver's default to go by, Raw starts at 0, even for the filter, where the
        // other three start at 127.
        QTest::newRow("raw filter") << Receiver::Raw << 21 << 0;
    }
    void neverSetSlidersStartAtTheReceiversDefault()
    {
        QFETCH(Receiver, receiver);
        QFETCH(int, parameter);
        QFETCH(int, value);
        QCOMPARE(nrpn::usualDefault(receiver, parameter), value);
    }

    void sliderStepsCoverTheRange_data()
    {
        QTest::addColumn<int>("parameter");
        QTest::addColumn<bool>("time");
        // The time parameters are listed by hand, so the expectation does not come from the
        // functions under test. A new time parameter has to be added here, or its slider is
        // expected to have one step a value.
        const std::vector<int> times{0, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 15};
        for (int parameter = 0; parameter < ControlerCount; ++parameter)
            QTest::addRow("%d", parameter)
                << parameter << (std::find(times.begin(), times.end(), parameter) != times.end());
    }
    void sliderStepsCoverTheRange()
    {
        QFETCH(int, parameter);
        QFETCH(bool, time);
        const TControlerInfo& info = ControlerInfo[parameter];
        const int count = nrpn::stepCount(parameter);
        QCOMPARE(nrpn::valueAtStep(parameter, 0), info.Min);
        QCOMPARE(nrpn::valueAtStep(parameter, count - 1), info.Max);
        // Other sliders have one step for each value, both ends included: a range of 0 to 127
        // needs 128 steps.
        if (!time)
            QCOMPARE(count, info.Max - info.Min + 1);
        else
            QVERIFY2(count < 256, "a time slider is a log scale, not one step a value");
        // Values have to rise strictly. If two steps shared a value, stepOf could not lead back to
        // both of them.
        for (int step = 1; step < count; ++step) {
            const int previous = nrpn::valueAtStep(parameter, step - 1);
            const int value = nrpn::valueAtStep(parameter, step);
            QVERIFY(value > previous);
            QCOMPARE(nrpn::stepOf(parameter, value), step);
            // In the upper half of a time slider each step is the same few percent.
            if (time && step > count / 2 && step < count - 1)
                QVERIFY2(value > previous * 1.02 && value < previous * 1.04, qPrintable(QString::number(value)));
        }
        // Any value goes to a nearest position.
        for (int value = info.Min; value <= info.Max; value += time ? 1 : 97) {
            // Times are tried value by value, the others in strides of 97, which still makes 169
            // checks over the 16384 values of parameter 16.
            const int step = nrpn::stepOf(parameter, value);
            // Comparing with the two neighbours is enough: values rise with the step, so no
            // position farther off can be nearer than both. A tie passes.
            const int distance = std::abs(nrpn::valueAtStep(parameter, step) - value);
            for (int neighbour : {step - 1, step + 1})
                if (neighbour >= 0 && neighbour < count)
                    QVERIFY(distance <= std::abs(nrpn::valueAtStep(parameter, neighbour) - value));
        }
    }

    void portNamesTellTheReceiver_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<OptionalReceiver>("receiver");
        // The column's type is the optional, so a receiver is wrapped before it is streamed in. A
        // bare Receiver would be a different type from the column's.
        const OptionalReceiver none;
        QTest::newRow("SB Live!") << "Emu10k1 WaveTable:Emu10k1 Port 0" << OptionalReceiver(Receiver::Emux);
        QTest::newRow("upper case") << "EMU10K1 WAVETABLE:EMU10K1 PORT 3" << OptionalReceiver(Receiver::Emux);
        QTest::newRow("Audigy") << "Audigy WaveTable:Audigy Port 1" << OptionalReceiver(Receiver::Emux);
        QTest::newRow("AWE") << "AWE Wave Table:Emu8000 Port 0" << OptionalReceiver(Receiver::Emux);
        QTest::newRow("a2j") << "a2j:Emu10k1 WaveTable [17] (playback): Emu10k1 Port 0" << OptionalReceiver(Receiver::Emux);
        // The chip's name alone must not decide. It also stands in the name of the card's MIDI
        // socket, and what is plugged in there is unknown, so the result is no receiver.
        QTest::newRow("SB Live! MIDI socket") << "SB Live! Value [CT4832]:EMU10K1 MPU-401 (UART)" << none;
        QTest::newRow("Audigy MIDI socket") << "Audigy 2 ZS [SB0350]:Audigy MPU-401 (UART)" << none;
        QTest::newRow("FluidSynth ALSA") << "FLUID Synth (4242):Synth input port (4242:0)"
                                         << OptionalReceiver(Receiver::FluidSynth);
        QTest::newRow("FluidSynth JACK") << "fluidsynth-midi:midi_00" << OptionalReceiver(Receiver::FluidSynth);
        QTest::newRow("FluidSynth JACK short") << "fluidsynth:midi_00" << OptionalReceiver(Receiver::FluidSynth);
        QTest::newRow("SpessaSynth") << "SpessaSynth:MIDI in" << OptionalReceiver(Receiver::SpessaSynth);
        QTest::newRow("Midi Through") << "Midi Through:Midi Through Port-0" << none;
        QTest::newRow("TiMidity") << "TiMidity:TiMidity port 0" << none;
        QTest::newRow("nothing") << "" << none;
    }
    void portNamesTellTheReceiver()
    {
        QFETCH(QString, port);
        QFETCH(OptionalReceiver, receiver);
        QVERIFY(nrpn::receiverOfPort(port.toStdString()) == receiver);
    }

    // A name has to lead back to its own receiver, which also means that no two receivers share
    // one. An unknown name gives an empty result, not a default.
    void receiverNamesReadBack()
    {
        for (Receiver receiver : nrpn::Receivers)
            QVERIFY(nrpn::receiverNamed(nrpn::receiverName(receiver)) == receiver);
        QVERIFY(!nrpn::receiverNamed("timidity"));
    }
};

// No check here needs an application object. The moc output is included below because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_APPLESS_MAIN(ReceiverUnitsTest)
#include "receiver_units_test.moc"
