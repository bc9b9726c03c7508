// SPDX-License-Identifier: GPL-3.0-or-later
#include "ReceiverUnits.h"

#include "ControlerInfo.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace nrpn {

namespace {

// How a receiver turns a parameter value V into its own unit; `a` and `b` are the kind's constants.
enum class Kind {
    Raw,                    // no known unit: the row's remark says why
    Milliseconds,           // a ms per step
    MicrosecondTicks,       // a µs per step, rounded down to whole ticks of b µs
    HoldCode,               // (127 − code)·a ms, the card's hold code being (127·a − V) / a kept within 1..126
    Hertz,                  // a Hz per step, b Hz at 0
    AbsoluteCents,          // a + b·V cents above 8.176 Hz
    Decibels,               // a dB per step, plus b
    Percent,                // a % per step, plus b
    Cents,                  // a cents per step
    CentsNegativeSaturated, // a cents per step; below `lowest`, V wraps round a byte and saturates at `highest`
};

constexpr double Unbounded = std::numeric_limits<double>::infinity();

struct Conversion {
    Kind kind;
    double a;
    double b;
    double usual;               // the receiver's default, in its unit (ms, Hz, dB...; raw for Raw)
    const char* remark;         // Raw: why the unit is not known; otherwise a surprise in how it applies V, or ""
    double lowest = -Unbounded; // the receiver clamps V to these first
    double highest = Unbounded;
};
using Table = std::array<Conversion, ControlerCount>;

double absoluteHertz(double cents) { return 8.176 * std::exp2(cents / 1200); }

// SF2 defaults: LFOs at 0 cents, the filter at 13500 cents (above every NRPN value).
const double DefaultLfo = absoluteHertz(0);
const double DefaultCutoff = absoluteHertz(13500);
// FluidSynth's 0 Hz LFO is minus infinite cents, which its voice clips to its slowest rate.
const double SlowestLfo = absoluteHertz(-16000);

const char* const QuarterDelay = "The driver takes the value as milliseconds, not as the documented 4 ms steps, "
                                 "in the card's 0.725 ms ticks.";
const char* const AttackSteps = "The driver turns the time into one of the card's 128 attack steps.";
const char* const HoldSteps = "The card holds in 92 ms steps: the driver rounds up, and holds at least 92 ms.";
const char* const QuarterDecay = "The driver takes the value as milliseconds, not as the documented 4 ms steps, "
                                 "and turns it into one of the card's 128 decay steps.";
const char* const SustainFull = "The driver's sustain runs the other way: 127 is full level, 0 the quietest.";
const char* const NegativeLfoPitch = "The driver turns a negative depth into the largest positive one.";
const char* const LfoVolumeSaturates = "The driver doubles the value and saturates: from 64 the depth stays at 11.9 dB.";
const char* const CutoffBaseUnknown = "The driver moves the cutoff 50 cents (a quarter semitone) a step, "
                                      "from a frequency it does not state.";
const char* const ResonanceStepsUnknown = "The driver passes the value / 8 (0 to 15) to the card, "
                                          "without stating what a step does.";
const char* const SendLevelUnknown = "The driver writes the value as the card's send byte (255 the most), "
                                     "without stating its level.";
const char* const PitchWheel = "FluidSynth sets the channel's pitch wheel: ±200 cents at the default bend range, "
                               "and the next pitch bend replaces it.";
const char* const ControllerSend = "FluidSynth scales the send as its effect controllers do: 255 gives 19.9 %.";
const char* const ZeroLfoFast = "SpessaSynth takes 0 as 8.18 Hz, not as the slowest rate.";
const char* const CutoffBelowFluid = "SpessaSynth's cutoff is 165 cents below FluidSynth's at every value.";
const char* const HalfFilterDepth = "SpessaSynth clamps the value to -64..63 (-3600 to +3540 c).";

// Rows are parameter numbers; what each receiver does with V, the signed value.

// The Linux emux driver (SB Live!/Audigy EMU10K1, AWE EMU8000). Its default voice: no delays,
// fastest envelopes, full sustain, cutoff register 0xff, all else 0.
const Table EmuxRows = {{
    // kind                              a       b  usual  remark                   lowest  highest
    {Kind::MicrosecondTicks,          1000,    725,     0, QuarterDelay},                              // 00 LFO1 delay
    {Kind::Hertz,                    0.084,      0,     0, ""},                                        // 01 LFO1 frequency
    {Kind::MicrosecondTicks,          1000,    725,     0, QuarterDelay},                              // 02 LFO2 delay
    {Kind::Hertz,                    0.084,      0,     0, ""},                                        // 03 LFO2 frequency
    {Kind::MicrosecondTicks,          1000,    725,     0, QuarterDelay},                              // 04 Env1 delay
    {Kind::Milliseconds,                 1,      0,     0, AttackSteps},                               // 05 Env1 attack
    {Kind::HoldCode,                    92,      0,     0, HoldSteps},                                 // 06 Env1 hold
    {Kind::Milliseconds,                 1,      0,     0, QuarterDecay},                              // 07 Env1 decay
    {Kind::Decibels,                  0.75, -95.25,     0, SustainFull},                               // 08 Env1 sustain
    {Kind::Milliseconds,                 1,      0,     0, QuarterDecay},                              // 09 Env1 release
    {Kind::MicrosecondTicks,          1000,    725,     0, QuarterDelay},                              // 10 Env2 delay
    {Kind::Milliseconds,                 1,      0,     0, AttackSteps},                               // 11 Env2 attack
    {Kind::HoldCode,                    92,      0,     0, HoldSteps},                                 // 12 Env2 hold
    {Kind::Milliseconds,                 1,      0,     0, QuarterDecay},                              // 13 Env2 decay
    {Kind::Decibels,                  0.75, -95.25,     0, SustainFull},                               // 14 Env2 sustain
    {Kind::Milliseconds,                 1,      0,     0, QuarterDecay},                              // 15 Env2 release
    {Kind::Cents,                        1,      0,     0, ""},                                        // 16 Initial pitch
    {Kind::CentsNegativeSaturated,   9.375,      0,     0, NegativeLfoPitch,             0,     127},  // 17 LFO1 to pitch
    {Kind::CentsNegativeSaturated,   9.375,      0,     0, NegativeLfoPitch,             0,     127},  // 18 LFO2 to pitch
    {Kind::Cents,                    9.375,      0,     0, ""},                                        // 19 Env1 to pitch
    {Kind::Decibels,                0.1875,      0,     0, LfoVolumeSaturates,  -Unbounded,    63.5},  // 20 LFO1 to volume
    {Kind::Raw,                          0,      0,   127, CutoffBaseUnknown},                         // 21 Initial filter
    {Kind::Raw,                          0,      0,     0, ResonanceStepsUnknown},                     // 22 Resonance
    {Kind::Cents,                    56.25,      0,     0, ""},                                        // 23 LFO1 to filter
    {Kind::Cents,                    56.25,      0,     0, ""},                                        // 24 Env1 to filter
    {Kind::Raw,                          0,      0,     0, SendLevelUnknown},                          // 25 Chorus
    {Kind::Raw,                          0,      0,     0, SendLevelUnknown},                          // 26 Reverb
}};

// FluidSynth 2.4.5 and later. Defaults: the SF2 generators' (times -12000 tc, the shortest).
const Table FluidSynthRows = {{
    // kind                         a           b          usual  remark
    {Kind::Milliseconds,            4,          0,             0, ""},              // 00 LFO1 delay
    {Kind::Hertz,               0.084, SlowestLfo,    DefaultLfo, ""},              // 01 LFO1 frequency
    {Kind::Milliseconds,            4,          0,             0, ""},              // 02 LFO2 delay
    {Kind::Hertz,               0.084, SlowestLfo,    DefaultLfo, ""},              // 03 LFO2 frequency
    {Kind::Milliseconds,            4,          0,             0, ""},              // 04 Env1 delay
    {Kind::Milliseconds,            1,          0,             0, ""},              // 05 Env1 attack
    {Kind::Milliseconds,            1,          0,             0, ""},              // 06 Env1 hold
    {Kind::Milliseconds,            4,          0,             0, ""},              // 07 Env1 decay
    {Kind::Percent,             -0.75,        100,           100, ""},              // 08 Env1 sustain, of the peak
    {Kind::Milliseconds,            4,          0,             0, ""},              // 09 Env1 release
    {Kind::Milliseconds,            4,          0,             0, ""},              // 10 Env2 delay
    {Kind::Milliseconds,            1,          0,             0, ""},              // 11 Env2 attack
    {Kind::Milliseconds,            1,          0,             0, ""},              // 12 Env2 hold
    {Kind::Milliseconds,            4,          0,             0, ""},              // 13 Env2 decay
    {Kind::Decibels,            -0.75,          0,             0, ""},              // 14 Env2 sustain
    {Kind::Milliseconds,            4,          0,             0, ""},              // 15 Env2 release
    {Kind::Cents,          200.0/8192,          0,             0, PitchWheel},      // 16 Initial pitch
    {Kind::Cents,               9.375,          0,             0, ""},              // 17 LFO1 to pitch
    {Kind::Cents,               9.375,          0,             0, ""},              // 18 LFO2 to pitch
    {Kind::Cents,               9.375,          0,             0, ""},              // 19 Env1 to pitch
    {Kind::Decibels,           0.1875,          0,             0, ""},              // 20 LFO1 to volume
    {Kind::AbsoluteCents,        4500,         59, DefaultCutoff, ""},              // 21 Initial filter
    {Kind::Decibels,         22.0/127,          0,             0, ""},              // 22 Resonance
    {Kind::Cents,               56.25,          0,             0, ""},              // 23 LFO1 to filter
    {Kind::Cents,               56.25,          0,             0, ""},              // 24 Env1 to filter
    {Kind::Percent,          20.0/256,          0,             0, ControllerSend},  // 25 Chorus
    {Kind::Percent,          20.0/256,          0,             0, ControllerSend},  // 26 Reverb
}};

// SpessaSynth. Defaults: the SF2 generators', as for FluidSynth.
const Table SpessaSynthRows = {{
    // kind                        a      b          usual  remark            lowest  highest
    {Kind::Milliseconds,           4,     0,             0, ""},                                 // 00 LFO1 delay
    {Kind::Hertz,              0.084, 8.176,    DefaultLfo, ZeroLfoFast},                        // 01 LFO1 frequency
    {Kind::Milliseconds,           4,     0,             0, ""},                                 // 02 LFO2 delay
    {Kind::Hertz,              0.084, 8.176,    DefaultLfo, ZeroLfoFast},                        // 03 LFO2 frequency
    {Kind::Milliseconds,           4,     0,             0, ""},                                 // 04 Env1 delay
    {Kind::Milliseconds,           1,     0,             0, ""},                                 // 05 Env1 attack
    {Kind::Milliseconds,           1,     0,             0, ""},                                 // 06 Env1 hold
    {Kind::Milliseconds,           4,     0,             0, ""},                                 // 07 Env1 decay
    {Kind::Percent,            -0.75,   100,           100, ""},                                 // 08 Env1 sustain, of the peak
    {Kind::Milliseconds,           4,     0,             0, ""},                                 // 09 Env1 release
    {Kind::Milliseconds,           4,     0,             0, ""},                                 // 10 Env2 delay
    {Kind::Milliseconds,           1,     0,             0, ""},                                 // 11 Env2 attack
    {Kind::Milliseconds,           1,     0,             0, ""},                                 // 12 Env2 hold
    {Kind::Milliseconds,           4,     0,             0, ""},                                 // 13 Env2 decay
    {Kind::Decibels,           -0.75,     0,             0, ""},                                 // 14 Env2 sustain
    {Kind::Milliseconds,           4,     0,             0, ""},                                 // 15 Env2 release
    {Kind::Cents,                  1,     0,             0, ""},                                 // 16 Initial pitch
    {Kind::Cents,              9.375,     0,             0, ""},                                 // 17 LFO1 to pitch
    {Kind::Cents,              9.375,     0,             0, ""},                                 // 18 LFO2 to pitch
    {Kind::Cents,              9.375,     0,             0, ""},                                 // 19 Env1 to pitch
    {Kind::Decibels,          0.1875,     0,             0, ""},                                 // 20 LFO1 to volume
    {Kind::AbsoluteCents,       4335,    59, DefaultCutoff, CutoffBelowFluid},                   // 21 Initial filter
    {Kind::Decibels,        21.5/127,     0,             0, ""},                                 // 22 Resonance
    {Kind::Cents,              56.25,     0,             0, ""},                                 // 23 LFO1 to filter
    {Kind::Cents,              56.25,     0,             0, HalfFilterDepth,     -64,      63},  // 24 Env1 to filter
    {Kind::Percent,        100.0/255,     0,             0, ""},                                 // 25 Chorus
    {Kind::Percent,        100.0/255,     0,             0, ""},                                 // 26 Reverb
}};

const Conversion RawValue{Kind::Raw, 0, 0, 0, ""};

struct ReceiverInfo {
    Receiver receiver;
    const char* name;
    const char* title;
    const Table* rows; // none for raw values
};
const ReceiverInfo ReceiverInfos[] = {
    {Receiver::Raw, "raw", "Raw values", nullptr},
    {Receiver::Emux, "emux", "Sound card (emux driver)", &EmuxRows},
    {Receiver::FluidSynth, "fluidsynth", "FluidSynth (2.4.5 and later)", &FluidSynthRows},
    {Receiver::SpessaSynth, "spessasynth", "SpessaSynth", &SpessaSynthRows},
};

const ReceiverInfo& infoOf(Receiver receiver)
{
    return *std::find_if(std::begin(ReceiverInfos), std::end(ReceiverInfos),
                         [&](const ReceiverInfo& info) { return info.receiver == receiver; });
}

const Conversion& conversionOf(Receiver receiver, int parameter)
{
    const Table* rows = infoOf(receiver).rows;
    return rows ? (*rows)[parameter] : RawValue;
}

// One small function per kind; `v` is V after the receiver's clamp.

double ticksOfMicroseconds(const Conversion& c, double v) { return std::floor(v * c.a / c.b) * c.b / 1000; }

double holdMilliseconds(const Conversion& c, double v)
{
    const int tick = static_cast<int>(c.a);
    const int code = std::clamp((127 * tick - static_cast<int>(v)) / tick, 1, 126);
    return (127 - code) * c.a;
}

double hertz(const Conversion& c, double v) { return v == 0 ? c.b : c.a * v; }

double absoluteCentsHertz(const Conversion& c, double v) { return absoluteHertz(c.a + c.b * v); }

double linear(const Conversion& c, double v) { return c.a * v + c.b; }

double proportional(const Conversion& c, double v) { return c.a * v; }

double negativeSaturated(const Conversion& c, int value)
{
    return c.a * (value < c.lowest ? c.highest : std::min<double>(value, c.highest));
}

double reading(const Conversion& c, int value)
{
    const double v = std::clamp<double>(value, c.lowest, c.highest);
    switch (c.kind) {
    case Kind::Raw: return value;
    case Kind::Milliseconds: return proportional(c, v);
    case Kind::MicrosecondTicks: return ticksOfMicroseconds(c, v);
    case Kind::HoldCode: return holdMilliseconds(c, v);
    case Kind::Hertz: return hertz(c, v);
    case Kind::AbsoluteCents: return absoluteCentsHertz(c, v);
    case Kind::Decibels: return linear(c, v);
    case Kind::Percent: return linear(c, v);
    case Kind::Cents: return proportional(c, v);
    case Kind::CentsNegativeSaturated: return negativeSaturated(c, value);
    }
    return value;
}

Quantity quantityOf(Kind kind)
{
    switch (kind) {
    case Kind::Raw: return Quantity::Raw;
    case Kind::Milliseconds:
    case Kind::MicrosecondTicks:
    case Kind::HoldCode: return Quantity::Time;
    case Kind::Hertz:
    case Kind::AbsoluteCents: return Quantity::Frequency;
    case Kind::Decibels: return Quantity::Level;
    case Kind::Percent: return Quantity::Percent;
    case Kind::Cents:
    case Kind::CentsNegativeSaturated: return Quantity::Pitch;
    }
    return Quantity::Raw;
}

// Fixed-point text of `x` with `decimals` digits after the point, whatever the C locale says.
std::string fixed(double x, int decimals)
{
    std::array<char, 400> text; // room for the widest double
    const auto end = std::to_chars(text.data(), text.data() + text.size(), x, std::chars_format::fixed, decimals).ptr;
    return std::string(text.data(), end);
}

// `x` rounded to three significant digits, and the decimals that shows them.
struct Rounded {
    double value;
    int decimals;
};
Rounded threeDigits(double x)
{
    if (x == 0)
        return {0, 0};
    int exponent = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    const double digit = std::pow(10.0, exponent - 2);
    const double value = std::round(x / digit) * digit;
    if (std::fabs(value) >= std::pow(10.0, exponent + 1)) // 999.6 became 1000
        ++exponent;
    return {value, std::max(0, 2 - exponent)};
}

std::string text(Rounded r) { return fixed(r.value, r.decimals); }

// In the smaller unit below 1000 of it, in the larger one (1000 times as big) from there.
std::string withPrefix(double x, const char* small, const char* large)
{
    const Rounded r = threeDigits(x);
    if (std::fabs(r.value) >= 1000)
        return text(threeDigits(x / 1000)) + " " + large;
    return text(r) + " " + small;
}

std::string format(Quantity q, double x)
{
    switch (q) {
    case Quantity::Raw: return fixed(x, 0);
    case Quantity::Time: return withPrefix(x, "ms", "s");
    case Quantity::Frequency: return withPrefix(x, "Hz", "kHz");
    case Quantity::Level: return text(threeDigits(x)) + " dB";
    case Quantity::Pitch: {
        const Rounded r = threeDigits(x);
        return (r.value > 0 ? "+" : "") + text(r) + " c";
    }
    case Quantity::Percent: return text(threeDigits(x)) + " %";
    }
    return fixed(x, 0);
}

// How far apart two readings are: by ratio for times and frequencies, where only zero is near zero.
double distance(Quantity q, double x, double y)
{
    if (q != Quantity::Time && q != Quantity::Frequency)
        return std::fabs(x - y);
    if (x == y)
        return 0;
    if (x <= 0 || y <= 0)
        return Unbounded;
    return std::fabs(std::log(x / y));
}

// The values a receiver tells apart: beyond its clamp, every value reads as the one at the clamp.
struct Span {
    int first;
    int last;
};
Span spanOf(const Conversion& c, const TControlerInfo& info)
{
    return {static_cast<int>(std::max<double>(info.Min, std::floor(c.lowest))),
            static_cast<int>(std::min<double>(info.Max, std::ceil(c.highest)))};
}

// The value whose reading is nearest `target`; of readings equally near, the value nearest `reference`.
int nearestValue(const Conversion& c, Span span, double target, int reference)
{
    const Quantity q = quantityOf(c.kind);
    int best = span.first;
    double bestDistance = Unbounded;
    for (int value = span.first; value <= span.last; ++value) {
        const double d = distance(q, reading(c, value), target);
        if (d < bestDistance || (d == bestDistance && std::abs(value - reference) < std::abs(best - reference))) {
            best = value;
            bestDistance = d;
        }
    }
    return best;
}

struct Unit {
    Quantity quantity;
    const char* name; // lower case
    double size;      // in the quantity's own unit: ms, Hz, dB, cents, %
};
const Unit Units[] = {
    {Quantity::Time, "ms", 1},        {Quantity::Time, "s", 1000},
    {Quantity::Frequency, "hz", 1},   {Quantity::Frequency, "khz", 1000}, {Quantity::Frequency, "k", 1000},
    {Quantity::Level, "db", 1},
    {Quantity::Pitch, "c", 1},        {Quantity::Pitch, "cent", 1},       {Quantity::Pitch, "cents", 1},
    {Quantity::Percent, "%", 1},
};

// What a typed reading should have been, with the shown one as the example.
std::string expected(Quantity q, const TControlerInfo& info, const std::string& shownText)
{
    switch (q) {
    case Quantity::Time: return "expected a time, such as " + shownText;
    case Quantity::Frequency: return "expected a frequency, such as " + shownText;
    case Quantity::Level: return "expected a level in dB, such as " + shownText;
    case Quantity::Pitch: return "expected a pitch in cents, such as " + shownText;
    case Quantity::Percent: return "expected a percentage, such as " + shownText;
    case Quantity::Raw: break;
    }
    return "expected a whole number from " + std::to_string(info.Min) + " to " + std::to_string(info.Max);
}

std::string lowerWithoutSpaces(std::string_view text)
{
    std::string result;
    for (char c : text)
        if (c != ' ')
            result += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// A typed number and the unit written after it (lower case, without spaces; empty for none).
struct Typed {
    double number;
    std::string unit;
};
std::optional<Typed> splitTyped(std::string_view text)
{
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return std::nullopt;
    const bool negative = text[i] == '-';
    if (text[i] == '+' || text[i] == '-')
        ++i;
    const std::size_t start = i;
    bool point = false;
    while (i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || (text[i] == '.' && !point))) {
        point = point || text[i] == '.';
        ++i;
    }
    double number = 0;
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + i, number, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + i)
        return std::nullopt;
    const std::string unit = lowerWithoutSpaces(text.substr(i));
    if (!std::all_of(unit.begin(), unit.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '%'; }))
        return std::nullopt;
    return Typed{negative && number != 0 ? -number : number, unit};
}

// The typed amount in the quantity's own unit; a bare number is in the unit `shown` ends with.
std::optional<double> amountOf(Quantity q, const Typed& typed, const std::string& shown)
{
    if (q == Quantity::Raw) {
        if (!typed.unit.empty() || std::floor(typed.number) != typed.number)
            return std::nullopt;
        return typed.number;
    }
    const std::string unit = typed.unit.empty() ? lowerWithoutSpaces(shown.substr(shown.rfind(' ') + 1)) : typed.unit;
    for (const Unit& u : Units)
        if (u.quantity == q && unit == u.name)
            return typed.number * u.size;
    return std::nullopt;
}

bool isTime(int parameter)
{
    constexpr int TimeParameters[] = {0, 2, 4, 5, 6, 7, 9, 10, 11, 12, 13, 15};
    return std::find(std::begin(TimeParameters), std::end(TimeParameters), parameter) != std::end(TimeParameters);
}

// A time slider's position s stands for (e^(g·s) − 1) / g: a step of about one value at 0,
// growing to 24 steps an octave. Its slope is at least 1, so no two positions share a value.
const double TimeStepGrowth = std::log(2.0) / 24;
double timeAtStep(int step) { return std::expm1(TimeStepGrowth * step) / TimeStepGrowth; }

} // namespace

const char* receiverName(Receiver receiver) { return infoOf(receiver).name; }

std::optional<Receiver> receiverNamed(std::string_view name)
{
    const std::string wanted = lowerWithoutSpaces(name);
    for (const ReceiverInfo& info : ReceiverInfos)
        if (wanted == info.name)
            return info.receiver;
    return std::nullopt;
}

const char* receiverTitle(Receiver receiver) { return infoOf(receiver).title; }

std::optional<Receiver> receiverOfPort(std::string_view portName)
{
    // Written as the port names are, lower case and without spaces. The emux driver's ALSA
    // client is "<card> WaveTable" with ports "<card> Port n"; a card's MPU-401 port leads to
    // its MIDI socket instead.
    struct PortWord {
        const char* word;
        Receiver receiver;
    };
    static const PortWord PortWords[] = {
        {"emu10k1wavetable", Receiver::Emux}, {"emu10k1port", Receiver::Emux},   {"audigywavetable", Receiver::Emux},
        {"awewavetable", Receiver::Emux},     {"emu8000", Receiver::Emux},       {"fluidsynth", Receiver::FluidSynth},
        {"spessasynth", Receiver::SpessaSynth},
    };
    const std::string name = lowerWithoutSpaces(portName);
    for (const PortWord& p : PortWords)
        if (name.find(p.word) != std::string::npos)
            return p.receiver;
    return std::nullopt;
}

std::string unitText(Receiver receiver, int parameter, int value)
{
    return format(quantity(receiver, parameter), readingOf(receiver, parameter, value));
}

double readingOf(Receiver receiver, int parameter, int value)
{
    const TControlerInfo& info = ControlerInfo[parameter];
    return reading(conversionOf(receiver, parameter), std::clamp(value, info.Min, info.Max));
}

int valueOfReading(Receiver receiver, int parameter, double target, int reference)
{
    const Conversion& c = conversionOf(receiver, parameter);
    return nearestValue(c, spanOf(c, ControlerInfo[parameter]), target, reference);
}

std::string readingText(Quantity quantity, double reading) { return format(quantity, reading); }

Quantity quantity(Receiver receiver, int parameter) { return quantityOf(conversionOf(receiver, parameter).kind); }

std::string unknownUnit(Receiver receiver, int parameter)
{
    const Conversion& c = conversionOf(receiver, parameter);
    return c.kind == Kind::Raw ? c.remark : "";
}

std::string receiverNote(Receiver receiver, int parameter)
{
    const Conversion& c = conversionOf(receiver, parameter);
    return c.kind == Kind::Raw ? "" : c.remark;
}

TypedValue readTypedValue(Receiver receiver, int parameter, std::string_view text, int shownValue)
{
    const TControlerInfo& info = ControlerInfo[parameter];
    const Conversion& c = conversionOf(receiver, parameter);
    const Quantity q = quantityOf(c.kind);
    const int shown = std::clamp(shownValue, info.Min, info.Max);
    const std::string shownText = format(q, reading(c, shown));

    const std::optional<Typed> typed = splitTyped(text);
    const std::optional<double> amount = typed ? amountOf(q, *typed, shownText) : std::nullopt;
    if (!amount)
        return {TypedValue::Unreadable, shown, expected(q, info, shownText)};

    const Span span = spanOf(c, info);
    double lowest = Unbounded;
    double highest = -Unbounded;
    for (int value = span.first; value <= span.last; ++value) {
        lowest = std::min(lowest, reading(c, value));
        highest = std::max(highest, reading(c, value));
    }
    // A reading that shows as the end is the end, though the shown digits lie a little beyond it.
    const std::string typedText = format(q, *amount);
    if (*amount < lowest && typedText != format(q, lowest))
        return {TypedValue::AtTheEnd, nearestValue(c, span, lowest, shown), "lowest is " + format(q, lowest)};
    if (*amount > highest && typedText != format(q, highest))
        return {TypedValue::AtTheEnd, nearestValue(c, span, highest, shown), "highest is " + format(q, highest)};
    if (typedText == shownText)
        return {TypedValue::Taken, shown, ""};
    return {TypedValue::Taken, nearestValue(c, span, *amount, shown), ""};
}

int usualDefault(Receiver receiver, int parameter)
{
    // Each is a search over the parameter's range: every one is found once, the first time any
    // is asked for.
    static const auto usual = [] {
        std::array<std::array<int, ControlerCount>, std::size(Receivers)> values{};
        for (std::size_t r = 0; r < values.size(); ++r)
            for (int p = 0; p < ControlerCount; ++p) {
                const TControlerInfo& info = ControlerInfo[p];
                const Conversion& c = conversionOf(Receivers[r], p);
                values[r][p] = nearestValue(c, {info.Min, info.Max}, c.usual, std::clamp(0, info.Min, info.Max));
            }
        return values;
    }();
    const auto r = std::find(std::begin(Receivers), std::end(Receivers), receiver) - std::begin(Receivers);
    return usual[std::size_t(r)][std::size_t(parameter)];
}

int stepCount(int parameter)
{
    const TControlerInfo& info = ControlerInfo[parameter];
    if (!isTime(parameter))
        return info.Max - info.Min + 1;
    // The first position whose time reaches the top is the last.
    return static_cast<int>(std::ceil(std::log1p(info.Max * TimeStepGrowth) / TimeStepGrowth)) + 1;
}

int valueAtStep(int parameter, int step)
{
    const TControlerInfo& info = ControlerInfo[parameter];
    const int last = stepCount(parameter) - 1;
    step = std::clamp(step, 0, last);
    if (!isTime(parameter))
        return info.Min + step;
    return step == last ? info.Max : static_cast<int>(std::floor(timeAtStep(step)));
}

int stepOf(int parameter, int value)
{
    const TControlerInfo& info = ControlerInfo[parameter];
    if (!isTime(parameter))
        return std::clamp(value, info.Min, info.Max) - info.Min;
    // The inverse of timeAtStep gives the position within one; the nearest of it and its
    // neighbours is the answer.
    const int count = stepCount(parameter);
    const int guess = static_cast<int>(std::log1p(std::max(value, 0) * TimeStepGrowth) / TimeStepGrowth);
    int best = std::clamp(guess, 0, count - 1);
    for (const int step : {guess - 1, guess + 1, guess + 2})
        if (step >= 0 && step < count
            && std::abs(valueAtStep(parameter, step) - value) < std::abs(valueAtStep(parameter, best) - value))
            best = step;
    return best;
}

} // namespace nrpn
