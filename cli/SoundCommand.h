// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `vantrel --set` and `vantrel --send` do, without a window: the sound is read whole (or
// nothing is sent), its messages are handed to the output port, as the window gives a kept sound
// back, and the MIDI service has passed them all on before the program exits. The settings
// are only read.

#include "ReceiverUnits.h"
#include "Settings.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

struct SoundCommand {
    QString program;         // for the messages
    QString file;            // --send: the sound file, "-" for standard input; empty for none
    QStringList values;      // --set: "CHANNEL:PARAMETER=VALUE", applied after the file's
    QString port;            // --port: a name or identity as --list-ports prints it; empty for
                             // the one the window would open
    std::string midiService; // --midi
    std::optional<nrpn::Receiver> receiver; // --receiver: whose units the values may be in
};

// Runs it and returns the exit status (ExitStatus.h), each failure said in one line on
// standard error. Needs a QCoreApplication: the MIDI client is named after the application.
int runSoundCommand(const SoundCommand& command, const settings::Opener& store);
