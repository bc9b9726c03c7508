// SPDX-License-Identifier: GPL-3.0-or-later
#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace nrpn {

// Turns a receiver's raw parameter values into pictures of envelopes and of a low-pass filter, and
// turns a dragged envelope corner back into a raw value. Values come from shownValues(), readings
// in real units from readingOf(), and the shapes carry corners, ticks and a description in words.
// Sustain passes through a share of the peak's amplitude, so that the receiver's unit and the
// picture's scale may differ. If a needed unit is unknown, the shape holds an explanation in
// notDrawn and no curve. valueAtCorner() rebuilds the shape with envelopeShape(), so both must
// agree on how long the sustain is drawn.
const Envelope VolumeEnvelope{{10, 11, 12, 13, 14, 15}, LevelScale::Decibels, {}};
// The depths go into the description as text and do not change the corners.
const Envelope ModulationEnvelope{
    {4, 5, 6, 7, 8, 9}, LevelScale::PercentOfPeak, {{19, "to pitch"}, {24, "to filter"}}};

namespace {

// A little below the quietest sustain any receiver takes (-95.25 dB).
constexpr double SilenceDecibels = -96;
// Sustain has a level but no time of its own, so the picture gives it this share of the other
// stages' total. valueAtCorner() solves for the release with the same two constants.
constexpr double SustainShare = 0.25;
constexpr double ShortestSustain = 0.05; // s

constexpr double LowestHertz = 20;
constexpr double HighestHertz = 20000;
constexpr int ResponsePoints = 121; // 40 a decade
// Room for the highest resonance any receiver takes (22 dB) and for the slope's first octaves.
constexpr double FilterTop = 24;
constexpr double FilterBottom = -48;
// A peak smaller than this is not worth a word.
constexpr double NamedPeak = 1; // dB

std::string label(int parameter)
{
    // Drops trailing spaces. A label of nothing but spaces becomes empty, because npos + 1 is 0.
    std::string text = ControlerInfo[parameter].Label;
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// What a picture says in the place of a shape it cannot draw without guessing; empty when every
// parameter it needs has a known unit.
template <class Parameters>
std::string whyNotDrawn(Receiver receiver, const Parameters& parameters)
{
    // The first parameter shown raw decides the message. An empty unknownUnit() there means that
    // the Raw receiver is chosen, not that one unit is missing.
    for (const int parameter : parameters) {
        if (quantity(receiver, parameter) != Quantity::Raw)
            continue;
        const std::string why = unknownUnit(receiver, parameter);
        if (why.empty())
            return "Not drawn: the values are raw. Choose the receiver to see the shape.";
        return "Not drawn: the unit of " + label(parameter) + " is not known. " + why;
    }
    return "";
}

// Time readings are in ms, while the picture's time axis is in seconds.
double seconds(Receiver receiver, int parameter, int value) { return readingOf(receiver, parameter, value) / 1000; }

// A sustain reading as a share of the peak's amplitude, and back.
double shareOfPeak(Quantity quantity, double reading)
{
    // Decibels here are of amplitude, so -6 dB is a share of about 0.5. Any other quantity is
    // taken as a percentage.
    return quantity == Quantity::Level ? std::pow(10.0, reading / 20) : reading / 100;
}
double readingOfShare(Quantity quantity, double share)
{
    // A share of zero has no logarithm, so it is given the floor of -96 dB, as are shares quieter
    // than that.
    if (quantity == Quantity::Level)
        return share > 0 ? std::max(SilenceDecibels, 20 * std::log10(share)) : SilenceDecibels;
    return 100 * share;
}

// A level of the picture's scale, and the share of the peak it stands for.
double levelOfShare(LevelScale scale, double share)
{
    return scale == LevelScale::Decibels ? readingOfShare(Quantity::Level, share) : 100 * share;
}
double shareAtLevel(LevelScale scale, double level)
{
    // The floor of the scale stands for complete silence, so it maps to exactly 0 and not to the
    // tiny share that -96 dB would give.
    if (scale == LevelScale::Decibels)
        return level <= SilenceDecibels ? 0 : shareOfPeak(Quantity::Level, level);
    return std::clamp(level / 100, 0.0, 1.0);
}

// With 0.8 s of other stages the sustain is drawn 0.2 s long. Below 0.2 s in total the minimum of
// 0.05 s takes over, so the sustain stays visible even when all times are zero.
double sustainSeconds(double otherStages) { return std::max(SustainShare * otherStages, ShortestSustain); }

// The value nearest a time in ms. Times are near by ratio, where no time is near zero; a
// length dragged towards zero reaches the shortest value once it is nearer it than the next.
int nearestTime(Receiver receiver, int parameter, double milliseconds, int reference)
{
    // By ratio alone a zero time could hardly be reached. If the shortest value reads 0 ms and the
    // next 8 ms, a target of 3 ms gives 8 by ratio, but 0 is only 3 ms away against 5, so the
    // shortest wins.
    const int byRatio = valueOfReading(receiver, parameter, milliseconds, reference);
    const int shortest = ControlerInfo[parameter].Min;
    const double fromShortest = std::fabs(readingOf(receiver, parameter, shortest) - milliseconds);
    return fromShortest < std::fabs(readingOf(receiver, parameter, byRatio) - milliseconds) ? shortest : byRatio;
}

std::vector<Tick> levelTicks(LevelScale scale)
{
    if (scale == LevelScale::PercentOfPeak)
        return {{100, readingText(Quantity::Percent, 100)}, {50, readingText(Quantity::Percent, 50)},
                {0, readingText(Quantity::Percent, 0)}};
    std::vector<Tick> ticks;
    // Lines fall every 24 dB from 0 to -96, and every second one is labelled: 0, -48 and -96.
    for (double level = 0; level >= SilenceDecibels; level -= 24)
        ticks.push_back({level, std::fmod(level, 48) == 0 ? readingText(Quantity::Level, level) : ""});
    return ticks;
}

std::string depthsText(Receiver receiver, const Envelope& envelope, const Values& values)
{
    std::string text;
    for (const Depth& depth : envelope.depths)
        text += (text.empty() ? "" : ", ") + std::string(depth.name) + " " +
                unitText(receiver, depth.parameter, values[depth.parameter]);
    return text;
}

std::string signedDecibels(double decibels)
{
    return (decibels > 0 ? "+" : "") + readingText(Quantity::Level, decibels);
}

// A flat filter's gain at its cutoff is 1/sqrt 2; the resonance raises it by so many dB.
double qualityOf(double resonance) { return std::pow(10.0, resonance / 20) / std::sqrt(2.0); }

} // namespace

Values shownValues(Receiver receiver, const std::function<std::optional<int>(int parameter)>& kept)
{
    Values values{};
    // Every parameter gets a value, indexed by its number, so the shape functions need not ask
    // which ones were never set.
    for (int parameter = 0; parameter < ControlerCount; ++parameter)
        values[parameter] = kept(parameter).value_or(usualDefault(receiver, parameter));
    return values;
}

// `seconds` must be above zero, since the step is derived from its logarithm.
std::vector<Tick> timeTicks(double seconds)
{
    constexpr int MostSteps = 5;
    // The step is 1, 2, 5 or 10 times a power of ten, the first that needs at most five steps. For
    // 3 s, 3 / 5 = 0.6 gives a power of 0.1; steps of 0.1, 0.2 and 0.5 are too fine, so 1 s is
    // taken, with ticks at 0, 1, 2 and 3. Ten times the power always suffices.
    const double power = std::pow(10.0, std::floor(std::log10(seconds / MostSteps)));
    double step = power;
    for (const double round : {1.0, 2.0, 5.0, 10.0}) {
        step = round * power;
        if (seconds / step <= MostSteps)
            break;
    }
    std::vector<Tick> ticks;
    // The small tolerance keeps the last tick when rounding puts it just past the end, as with 3 *
    // 0.1 against 0.3.
    for (int i = 0; i * step <= seconds * (1 + 1e-9); ++i)
        ticks.push_back({i * step, readingText(Quantity::Time, i * step * 1000)});
    return ticks;
}

EnvelopeShape envelopeShape(Receiver receiver, const Envelope& envelope, const Values& values)
{
    EnvelopeShape shape;
    shape.top = levelOfShare(envelope.scale, 1);
    shape.bottom = levelOfShare(envelope.scale, 0);
    shape.levelTicks = levelTicks(envelope.scale);
    shape.depths = depthsText(receiver, envelope, values);
    shape.notDrawn = whyNotDrawn(receiver, envelope.parameters);
    // Scale, ticks and depths are already filled in at this point, but the corners are not
    // computed. Check notDrawn before using them.
    if (!shape.notDrawn.empty()) {
        shape.description = shape.notDrawn + (shape.depths.empty() ? "" : " Depths: " + shape.depths + ".");
        return shape;
    }

    const auto& p = envelope.parameters;
    std::array<double, StageCount> length{};
    for (const Stage stage : {Delay, Attack, Hold, Decay, Release})
        length[stage] = seconds(receiver, p[stage], values[p[stage]]);
    // Must follow the loop above, as it needs the other five lengths.
    length[Sustain] = sustainSeconds(length[Delay] + length[Attack] + length[Hold] + length[Decay] + length[Release]);
    const double sustainReading = readingOf(receiver, p[Sustain], values[p[Sustain]]);
    const double sustain = levelOfShare(envelope.scale, shareOfPeak(quantity(receiver, p[Sustain]), sustainReading));
    // The level each stage ends at, in stage order: the delay stays at the bottom, the attack
    // reaches the top, the hold keeps it, the decay falls to the sustain level and the release
    // returns to the bottom.
    const std::array<double, StageCount> endLevel{shape.bottom, shape.top, shape.top, sustain, sustain, shape.bottom};

    // Corner n + 1 is the end of stage n, and each corner adds its stage's length to the one
    // before.
    shape.corners[Start] = {0, shape.bottom};
    for (int stage = Delay; stage < StageCount; ++stage)
        shape.corners[stage + 1] = {shape.corners[stage].seconds + length[stage], endLevel[stage]};

    const auto reading = [&](Stage stage) { return unitText(receiver, p[stage], values[p[stage]]); };
    shape.description = "delay " + reading(Delay) + ", attack " + reading(Attack) + ", hold " + reading(Hold) +
                        ", decay " + reading(Decay) + " to " + reading(Sustain) + ", release " + reading(Release) +
                        (shape.depths.empty() ? "" : "; " + shape.depths);
    return shape;
}

int valueAtCorner(Receiver receiver, const Envelope& envelope, const Values& values, Corner corner, double seconds,
                  double level)
{
    // The corner that ends a stage edits that stage's parameter, so Start, which ends none, must
    // not be passed. The units must be known, as the corners are otherwise not computed.
    const Stage stage = Stage(corner - 1);
    const int parameter = envelope.parameters[stage];
    const int current = values[parameter];
    // The sustain's end sets only the level and ignores `seconds`; the other corners set only a
    // time and ignore `level`.
    if (stage == Sustain) {
        const double share = shareAtLevel(envelope.scale, level);
        return valueOfReading(receiver, parameter, readingOfShare(quantity(receiver, parameter), share), current);
    }
    const EnvelopeShape shape = envelopeShape(receiver, envelope, values);
    double length = seconds - shape.corners[corner - 1].seconds;
    if (stage == Release) {
        // The note-off moves with the release, whose time is among those the sustain is held a
        // share of: the release that ends at `seconds` wherever its note-off then is.
        const double before = shape.corners[DecayEnd].seconds;
        // With the sustain at a quarter of the rest, the end lies at 1.25 * (before + release).
        // For before = 0.4 s and an end at 1 s, the release is 1 / 1.25 - 0.4 = 0.4 s, and the
        // sustain 0.2 s. If before + release comes to less than 0.2 s, the sustain is at its
        // minimum and 0.05 s is subtracted instead.
        const double withShare = seconds / (1 + SustainShare) - before;
        length = withShare >= ShortestSustain / SustainShare - before ? withShare : seconds - before - ShortestSustain;
    }
    // A corner dragged to the left of the previous one counts as zero length.
    return nearestTime(receiver, parameter, std::max(0.0, length) * 1000, current);
}

FilterShape filterShape(Receiver receiver, const Values& values)
{
    FilterShape shape;
    shape.lowest = LowestHertz;
    shape.highest = HighestHertz;
    shape.top = FilterTop;
    shape.bottom = FilterBottom;
    // Lines stand at 1, 2 and 5 times each power of ten from 20 Hz to 20 kHz, with labels at 100
    // Hz, 1 kHz and 10 kHz only.
    for (double decade = 10; decade < HighestHertz; decade *= 10)
        for (const double round : {1.0, 2.0, 5.0})
            if (round * decade >= LowestHertz && round * decade <= HighestHertz)
                shape.frequencyTicks.push_back(
                    {round * decade, round == 1 ? readingText(Quantity::Frequency, round * decade) : ""});
    for (double level = FilterTop; level >= FilterBottom; level -= 12)
        shape.levelTicks.push_back({level, std::fmod(level, 24) == 0 ? readingText(Quantity::Level, level) : ""});

    shape.notDrawn = whyNotDrawn(receiver, std::array{CutoffParameter, ResonanceParameter});
    if (!shape.notDrawn.empty()) {
        shape.description = shape.notDrawn;
        return shape;
    }

    shape.cutoff = readingOf(receiver, CutoffParameter, values[CutoffParameter]);
    shape.cutoffText = unitText(receiver, CutoffParameter, values[CutoffParameter]);
    const double resonance = readingOf(receiver, ResonanceParameter, values[ResonanceParameter]);
    for (int i = 0; i < ResponsePoints; ++i) {
        // Points are spaced by equal ratios, so they are evenly spread on a logarithmic frequency
        // axis, with both ends included.
        const double hertz = LowestHertz * std::pow(HighestHertz / LowestHertz, double(i) / (ResponsePoints - 1));
        shape.response.push_back({hertz, lowPassDecibels(shape.cutoff, resonance, hertz)});
    }

    std::string peak;
    const double q = qualityOf(resonance);
    // The curve rises above its level at low frequencies only when 2q² exceeds 1, which means a
    // resonance above 0 dB; the test also keeps the square root real. At 6 dB the peak is about
    // 3.6 dB, at 0.87 of the cutoff, while the gain at the cutoff itself is about 3 dB.
    if (2 * q * q > 1) {
        const double peakHertz = shape.cutoff * std::sqrt(1 - 1 / (2 * q * q));
        const double peakDecibels = lowPassDecibels(shape.cutoff, resonance, peakHertz);
        if (peakDecibels >= NamedPeak)
            peak = "a peak of " + signedDecibels(peakDecibels) + " at " + readingText(Quantity::Frequency, peakHertz) +
                   ", ";
    }
    shape.description = "low-pass at " + shape.cutoffText + ", resonance " +
                        unitText(receiver, ResonanceParameter, values[ResonanceParameter]) + ": " + peak +
                        signedDecibels(lowPassDecibels(shape.cutoff, resonance, shape.cutoff)) +
                        " at the cutoff, then falling 12 dB an octave";
    return shape;
}

double lowPassDecibels(double cutoff, double resonance, double hertz)
{
    // The gain of a second-order low-pass filter. Far below the cutoff it tends to 0 dB, at the
    // cutoff it is the resonance less 3.01 dB, and far above it x⁴ dominates, giving the fall of
    // 12 dB an octave. `cutoff` must not be zero.
    const double x = hertz / cutoff;
    const double q = qualityOf(resonance);
    const double below = 1 - x * x;
    return -10 * std::log10(below * below + x * x / (q * q));
}

} // namespace nrpn
