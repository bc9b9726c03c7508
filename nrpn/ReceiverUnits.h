// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an AWE NRPN value is in each receiver's own units, as that receiver applies it: its
// reading, the value a typed reading stands for, where a never-set slider starts, and the sound
// page slider's steps. Plain C++, no Qt.

#include <optional>
#include <string>
#include <string_view>

namespace nrpn {

// The receivers whose units Vantrel knows, and the raw NRPN values.
enum class Receiver { Raw, Emux, FluidSynth, SpessaSynth };
inline constexpr Receiver Receivers[] = {Receiver::Emux, Receiver::FluidSynth, Receiver::SpessaSynth, Receiver::Raw};

// The command line's name: "raw", "emux", "fluidsynth", "spessasynth".
const char* receiverName(Receiver receiver);
std::optional<Receiver> receiverNamed(std::string_view name);
// What the page's "Receiver" choice shows: "Sound card (emux driver)", "FluidSynth (2.4.5 and later)",
// "SpessaSynth", "Raw values".
const char* receiverTitle(Receiver receiver);
// The receiver behind an output port, from the name the MIDI service gives the port (ALSA
// "client:port" names such as "Emu10k1 WaveTable:Emu10k1 Port 0", "AWE Wave Table:Emu8000 Port 0",
// "FLUID Synth (4242):Synth input port (4242:0)", JACK names such as "fluidsynth-midi:midi_00",
// "fluidsynth:midi_00", anything naming SpessaSynth); none when the name tells nothing. A sound
// card's external MIDI port ("EMU10K1 MPU-401 (UART)") is not its synth and tells nothing.
std::optional<Receiver> receiverOfPort(std::string_view portName);

// What a parameter's value is in a receiver's own units.
enum class Quantity { Raw, Time, Frequency, Level, Pitch, Percent };

// The receiver's reading of `value` (within the parameter's range, ControlerInfo.h): three
// significant digits, times in ms below a second and in s from a second ("350 ms", "1.50 s",
// "0 ms"), frequencies in Hz below 1 kHz and in kHz above ("110 Hz", "8.34 kHz"), levels in dB
// ("-6.00 dB", "0 dB"), pitch in cents with its sign ("+150 c", "-1190 c", "0 c"), sends in %
// ("19.9 %"). Where the receiver's unit for the parameter is not known (Raw receiver, or
// unknownUnit() non-empty) the raw value as a plain integer ("64").
std::string unitText(Receiver receiver, int parameter, int value);
// The same reading as a number, unrounded, in its quantity's unit: ms, Hz, dB, cents, % (the raw
// value where it is shown raw).
double readingOf(Receiver receiver, int parameter, int value);
// The value whose reading (in readingOf's unit) is nearest `reading`, times and frequencies by
// ratio; of readings equally near, the value nearest `reference`.
int valueOfReading(Receiver receiver, int parameter, double reading, int reference);
// A reading of that quantity written as unitText writes it ("350 ms", "1.93 kHz", "-3.01 dB").
std::string readingText(Quantity quantity, double reading);
// The quantity the parameter's unitText shows for this receiver (Raw when shown raw).
Quantity quantity(Receiver receiver, int parameter);
// Why the receiver's unit for the parameter is not known, for a tooltip (e.g. the emux cutoff's
// base frequency is not stated by the driver); empty when it is known, and for Raw.
std::string unknownUnit(Receiver receiver, int parameter);
// A short note on how this receiver applies the parameter where that surprises (e.g. FluidSynth's
// initial pitch is the pitch wheel, the driver saturates negative LFO to pitch); empty otherwise.
std::string receiverNote(Receiver receiver, int parameter);

// A typed value: a number with an optional unit that fits the parameter's quantity ("2k",
// "2 kHz", "2000 Hz", "350 ms", "1.5 s", "-6 dB", "+150 c", "150 cents", "20 %", "20%"); a bare
// number is in the unit unitText shows (ms for times below a second as shown, and so on: the
// unit of unitText(receiver, parameter, shownValue)); for Raw or an unknown unit, only a bare
// whole number (the raw value). Case-insensitive units, spaces optional, "," not accepted as
// decimal point. Typing what is shown keeps the shown value.
struct TypedValue {
    enum Outcome {
        Taken,      // `value` is the nearest value the parameter can take
        AtTheEnd,   // outside what the receiver can take: `value` is the nearest end, `message` says so briefly
        Unreadable, // nothing to set: `value` is the shown value, `message` says briefly what was expected
    };
    Outcome outcome;
    int value;            // raw NRPN value, within the parameter's range
    std::string message;  // e.g. "highest is 8.34 kHz", "expected a frequency, such as 2.00 kHz"
};
TypedValue readTypedValue(Receiver receiver, int parameter, std::string_view text, int shownValue);

// Where the page's slider starts for a never-set parameter: the raw value that gives the
// receiver's usual default (the SF2 default of the generator for FluidSynth/SpessaSynth, the
// driver's default voice parameter for emux; 0 or the range's floor for Raw).
int usualDefault(Receiver receiver, int parameter);

// The page slider's steps: a position 0..stepCount-1 and the value it stands for, monotonic.
// On the time parameters each step changes the time by about the same ratio (a log scale over
// the range, with position 0 the value 0); elsewhere steps of one raw value. stepOf() gives the
// position nearest a value.
int stepCount(int parameter);
int valueAtStep(int parameter, int step);
int stepOf(int parameter, int value);

} // namespace nrpn
