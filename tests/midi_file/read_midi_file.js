// SPDX-License-Identifier: GPL-3.0-or-later
// Prints what the npm package midi-file reads in a Standard MIDI File, one line for the header
// and one per event: "format 0 tracks 1 division 480", then "track 1", then
// "<delta> controller <channel 0-15> <controller> <value>" or "<delta> <type>" for the others.
'use strict';
const fs = require('fs');
const { parseMidi } = require('midi-file');

const midi = parseMidi(fs.readFileSync(process.argv[2]));
const lines = [`format ${midi.header.format} tracks ${midi.header.numTracks} division ${midi.header.ticksPerBeat}`];
midi.tracks.forEach((track, index) => {
  lines.push(`track ${index + 1}`);
  for (const event of track) {
    lines.push(event.type === 'controller'
      ? `${event.deltaTime} controller ${event.channel} ${event.controllerType} ${event.value}`
      : `${event.deltaTime} ${event.type}`);
  }
});
process.stdout.write(lines.join('\n') + '\n');
