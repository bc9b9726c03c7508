// SPDX-License-Identifier: GPL-3.0-or-later
// A receiver that applies AWE NRPNs, for the tests: plays a list of MIDI messages into
// spessasynth_core's synthesizer, renders one test note offline and prints how bright it
// sounds, as its spectral centroid in Hz.
//
//   node render.mjs [--soundfont FILE] [--channel 1-16] [--program 0-127] [MESSAGES]
//
// MESSAGES (a file, or standard input when absent or "-") holds one message a line as hex
// bytes ("B0 63 7F", a whole system exclusive "F0 7E 7F 09 01 F7"); "#" starts a comment and
// blank lines are skipped. A line "note" plays the test note there: the lines after it reach
// the synth while the note sounds. Without one, the note follows every message.
//
// The note is middle C of program 80 (Lead 1, square: one of the brightest in TimGM6mb),
// preceded by its program change: every reset sets the channel's program back to 0, and the
// figure must tell filters apart, not instruments.
import { fail, parseArguments, readLines, render, SampleRate, startSynth } from "./receiver.mjs";

const NoteSeconds = 0.5;
const MiddleC = 60;
// The attack is left out of the measure; a power of two for the transform.
const MeasureStart = Math.round(0.1 * SampleRate);
const MeasureLength = 16384;

// The messages before the note and after it.
function splitAtNote(lines) {
    const before = [];
    const after = [];
    let target = before;
    for (const { where, word, rest, bytes } of lines) {
        if (word === "note") {
            if (rest.length > 0) fail(`${where}: "note" stands alone on its line`);
            if (target === after) fail(`${where}: a second "note"`);
            target = after;
        } else {
            target.push(bytes);
        }
    }
    return { before, after };
}

// Spectral centroid of a Hann-windowed stretch: sum(f * |X(f)|^2) / sum(|X(f)|^2).
function spectralCentroid(samples) {
    const n = samples.length;
    const re = new Float64Array(n);
    const im = new Float64Array(n);
    for (let i = 0; i < n; i++) re[i] = samples[i] * (0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (n - 1)));
    for (let i = 1, j = 0; i < n; i++) {
        let bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) {
            [re[i], re[j]] = [re[j], re[i]];
            [im[i], im[j]] = [im[j], im[i]];
        }
    }
    for (let size = 2; size <= n; size <<= 1) {
        const step = (-2 * Math.PI) / size;
        for (let start = 0; start < n; start += size) {
            for (let k = 0; k < size / 2; k++) {
                const wr = Math.cos(step * k);
                const wi = Math.sin(step * k);
                const a = start + k;
                const b = a + size / 2;
                const tr = re[b] * wr - im[b] * wi;
                const ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
    let weighted = 0;
    let total = 0;
    for (let k = 1; k < n / 2; k++) {
        const power = re[k] * re[k] + im[k] * im[k];
        weighted += ((k * SampleRate) / n) * power;
        total += power;
    }
    return { centroid: weighted / total, total };
}

const options = parseArguments(process.argv.slice(2), 80);
const { before, after } = splitAtNote(readLines(options.input, ["note"]));
const synth = await startSynth(options.soundfont);

for (const message of before) synth.processMessage(message);
const channel = options.channel - 1;
synth.processMessage([0xc0 | channel, options.program]);
synth.processMessage([0x90 | channel, MiddleC, 100]);
for (const message of after) synth.processMessage(message);

const total = Math.round(NoteSeconds * SampleRate);
const left = new Float32Array(total);
const right = new Float32Array(total);
render(synth, left, right, 0, total);

const mono = new Float64Array(MeasureLength);
for (let i = 0; i < MeasureLength; i++) mono[i] = (left[MeasureStart + i] + right[MeasureStart + i]) / 2;
const { centroid, total: power } = spectralCentroid(mono);
if (!(power > 1e-6)) fail("the test note made no sound");
console.log(Math.round(centroid));
