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
import { readFileSync } from "node:fs";
import { SoundBankLoader, SpessaLog, SpessaSynthProcessor } from "spessasynth_core";

const SampleRate = 44100;
const NoteSeconds = 0.5;
const MiddleC = 60;
// The attack is left out of the measure; a power of two for the transform.
const MeasureStart = Math.round(0.1 * SampleRate);
const MeasureLength = 16384;

function fail(message) {
    process.stderr.write(`render.mjs: ${message}\n`);
    process.exit(2);
}

function parseArguments(argv) {
    const options = { soundfont: "/usr/share/sounds/sf2/TimGM6mb.sf2", channel: 1, program: 80, input: "-" };
    const number = (flag, text, min, max) => {
        const n = Number(text);
        if (!Number.isInteger(n) || n < min || n > max) fail(`${flag} takes ${min} to ${max}, not "${text}"`);
        return n;
    };
    for (let i = 0; i < argv.length; i++) {
        const a = argv[i];
        const value = () => (i + 1 < argv.length ? argv[++i] : fail(`${a} needs a value`));
        if (a === "--soundfont") options.soundfont = value();
        else if (a === "--channel") options.channel = number(a, value(), 1, 16);
        else if (a === "--program") options.program = number(a, value(), 0, 127);
        else if (a.startsWith("--")) fail(`unknown option ${a}`);
        else options.input = a;
    }
    return options;
}

// Why `bytes` is not one whole MIDI message, or nothing when it is.
function malformed(bytes) {
    const [status] = bytes;
    if (status < 0x80) return "a message starts with a status byte";
    if (status === 0xf0) {
        if (bytes.length < 2 || bytes[bytes.length - 1] !== 0xf7) return "a system exclusive ends with F7";
        return bytes.slice(1, -1).some((b) => b >= 0x80) ? "a system exclusive holds data bytes only" : null;
    }
    const sizes = { 0x80: 3, 0x90: 3, 0xa0: 3, 0xb0: 3, 0xc0: 2, 0xd0: 2, 0xe0: 3, 0xf1: 2, 0xf2: 3, 0xf3: 2 };
    const size = sizes[status < 0xf0 ? status & 0xf0 : status] ?? 1;
    if (bytes.length !== size) return `a message of status ${status.toString(16).toUpperCase()} is ${size} byte${size > 1 ? "s" : ""} long`;
    return bytes.slice(1).some((b) => b >= 0x80) ? "a data byte is below 80" : null;
}

// The messages before the note and after it.
function parseMessages(text) {
    const before = [];
    const after = [];
    let target = before;
    let noteSeen = false;
    text.split("\n").forEach((raw, index) => {
        const line = raw.replace(/#.*/, "").trim();
        if (line === "") return;
        if (line.toLowerCase() === "note") {
            if (noteSeen) fail(`line ${index + 1}: a second "note"`);
            noteSeen = true;
            target = after;
            return;
        }
        const bytes = line.split(/\s+/).map((token) => {
            if (!/^[0-9a-fA-F]{1,2}$/.test(token)) fail(`line ${index + 1}: "${token}" is not a hex byte`);
            return parseInt(token, 16);
        });
        const why = malformed(bytes);
        if (why) fail(`line ${index + 1}: ${why}`);
        target.push(bytes);
    });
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

const options = parseArguments(process.argv.slice(2));
let text;
try {
    text = readFileSync(options.input === "-" ? 0 : options.input, "utf8");
} catch (e) {
    fail(`cannot read ${options.input}: ${e.message}`);
}
const { before, after } = parseMessages(text);

// The synth's notices would mix with the figure on standard output.
const toStderr = (...data) => console.error(...data);
SpessaLog.logFunctions = { info: toStderr, warn: toStderr, group: toStderr, groupEnd: () => {}, groupCollapsed: toStderr };

let soundfont;
try {
    const file = readFileSync(options.soundfont);
    soundfont = SoundBankLoader.fromArrayBuffer(file.buffer.slice(file.byteOffset, file.byteOffset + file.byteLength));
} catch (e) {
    fail(`cannot load the SoundFont ${options.soundfont}: ${e.message}`);
}
// No reverb or chorus: the figure is the voice's own sound.
const synth = new SpessaSynthProcessor(SampleRate, { effectsEnabled: false });
synth.soundBankManager.addSoundBank(soundfont, "main");
await synth.processorInitialized;

for (const message of before) synth.processMessage(message);
const channel = options.channel - 1;
synth.processMessage([0xc0 | channel, options.program]);
synth.processMessage([0x90 | channel, MiddleC, 100]);
for (const message of after) synth.processMessage(message);

const total = Math.round(NoteSeconds * SampleRate);
const left = new Float32Array(total);
const right = new Float32Array(total);
const block = 128;
for (let at = 0; at < total; at += block) synth.process(left, right, at, Math.min(block, total - at));

const mono = new Float64Array(MeasureLength);
for (let i = 0; i < MeasureLength; i++) mono[i] = (left[MeasureStart + i] + right[MeasureStart + i]) / 2;
const { centroid, total: power } = spectralCentroid(mono);
if (!(power > 1e-6)) fail("the test note made no sound");
console.log(Math.round(centroid));
