// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The shapes the sound page pictures, as numbers: an envelope's corners over time and the
// filter's response over frequency, from the values as a receiver applies them
// (ReceiverUnits.h), each also said in words. Plain C++, no Qt.

#include "ControlerInfo.h"
#include "ReceiverUnits.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nrpn {

// One value a parameter, in parameter-number order.
using Values = std::array<int, ControlerCount>;
// The values a picture shows: the kept one where `kept` has one, else the receiver's usual one
// (usualDefault), where the page's sliders stand.
Values shownValues(Receiver receiver, const std::function<std::optional<int>(int parameter)>& kept);

// A mark on an axis: where it is, and what it says (empty for a line alone).
struct Tick {
    double at;
    std::string label;
};

// Round times across `seconds` from 0, at most six, labelled as the page's fields write times.
std::vector<Tick> timeTicks(double seconds);

// ---- Envelopes

enum Stage { Delay, Attack, Hold, Decay, Sustain, Release, StageCount };
// The volume envelope's level is drawn in dB, the modulation envelope's in % of its peak.
enum class LevelScale { Decibels, PercentOfPeak };

// A depth an envelope is applied with, written beside its picture: "to pitch +150 c".
struct Depth {
    int parameter;
    const char* name;
};

struct Envelope {
    std::array<int, StageCount> parameters; // by stage
    LevelScale scale;
    std::vector<Depth> depths;
};
extern const Envelope VolumeEnvelope;     // Envelope2: 10 to 15
extern const Envelope ModulationEnvelope; // Envelope1: 4 to 9, to pitch (19) and to filter (24)

// The corners of the shape in time order: the start, then the end of each stage: the delay's,
// the attack's (the peak), the hold's, the decay's (the sustain level reached), the sustain's
// (the note-off) and the release's (silence). Corner c ends stage c - 1.
enum Corner { Start, DelayEnd, Peak, HoldEnd, DecayEnd, NoteOff, ReleaseEnd, CornerCount };

struct EnvelopePoint {
    double seconds;
    double level; // in dB (0 at the peak) or in % of the peak
};

struct EnvelopeShape {
    // Why there is no shape (raw values, a stage's unit not known), said in its place; empty
    // when there is one.
    std::string notDrawn;
    std::array<EnvelopePoint, CornerCount> corners{};
    // The level axis, from the peak to silence (0 to -96 dB, or 100 to 0 %), and its marks.
    double top = 0;
    double bottom = 0;
    std::vector<Tick> levelTicks;
    // The depths in the receiver's units ("to pitch +150 c, to filter -563 c"); empty for none.
    std::string depths;
    // The shape in words: "delay 0 ms, attack 350 ms, hold 0 ms, decay 1.20 s to -6.00 dB,
    // release 800 ms", then the depths; or why it is not drawn.
    std::string description;
};

// The sustain has no length of its own: it lasts while the key is held, and the shape holds
// it for a quarter of the other stages' time, at least 50 ms, before the note-off.
EnvelopeShape envelopeShape(Receiver receiver, const Envelope& envelope, const Values& values);

// The value of the stage that `corner` ends (DelayEnd to ReleaseEnd) that brings the corner
// nearest to `seconds` (the stages' times) or to `level` (the sustain's, at the note-off), the
// other values staying as they are.
int valueAtCorner(Receiver receiver, const Envelope& envelope, const Values& values, Corner corner, double seconds,
                  double level);

// ---- The filter

inline constexpr int CutoffParameter = 21;
inline constexpr int ResonanceParameter = 22;

struct FilterPoint {
    double hertz;
    double decibels;
};

struct FilterShape {
    std::string notDrawn; // as for envelopes
    double cutoff = 0;    // Hz
    std::string cutoffText;
    // Across the frequency axis, evenly spaced on its logarithmic scale.
    std::vector<FilterPoint> response;
    // The axes: lowest to highest frequency, top to bottom level, and their marks.
    double lowest = 0;
    double highest = 0;
    double top = 0;
    double bottom = 0;
    std::vector<Tick> frequencyTicks;
    std::vector<Tick> levelTicks;
    // "low-pass at 2.00 kHz, resonance 12.0 dB: a peak of +12.1 dB at 1.93 kHz, +8.99 dB at the
    // cutoff, then falling 12 dB an octave"; or why it is not drawn.
    std::string description;
};

FilterShape filterShape(Receiver receiver, const Values& values);

// The gain in dB of a two-pole resonant low-pass filter at `hertz`. Its resonance is, as
// SoundFont synths take it, the gain in dB at the cutoff above a flat filter's (1/sqrt 2 there).
double lowPassDecibels(double cutoff, double resonance, double hertz);

} // namespace nrpn
