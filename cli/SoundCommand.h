// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `vantrel --set`, `--send` and `--note` do, without a window: the sound is read whole (or
// nothing is sent), its messages are handed to the output port, as the window gives a kept sound
// back, then the test note is played, and the MIDI service has passed them all on before the
// program exits. The settings are only read.

#include "ReceiverUnits.h"
#include "Settings.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <string>

// A test note: its Note On, then its Note Off `length` later, even when the program is
// interrupted meanwhile.
struct NoteRequest {
    int channel;
    int key;
    int velocity = 100;
    std::chrono::milliseconds length{1000};
};
// "CHANNEL:KEY[:VELOCITY[:MS]]"; none, with what is wrong in `fault`, when it cannot be read.
std::optional<NoteRequest> parseNote(const QString& text, QString& fault);

struct SoundCommand {
    QString program;         // for the messages
    QString file;            // --send: the sound file, "-" for standard input; empty for none
    QStringList values;      // --set: "CHANNEL:PARAMETER=VALUE", applied after the file's
    QString port;            // --port: a name or identity as --list-ports prints it; empty for
                             // the one the window would open
    std::string midiService; // --midi
    std::optional<nrpn::Receiver> receiver; // --receiver: whose units the values may be in
    std::optional<NoteRequest> note;        // --note, after the sound
};

// Runs it and returns the exit status (ExitStatus.h), each failure said in one line on
// standard error; 128 + the signal's number when SIGINT, SIGTERM or SIGHUP cut a note short. Needs a QCoreApplication: the MIDI client is named after the application.
int runSoundCommand(const SoundCommand& command, const settings::Opener& store);
