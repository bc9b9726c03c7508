// SPDX-License-Identifier: GPL-3.0-or-later
// A receiver that applies AWE NRPNs, for the tests: plays a list of MIDI messages, a note among
// them, into spessasynth_core's synthesizer, renders it offline and prints how long the note's
// volume envelope takes to rise and to die away, in ms, as the receiver's generators mean them:
//
//   attack MS     from the Note On to the full level
//   release MS    from the Note Off to 96 dB below the level it left (SpessaSynth's span for a
//                 release time; measured over the first 40 dB)
//
//   node envelope.mjs [--soundfont FILE] [--channel 1-16] [--program 0-127] [MESSAGES]
//
// MESSAGES (a file, or standard input when absent or "-") holds one message a line as hex
// bytes ("B0 63 7F", a whole system exclusive "F0 7E 7F 09 01 F7"); "#" starts a comment and
// blank lines are skipped. A line "wait MS" renders that many milliseconds of sound before the
// next line. The note is the first Note On on the channel, held until its Note Off: at least
// 100 ms beyond its attack, the stretch its full level is taken from.
//
// The note is preceded by a program change to program 17 (Organ 2): one voice whose sample holds
// its level to within a few percent from 40 ms on, and whose own envelope sustains at full level,
// so that from there on the rise and the fall are the typed envelope's alone. Every reset sets
// the channel's program back to 0.
import { fail, parseArguments, readLines, render, SampleRate, startSynth } from "./receiver.mjs";

// The level's window: short beside the times measured, and whole periods of the note, so that its
// waveform does not ripple through the level.
const WindowSeconds = 0.01;
// The full level is the note's mean level over this stretch before its Note Off.
const HeldSeconds = 0.1;
// SpessaSynth raises the gain linearly over the attack: the time to reach this fraction of the
// full level is that fraction of the attack, taken before the window reaches the top's corner.
const NearFull = 0.9;
// SpessaSynth releases at a fixed rate in dB: a release time takes the level down 96 dB (960 cB,
// its silence) where SF2 says 100 dB, from wherever the Note Off left it. The fall measured stays
// clear of the 90 dB below full at which it ends the voice.
const ReleaseSpanDb = 96;
const FallDb = 40;
// Enough for the longest release an AWE NRPN sets (23.8 s) to fall by FallDb.
const TailSeconds = 12;

const ms = (samples) => (1000 * samples) / SampleRate;

// The lines as messages, each at the sample it is played at, and the note's Note On and Note Off.
function schedule(lines, channel) {
    const messages = [];
    let at = 0;
    for (const { where, word, rest, bytes } of lines) {
        if (word === "wait") {
            const wait = Number(rest[0]);
            if (rest.length !== 1 || !(wait >= 0)) fail(`${where}: "wait" takes a number of milliseconds`);
            at += Math.round((wait * SampleRate) / 1000);
        } else {
            messages.push({ at, bytes });
        }
    }
    const noteOnIndex = messages.findIndex(({ bytes: [status, , velocity] }) => status === (0x90 | channel) && velocity > 0);
    if (noteOnIndex < 0) fail(`no Note On on channel ${channel + 1}`);
    const key = messages[noteOnIndex].bytes[1];
    const noteOff = messages.slice(noteOnIndex + 1).find(
        ({ bytes: [status, noteKey, velocity] }) =>
            noteKey === key && (status === (0x80 | channel) || (status === (0x90 | channel) && velocity === 0)));
    if (!noteOff) fail(`the Note On of key ${key} has no Note Off`);
    return { messages, noteOnIndex, key, noteOn: messages[noteOnIndex].at, noteOff: noteOff.at };
}

// The RMS level of `samples` in a window centred on each sample, from running sums of squares; the
// window is the fewest whole periods of `key` that last WindowSeconds.
function levels(samples, key) {
    const period = SampleRate / (440 * 2 ** ((key - 69) / 12));
    const half = Math.round((Math.ceil((WindowSeconds * SampleRate) / period) * period) / 2);
    const sums = new Float64Array(samples.length + 1);
    for (let i = 0; i < samples.length; i++) sums[i + 1] = sums[i] + samples[i] * samples[i];
    return (i) => {
        const from = Math.max(0, i - half);
        const to = Math.min(samples.length, i + half);
        return Math.sqrt((sums[to] - sums[from]) / (to - from));
    };
}

const options = parseArguments(process.argv.slice(2), 17);
const channel = options.channel - 1;
const { messages, noteOnIndex, key, noteOn, noteOff } = schedule(readLines(options.input, ["wait"]), channel);
const held = Math.round(HeldSeconds * SampleRate);
if (noteOff - noteOn < held) fail(`the note is held less than ${HeldSeconds * 1000} ms`);
const synth = await startSynth(options.soundfont);

const total = messages[messages.length - 1].at + Math.round(TailSeconds * SampleRate);
const left = new Float32Array(total);
const right = new Float32Array(total);
let rendered = 0;
messages.forEach(({ at, bytes }, index) => {
    render(synth, left, right, rendered, at);
    rendered = at;
    if (index === noteOnIndex) synth.processMessage([0xc0 | channel, options.program]);
    synth.processMessage(bytes);
});
render(synth, left, right, rendered, total);

const mono = new Float64Array(total);
for (let i = 0; i < total; i++) mono[i] = (left[i] + right[i]) / 2;
const level = levels(mono, key);
let heldSquares = 0;
for (let i = noteOff - held; i < noteOff; i++) heldSquares += mono[i] * mono[i];
const full = Math.sqrt(heldSquares / held);
if (!(full > 1e-4)) fail("the note made no sound");

let nearFull = noteOn;
while (nearFull < noteOff && level(nearFull) < NearFull * full) nearFull++;
const attack = (nearFull - noteOn) / NearFull;
if (noteOn + attack > noteOff - held) fail(`the note is held less than ${HeldSeconds * 1000} ms beyond its attack`);
let fallen = noteOff;
const floor = full * 10 ** (-FallDb / 20);
while (fallen < total && level(fallen) > floor) fallen++;
if (fallen >= total) fail(`the note did not fall by ${FallDb} dB within ${TailSeconds} s of its Note Off`);

console.log(`attack ${ms(attack).toFixed(1)}`);
console.log(`release ${((ms(fallen - noteOff) * ReleaseSpanDb) / FallDb).toFixed(1)}`);
