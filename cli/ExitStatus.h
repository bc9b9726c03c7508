// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The exit statuses of the command line's answers (0 when all went well).

namespace exit_status {

// An answer could not be given whole: its output could not be written, the ports could not be
// listed, or the MIDI service failed.
constexpr int Failure = 1;
// A command line that cannot be followed.
constexpr int UsageError = 2;
// --list-ports, --set and --send when no MIDI service could be had.
constexpr int NoMidiService = 3;
// --set and --send when the port to send to is absent.
constexpr int PortAbsent = 4;
// --set and --send for a sound file or a value that cannot be read: nothing is sent.
constexpr int BadSound = 5;

} // namespace exit_status
