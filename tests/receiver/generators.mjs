// SPDX-License-Identifier: GPL-3.0-or-later
// What a receiver makes of AWE NRPNs, in its own figures: plays a list of MIDI messages into
// spessasynth_core's synthesizer and prints the SF2 generators it now overrides on channel 1,
// one "NAME VALUE" a line in generator order, with spessasynth_core's names and values
// ("initialFilterFc 9527", "attackVolEnv -1817").
//
//   node generators.mjs [MESSAGES]
//
// MESSAGES (a file, or standard input when absent or "-") holds one message a line as hex
// bytes ("B0 63 7F", a whole system exclusive "F0 7E 7F 09 01 F7"); "#" starts a comment and
// blank lines are skipped. Nothing is rendered: the synth applies each message as it is given,
// and needs no sound bank for that.
import { readFileSync } from "node:fs";
import { GeneratorTypes, SpessaLog, SpessaSynthProcessor } from "spessasynth_core";

function fail(message) {
    process.stderr.write(`generators.mjs: ${message}\n`);
    process.exit(2);
}

function parseMessages(text) {
    const messages = [];
    text.split("\n").forEach((raw, index) => {
        const line = raw.replace(/#.*/, "").trim();
        if (line === "") return;
        const bytes = line.split(/\s+/).map((token) => {
            if (!/^[0-9a-fA-F]{1,2}$/.test(token)) fail(`line ${index + 1}: "${token}" is not a hex byte`);
            return parseInt(token, 16);
        });
        if (bytes[0] < 0x80) fail(`line ${index + 1}: a message starts with a status byte`);
        messages.push(bytes);
    });
    return messages;
}

const input = process.argv[2] ?? "-";
let text;
try {
    text = readFileSync(input === "-" ? 0 : input, "utf8");
} catch (e) {
    fail(`cannot read ${input}: ${e.message}`);
}
const messages = parseMessages(text);

// The synth's notices would mix with the figures on standard output.
const toStderr = (...data) => console.error(...data);
SpessaLog.logFunctions = { info: toStderr, warn: toStderr, group: toStderr, groupEnd: () => {}, groupCollapsed: toStderr };

const synth = new SpessaSynthProcessor(44100, { effectsEnabled: false });
await synth.processorInitialized;
// The AWE NRPNs set the channel's generator overrides; an entry that still holds what a fresh
// channel holds is not overridden.
const overrides = () => synth.getSnapshot().midiChannels[0].generators.overrides;
const untouched = overrides();
for (const message of messages) synth.processMessage(message);

const names = Object.fromEntries(Object.entries(GeneratorTypes).map(([name, type]) => [type, name]));
overrides().forEach((value, type) => {
    if (value !== untouched[type]) console.log(`${names[type]} ${value}`);
});
