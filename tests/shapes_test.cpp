// SPDX-License-Identifier: GPL-3.0-or-later
// The shapes the sound page pictures, as numbers: an envelope's corners in each receiver's units,
// a corner dragged back into values, the filter's response, and what is said where a receiver's
// units cannot tell the shape.

#include "Shapes.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <map>

using nrpn::Receiver;
using Sound = std::map<int, int>; // parameter: kept value
using Seconds = std::vector<double>;
using Levels = std::vector<double>;
// Checks envelope and filter shapes against figures worked out by hand. Each table row holds a
// receiver and a sparse set of kept values; these become a full set of shown values, go through
// the shape functions, and the corners, response points and description that come back are
// compared with the row. Dragging is tested as the inverse: a position goes in and a stage's value
// comes out. The types declared here travel as table columns, which Qt allows only for registered
// metatypes; Levels is the same type as Seconds, so one declaration serves both.
Q_DECLARE_METATYPE(Receiver)
Q_DECLARE_METATYPE(Sound)
Q_DECLARE_METATYPE(Seconds)
Q_DECLARE_METATYPE(nrpn::Corner)

namespace {

// Builds the full set of values a receiver would show from the few a test row keeps, so a row need
// only name the parameters it is about.
nrpn::Values values(Receiver receiver, const Sound& sound)
{
    // An absent parameter must come back as nullopt, not 0: a kept 0 is a real setting, while
    // nullopt lets the receiver's own usual value stand in. On the driver an unset volume sustain
    // is full, whereas a kept 8 is already -89.25 dB.
    return nrpn::shownValues(receiver, [&](int parameter) -> std::optional<int> {
        const auto kept = sound.find(parameter);
        return kept == sound.end() ? std::nullopt : std::optional(kept->second);
    });
}

// Any name but "volume" gives the modulation envelope, so a misspelt row would quietly test that
// one.
const nrpn::Envelope& envelopeNamed(const QString& name)
{
    return name == "volume" ? nrpn::VolumeEnvelope : nrpn::ModulationEnvelope;
}

// A volume envelope on FluidSynth: 350 ms attack, 1.20 s decay to -6 dB, 800 ms release.
const Sound Plucked{{11, 350}, {13, 300}, {14, 8}, {15, 200}};

// The response's level at `hertz`, between the two points around it.
double levelAt(const std::vector<nrpn::FilterPoint>& response, double hertz)
{
    // Relies on the points rising in frequency, and on hertz being no higher than the last of
    // them, since the point found is read without a check for the end.
    const auto above = std::find_if(response.begin(), response.end(),
                                    [&](const nrpn::FilterPoint& point) { return point.hertz >= hertz; });
    // At or below the first point there is no lower neighbour to interpolate from, so the first
    // level stands.
    if (above == response.begin())
        return above->decibels;
    const auto below = above - 1;
    // Interpolates along the logarithm of frequency, so equal ratios count as equal distances: 200
    // Hz lies halfway between points at 100 and 400 Hz, as log 2 / log 4 = 0.5.
    const double along = std::log(hertz / below->hertz) / std::log(above->hertz / below->hertz);
    return below->decibels + along * (above->decibels - below->decibels);
}

} // namespace

// Qt Test runs each private slot as a test and first calls the slot of the same name ending in
// _data to fill its rows, so the two names of a pair must change together.
class ShapesTest : public QObject {
    Q_OBJECT
private slots:
    // Each corner where the receiver's units put it: the synthesizers' 4 ms delay, decay and
    // release steps against the driver's 1 ms, the driver's sustain running the other way and
    // its hold of at least 92 ms, a dB sustain as % of the modulation envelope's peak; a
    // never-set value at the receiver's usual one. The sustain is held a quarter of the other
    // stages' time, at least 50 ms.
    void corners_data()
    {
        QTest::addColumn<Receiver>("receiver");
        QTest::addColumn<QString>("envelope");
        QTest::addColumn<Sound>("sound");
        QTest::addColumn<Seconds>("seconds"); // of each corner, from the start to the release's end
        QTest::addColumn<Levels>("levels");
        QTest::addColumn<QString>("description");
        // The stages last 0.35 + 1.2 + 0.8 = 2.35 s, a quarter of which is 0.5875 s, so the
        // note-off falls at 1.55 + 0.5875 = 2.1375 s and the release ends 0.8 s later.
        QTest::newRow("fluidsynth: 4 ms steps of decay and release")
            << Receiver::FluidSynth << "volume" << Plucked << Seconds{0, 0, 0.35, 0.35, 1.55, 2.1375, 2.9375}
            << Levels{-96, -96, 0, 0, -6, -6, -96}
            << "delay 0 ms, attack 350 ms, hold 0 ms, decay 1.20 s to -6.00 dB, release 800 ms";
        // Sustain 8 is 119 steps of 0.75 dB below the full 127, hence -89.25 dB. The 92 ms hold
        // counts towards the quarter too: 0.942 / 4 = 0.2355 s after the decay's end at 0.742 s.
        QTest::newRow("emux: the same values in 1 ms steps, 8 the quiet end of its sustain")
            << Receiver::Emux << "volume" << Plucked << Seconds{0, 0, 0.35, 0.442, 0.742, 0.9775, 1.1775}
            << Levels{-96, -96, 0, 0, -89.25, -89.25, -96}
            << "delay 0 ms, attack 350 ms, hold 92.0 ms, decay 300 ms to -89.3 dB, release 200 ms";
        // A quarter of the 92 ms hold would be 23 ms, so the 50 ms minimum decides the note-off:
        // 0.092 + 0.05 = 0.142 s.
        QTest::newRow("emux: nothing kept, full sustain and the shortest hold")
            << Receiver::Emux << "volume" << Sound{} << Seconds{0, 0, 0, 0.092, 0.092, 0.142, 0.142}
            << Levels{-96, -96, 0, 0, 0, 0, -96}
            << "delay 0 ms, attack 0 ms, hold 92.0 ms, decay 0 ms to 0 dB, release 0 ms";
        QTest::newRow("spessasynth: a delay of 4 ms steps")
            << Receiver::SpessaSynth << "volume" << Sound{{10, 100}, {11, 20}}
            << Seconds{0, 0.4, 0.42, 0.42, 0.42, 0.525, 0.525} << Levels{-96, -96, 0, 0, 0, 0, -96}
            << "delay 400 ms, attack 20.0 ms, hold 0 ms, decay 0 ms to 0 dB, release 0 ms";
        // The delay comes out as 137 whole ticks: 137 x 0.725 = 99.325 ms, where the 4 ms steps of
        // the row above make 400 ms of the same value.
        QTest::newRow("emux: the same delay in the card's 0.725 ms ticks")
            << Receiver::Emux << "volume" << Sound{{10, 100}, {11, 20}}
            << Seconds{0, 0.099325, 0.119325, 0.211325, 0.211325, 0.26415625, 0.26415625}
            << Levels{-96, -96, 0, 0, 0, 0, -96}
            << "delay 99.3 ms, attack 20.0 ms, hold 92.0 ms, decay 0 ms to 0 dB, release 0 ms";
        // Sustain 40 takes 40 x 0.75 = 30 % off the peak. The depths are signed: 16 gives +150
        // cents and -10 gives -562.5, which the description rounds to -563.
        QTest::newRow("fluidsynth modulation: a sustain in % of the peak, and the depths")
            << Receiver::FluidSynth << "modulation" << Sound{{5, 100}, {7, 50}, {8, 40}, {9, 25}, {19, 16}, {24, -10}}
            << Seconds{0, 0, 0.1, 0.1, 0.3, 0.4, 0.5} << Levels{0, 0, 100, 100, 70, 70, 0}
            << "delay 0 ms, attack 100 ms, hold 0 ms, decay 200 ms to 70.0 %, release 100 ms; "
               "to pitch +150 c, to filter -563 c";
        // Sustain 119 is 8 steps of 0.75 dB below 127, so -6 dB, and 10^(-6/20) is 50.1187 % of
        // the peak. The level is compared in % though the description speaks in dB.
        QTest::newRow("emux modulation: its -6 dB sustain is half the peak")
            << Receiver::Emux << "modulation" << Sound{{5, 100}, {8, 119}}
            << Seconds{0, 0, 0.1, 0.192, 0.192, 0.242, 0.242} << Levels{0, 0, 100, 100, 50.1187, 50.1187, 0}
            << "delay 0 ms, attack 100 ms, hold 92.0 ms, decay 0 ms to -6.00 dB, release 0 ms; "
               "to pitch 0 c, to filter 0 c";
    }
    void corners()
    {
        // The fetched type and name must match the column exactly, or Qt Test stops the run.
        QFETCH(Receiver, receiver);
        QFETCH(QString, envelope);
        QFETCH(Sound, sound);
        QFETCH(Seconds, seconds);
        QFETCH(Levels, levels);
        QFETCH(QString, description);
        const nrpn::EnvelopeShape shape =
            nrpn::envelopeShape(receiver, envelopeNamed(envelope), values(receiver, sound));
        // Checked before the corners, so that a shape which was not drawn fails with its own
        // reason instead of with misplaced points.
        QVERIFY2(shape.notDrawn.empty(), shape.notDrawn.c_str());
        // Each row's two lists are read by corner number, so they need one entry for every corner,
        // in the order of the enumeration.
        for (int corner = nrpn::Start; corner < nrpn::CornerCount; ++corner) {
            const nrpn::EnvelopePoint& point = shape.corners[corner];
            QVERIFY2(std::fabs(point.seconds - seconds[corner]) < 1e-6 &&
                         std::fabs(point.level - levels[corner]) < 1e-3,
                     qPrintable(QString("corner %1 at %2 s, %3; expected %4 s, %5")
                                    .arg(corner)
                                    .arg(point.seconds)
                                    .arg(point.level)
                                    .arg(seconds[corner])
                                    .arg(levels[corner])));
        }
        QCOMPARE(QString::fromStdString(shape.description), description);
    }

    // A corner dragged gives the value of the stage it ends that puts it nearest where it was
    // let go, in the receiver's steps; the release's end with the note-off that moves with it.
    void cornerDragged_data()
    {
        QTest::addColumn<Receiver>("receiver");
        QTest::addColumn<QString>("envelope");
        QTest::addColumn<Sound>("sound");
        QTest::addColumn<nrpn::Corner>("corner");
        // A row's data must have exactly the column's type, which is why whole seconds and levels
        // are written 0.0: a plain 0 is an int and would be refused.
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("level");
        QTest::addColumn<int>("value");
        const Receiver fluid = Receiver::FluidSynth;
        QTest::newRow("the peak later") << fluid << "volume" << Plucked << nrpn::Peak << 0.5 << 0.0 << 500;
        QTest::newRow("the peak left of its start") << fluid << "volume" << Plucked << nrpn::Peak << -0.1 << 0.0 << 0;
        QTest::newRow("the peak nearer no attack than 1 ms")
            << fluid << "volume" << Plucked << nrpn::Peak << 0.0004 << 0.0 << 0;
        QTest::newRow("the peak nearer 1 ms") << fluid << "volume" << Plucked << nrpn::Peak << 0.0006 << 0.0 << 1;
        // The decay is measured from the hold's end, not from the start: 2.35 - 0.35 = 2 s, or 500
        // steps of 4 ms.
        QTest::newRow("a decay of 2 s in 4 ms steps")
            << fluid << "volume" << Plucked << nrpn::DecayEnd << 2.35 << 0.0 << 500;
        QTest::newRow("a decay of 2 s in 1 ms steps")
            << Receiver::Emux << "volume" << Plucked << nrpn::DecayEnd << 2.442 << 0.0 << 2000;
        // The hold asked for is 0.55 - 0.35 = 0.2 s, nearest to two steps, 184 ms. A range of
        // values gives those two steps, and 93 is the lowest of them, just past the first 92.
        QTest::newRow("the hold in 92 ms steps, the least value of the nearest")
            << Receiver::Emux << "volume" << Plucked << nrpn::HoldEnd << 0.55 << 0.0 << 93;
        // A longer release also lengthens the sustain by a quarter of itself, so the end moves
        // 1.25 times as far as the release grows: 1.9375 + 1.25 x 1.6 = 3.9375 s. That makes the
        // release 1.6 s, 400 steps of 4 ms; measuring from the old note-off would give 450.
        QTest::newRow("the release's end, its note-off moving with it")
            << fluid << "volume" << Plucked << nrpn::ReleaseEnd << 3.9375 << 0.0 << 400;
        QTest::newRow("the sustain lower") << fluid << "volume" << Plucked << nrpn::NoteOff << 0.0 << -12.0 << 16;
        // The lowest level is 127 x 0.75 = 95.25 dB down, so anything quieter stops at 127.
        QTest::newRow("the sustain below silence") << fluid << "volume" << Plucked << nrpn::NoteOff << 0.0 << -200.0
                                                   << 127;
        // 12 dB is 16 steps of 0.75 dB, counted down from 127 because this sustain runs the other
        // way: 127 - 16 = 111.
        QTest::newRow("the driver's sustain lower")
            << Receiver::Emux << "volume" << Plucked << nrpn::NoteOff << 0.0 << -12.0 << 111;
        QTest::newRow("a modulation sustain of a quarter of the peak")
            << fluid << "modulation" << Sound{} << nrpn::NoteOff << 0.0 << 25.0 << 100;
    }
    void cornerDragged()
    {
        QFETCH(Receiver, receiver);
        QFETCH(QString, envelope);
        QFETCH(Sound, sound);
        QFETCH(nrpn::Corner, corner);
        QFETCH(double, seconds);
        QFETCH(double, level);
        QFETCH(int, value);
        // The values before the drag are needed as well as the position, since the other stages
        // decide where the dragged one starts.
        const nrpn::Values before = values(receiver, sound);
        QCOMPARE(nrpn::valueAtCorner(receiver, envelopeNamed(envelope), before, corner, seconds, level), value);
    }

    // Let go where it is, each corner keeps every value as it was.
    void cornerLetGoInPlace_data()
    {
        QTest::addColumn<Receiver>("receiver");
        QTest::addColumn<QString>("envelope");
        QTest::addColumn<Sound>("sound");
        const Sound everyStage{{4, 50}, {5, 120}, {6, 300}, {7, 700}, {8, 30}, {9, 900}};
        const Sound everyVolumeStage{{10, 50}, {11, 120}, {12, 300}, {13, 700}, {14, 30}, {15, 900}};
        for (const Receiver receiver : {Receiver::Emux, Receiver::FluidSynth, Receiver::SpessaSynth}) {
            // addRow formats its name as printf does, so every receiver gets a row of its own name
            // to be found by in a failure.
            QTest::addRow("%s volume", nrpn::receiverName(receiver)) << receiver << "volume" << everyVolumeStage;
            QTest::addRow("%s modulation", nrpn::receiverName(receiver)) << receiver << "modulation" << everyStage;
        }
        // The note-off stays 50 ms after the decay until the stages exceed 200 ms in all, so here
        // the release's end moves only as far as the release itself, not 1.25 times.
        QTest::newRow("nothing kept, the sustain held its shortest") << Receiver::Emux << "volume" << Sound{};
        // With a 20 s release, the note-off at 5 s comes wholly from the release's own quarter,
        // the case where the two depend on each other most.
        QTest::newRow("a long release after a short sound")
            << Receiver::FluidSynth << "volume" << Sound{{15, 5000}, {14, 127}};
    }
    void cornerLetGoInPlace()
    {
        QFETCH(Receiver, receiver);
        QFETCH(QString, envelope);
        QFETCH(Sound, sound);
        const nrpn::Envelope& stages = envelopeNamed(envelope);
        const nrpn::Values before = values(receiver, sound);
        const nrpn::EnvelopeShape shape = nrpn::envelopeShape(receiver, stages, before);
        // Begins after Start, which ends no stage and so has no value to give back.
        for (int corner = nrpn::DelayEnd; corner < nrpn::CornerCount; ++corner) {
            const nrpn::EnvelopePoint& point = shape.corners[corner];
            // Parameters are listed in the order of the corners that end their stages, one place
            // earlier because Start has none: DelayEnd takes the first, the delay.
            const int parameter = stages.parameters[corner - 1];
            // Stricter than the nearest position alone: a driver hold of 300 shares its 92 ms step
            // with lower values, yet 300 itself must come back, so that a click without a drag
            // changes nothing.
            QCOMPARE(nrpn::valueAtCorner(receiver, stages, before, nrpn::Corner(corner), point.seconds, point.level),
                     before[parameter]);
        }
    }

    // The low-pass response from the cutoff and the resonance in the receiver's units: flat
    // below, 3 dB down at the cutoff without resonance, a peak near it with, and 12 dB less an
    // octave well above it.
    void filterResponse_data()
    {
        QTest::addColumn<Receiver>("receiver");
        QTest::addColumn<int>("cutoffValue");
        QTest::addColumn<int>("resonanceValue");
        QTest::addColumn<double>("cutoff");    // Hz
        QTest::addColumn<double>("atCutoff");  // dB
        QTest::addColumn<double>("highest");   // dB, the peak or the flat pass band
        QTest::addColumn<QString>("description");
        QTest::newRow("fluidsynth, no resonance")
            << Receiver::FluidSynth << 64 << 0 << 974.19 << -3.01 << 0.0
            << "low-pass at 974 Hz, resonance 0 dB: -3.01 dB at the cutoff, then falling 12 dB an octave";
        // At the cutoff the level is the resonance less 3.01 dB, 11.1 - 3.01 = 8.08 once rounded.
        // The peak is a little higher and lies below the cutoff, at 935 Hz.
        QTest::newRow("fluidsynth, half the resonance")
            << Receiver::FluidSynth << 64 << 64 << 974.19 << 8.08 << 8.25
            << "low-pass at 974 Hz, resonance 11.1 dB: a peak of +8.25 dB at 935 Hz, +8.08 dB at the cutoff, "
               "then falling 12 dB an octave";
        // 165 cents lower is a factor of 2^(-165/1200) = 0.909, which takes 974.19 Hz to 885.63
        // Hz.
        QTest::newRow("spessasynth, 165 cents lower, a little less resonance")
            << Receiver::SpessaSynth << 64 << 64 << 885.63 << 7.82 << 8.01
            << "low-pass at 886 Hz, resonance 10.8 dB: a peak of +8.01 dB at 848 Hz, +7.82 dB at the cutoff, "
               "then falling 12 dB an octave";
        QTest::newRow("fluidsynth, the lowest cutoff")
            << Receiver::FluidSynth << 0 << 0 << 110.00 << -3.01 << 0.0
            << "low-pass at 110 Hz, resonance 0 dB: -3.01 dB at the cutoff, then falling 12 dB an octave";
    }
    void filterResponse()
    {
        QFETCH(Receiver, receiver);
        QFETCH(int, cutoffValue);
        QFETCH(int, resonanceValue);
        QFETCH(double, cutoff);
        QFETCH(double, atCutoff);
        QFETCH(double, highest);
        QFETCH(QString, description);
        const nrpn::FilterShape shape =
            nrpn::filterShape(receiver, values(receiver, {{21, cutoffValue}, {22, resonanceValue}}));
        QVERIFY2(shape.notDrawn.empty(), shape.notDrawn.c_str());
        QVERIFY(std::fabs(shape.cutoff - cutoff) < 0.01);
        const auto& response = shape.response;
        QCOMPARE(response.front().hertz, shape.lowest);
        QVERIFY(std::fabs(response.back().hertz - shape.highest) < 1e-6);
        // The curve is only sampled, so the level is read between points, with 0.15 dB allowed for
        // that.
        QVERIFY(std::fabs(levelAt(response, cutoff) - atCutoff) < 0.15);
        const double top = std::max_element(response.begin(), response.end(), [](const auto& a, const auto& b) {
                               return a.decibels < b.decibels;
                           })->decibels;
        // Without resonance the highest level expected is 0 dB, so this also shows that no bump
        // rises above the flat pass band.
        QVERIFY2(std::fabs(top - highest) < 0.15, qPrintable(QString::number(top)));
        // Three octaves above, whatever the resonance: 36 dB down.
        QVERIFY(std::fabs(levelAt(response, cutoff * 8) + 36.1) < 0.5);
        if (resonanceValue == 0) {
            // The -3 dB point: where the response first falls 3.01 dB below its pass band.
            const auto fallen = std::find_if(response.begin(), response.end(),
                                             [](const nrpn::FilterPoint& point) { return point.decibels < -3.0103; });
            // The curve must start above the -3 dB level and cross it within the range; only then
            // is there a point on each side to interpolate between.
            QVERIFY(fallen != response.begin() && fallen != response.end());
            const auto before = fallen - 1;
            const double along = (-3.0103 - before->decibels) / (fallen->decibels - before->decibels);
            // Turns the share of the way in dB back into a frequency by ratio, the reverse of
            // levelAt. The result may be 0.01 octave, 12 cents, from the cutoff.
            const double minus3 = before->hertz * std::pow(fallen->hertz / before->hertz, along);
            QVERIFY2(std::fabs(std::log2(minus3 / cutoff)) < 0.01, qPrintable(QString::number(minus3)));
        }
        QCOMPARE(QString::fromStdString(shape.description), description);
    }

    // Where the receiver's units cannot tell the shape, nothing is drawn and words say why.
    void notDrawn_data()
    {
        QTest::addColumn<Receiver>("receiver");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("said");
        QTest::newRow("raw values: an envelope") << Receiver::Raw << "volume" << "the values are raw";
        QTest::newRow("raw values: the filter") << Receiver::Raw << "filter" << "the values are raw";
        // Only the start of what is said is given, as the test looks for this text anywhere within
        // the reason.
        QTest::newRow("the driver's cutoff")
            << Receiver::Emux << "filter"
            << "the unit of 21 Initial filter is not known. The driver moves the cutoff 50 cents";
    }
    void notDrawn()
    {
        QFETCH(Receiver, receiver);
        QFETCH(QString, picture);
        QFETCH(QString, said);
        // One set of values serves both pictures, a cutoff for the filter and an attack for the
        // envelope, so a refusal cannot come from having nothing set.
        const nrpn::Values shown = values(receiver, {{21, 64}, {11, 350}});
        const std::string why = picture == "filter"
                                    ? nrpn::filterShape(receiver, shown).notDrawn
                                    : nrpn::envelopeShape(receiver, envelopeNamed(picture), shown).notDrawn;
        QVERIFY2(QString::fromStdString(why).contains(said), why.c_str());
        // A reason alone is not enough: the response must also be empty, so that no curve can be
        // drawn beside the words.
        if (picture == "filter")
            QVERIFY(nrpn::filterShape(receiver, shown).response.empty());
    }
};

// Supplies main without creating an application object, as the shapes are plain calculation. The
// moc output is included after the class because Q_OBJECT stands in a source file, not a header.
QTEST_APPLESS_MAIN(ShapesTest)
#include "shapes_test.moc"
