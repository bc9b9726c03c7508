// SPDX-License-Identifier: GPL-3.0-or-later
// What the scripts that play into the receiver share: their options, the MIDI messages they
// read, and spessasynth_core's synthesizer with a SoundFont, rendering offline.
//
// MESSAGES (a file, or standard input when absent or "-") holds one message a line as hex
// bytes ("B0 63 7F", a whole system exclusive "F0 7E 7F 09 01 F7"); "#" starts a comment and
// blank lines are skipped. A script may take lines that start with a word of its own ("note",
// "wait 500").
import { readFileSync } from "node:fs";
import { basename } from "node:path";
import { SoundBankLoader, SpessaLog, SpessaSynthProcessor } from "spessasynth_core";

export const SampleRate = 44100;

export function fail(message) {
    process.stderr.write(`${basename(process.argv[1])}: ${message}\n`);
    process.exit(2);
}

// [--soundfont FILE] [--channel 1-16] [--program 0-127] [MESSAGES]; `program` when none is given.
export function parseArguments(argv, program) {
    const options = { soundfont: "/usr/share/sounds/sf2/TimGM6mb.sf2", channel: 1, program, input: "-" };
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

// The lines of MESSAGES in order: { where, bytes } for a message, { where, word, rest } for a
// line that starts with one of `words`, `rest` being the words after it.
export function readLines(input, words) {
    let text;
    try {
        text = readFileSync(input === "-" ? 0 : input, "utf8");
    } catch (e) {
        fail(`cannot read ${input}: ${e.message}`);
    }
    const lines = [];
    text.split("\n").forEach((raw, index) => {
        const line = raw.replace(/#.*/, "").trim();
        if (line === "") return;
        const where = `line ${index + 1}`;
        const [first, ...rest] = line.split(/\s+/);
        if (words.includes(first.toLowerCase())) {
            lines.push({ where, word: first.toLowerCase(), rest });
            return;
        }
        const bytes = [first, ...rest].map((token) => {
            if (!/^[0-9a-fA-F]{1,2}$/.test(token)) fail(`${where}: "${token}" is not a hex byte`);
            return parseInt(token, 16);
        });
        const why = malformed(bytes);
        if (why) fail(`${where}: ${why}`);
        lines.push({ where, bytes });
    });
    return lines;
}

// The synth with the SoundFont loaded, and no reverb or chorus: what is measured is the voice's
// own sound.
export async function startSynth(soundfontPath) {
    // The synth's notices would mix with the figures on standard output.
    const toStderr = (...data) => console.error(...data);
    SpessaLog.logFunctions = { info: toStderr, warn: toStderr, group: toStderr, groupEnd: () => {}, groupCollapsed: toStderr };
    let soundfont;
    try {
        const file = readFileSync(soundfontPath);
        soundfont = SoundBankLoader.fromArrayBuffer(file.buffer.slice(file.byteOffset, file.byteOffset + file.byteLength));
    } catch (e) {
        fail(`cannot load the SoundFont ${soundfontPath}: ${e.message}`);
    }
    const synth = new SpessaSynthProcessor(SampleRate, { effectsEnabled: false });
    synth.soundBankManager.addSoundBank(soundfont, "main");
    await synth.processorInitialized;
    return synth;
}

// Renders samples `from` up to `to` of both channels, a block at a time as an audio thread does.
export function render(synth, left, right, from, to) {
    const block = 128;
    for (let at = from; at < to; at += block) synth.process(left, right, at, Math.min(block, to - at));
}
