// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The two remembered port choices: the selected index of each port list and, beside it, the
// name of the port it showed and what that port is (PortIdentity.h). The index alone keeps its
// old meaning for a store written before the names were kept.

#include "KeptSound.h"
#include "ReceiverUnits.h"

#include <QSettings>
#include <QStringList>

#include <functional>
#include <memory>

namespace settings {

inline const char* const InputDevice = "Input-Device";
inline const char* const OutputDevice = "Output-Device";
inline const char* const InputDeviceName = "Input-Device-Name";
inline const char* const OutputDeviceName = "Output-Device-Name";
inline const char* const InputDeviceIdentity = "Input-Device-Identity";
inline const char* const OutputDeviceIdentity = "Output-Device-Identity";

// How one port list's choice is stored, and where the list keeps its ports.
struct ListKeys {
    const char* index;
    const char* name;
    const char* identity;
    int firstPort; // the list index of the first port
    int noPort;    // the list index that opens no port
};
// The output list holds only ports; no selection stands for the default route.
inline const ListKeys OutputList{OutputDevice, OutputDeviceName, OutputDeviceIdentity, 0, -1};
// The input list starts with "None".
inline const ListKeys InputList{InputDevice, InputDeviceName, InputDeviceIdentity, 1, 0};

// A list's selected index, the text of the port it shows and that port's identity; name and
// identity are empty when the index shows no port ("None", or no selection).
struct Choice {
    int index;
    QString name;
    QString identity;
};

// Opens the store anew for each read or write, as each caller needs it; null when there is no
// store to use, which the opener has then said on standard error.
using Opener = std::function<std::unique_ptr<QSettings>()>;

// Where the user's store is: Orbelin/Vantrel.conf in $XDG_CONFIG_HOME, or else in ~/.config.
// Empty when neither variable names an absolute folder (root's services often run without
// HOME, where the folder would be /.config).
QString userStorePath(const QByteArray& xdgConfigHome, const QByteArray& home);

// The store in the file at `path`. None when `path` is empty, or names something other than a
// regular file, such as a FIFO (reading it would wait for a writer forever), a folder or a
// device: it is neither read nor written, and the window starts with its defaults. Each reason
// is said once, however often the opener is asked.
Opener storeAt(const QString& path);

// The user's store, at userStorePath() of the environment.
Opener userStore();

// The saved index, or 0 when it is missing or not a 32-bit whole number. Never fails.
int readIndex(const QSettings& store, const char* name);

// The choice stored for `list`: the index as readIndex reads it, the name when one is stored as
// text, and the stored identity or, for a store written before identities were kept, the identity
// of the name. An earlier version's order among twins (" #2") is left out. Never fails.
Choice remembered(const QSettings& store, const ListKeys& list);

// The index to select in a list whose texts are `items`. The port with the stored name at the
// stored index, else as chosenPortIn() (PortSelection.h) finds it with nothing passed over: the
// port of the stored name, else the only port of the stored identity. A port that the list no
// longer shows, or twins of its identity and none of its name, give the list no port (the
// window then waits for it); an empty name means that no port was chosen, and the stored index
// says how ("None" or no selection). Without a stored name, the stored index as readIndex reads
// it. Never fails.
int chosenIndex(const QSettings& store, const ListKeys& list, const QStringList& items);

// The choice to store for a list whose texts are `items`, with `index` selected.
Choice choiceOf(const ListKeys& list, const QStringList& items, int index);

// The kept sound: one key a value in the group SoundGroup, "<channel>-<parameter>" = value, e.g.
// "1-21=64". Beside it, whether the sound is given back after resets and on opening.
inline const char* const SoundGroup = "Kept-Sound";
inline const char* const GiveSoundBack = "Give-Sound-Back";

// The kept sound in `store`. What cannot be kept (a key that names no channel and parameter, a
// value that is not a whole number within the parameter's range) is left out and said on
// standard error: a line each for the first few, then how many more. Never fails.
sound::KeptSound readSound(QSettings& store);
// Whether the sound is given back after resets and on opening: yes unless stored as false.
bool readGiveSoundBack(const QSettings& store);
// Writes the kept sound in the place of the stored one, and the giving back, as writeChoices
// writes (the other keys stay as they are). The result tells whether it was saved.
bool writeSound(const Opener& open, const sound::KeptSound& sound, bool giveBack);

// The sound files opened or saved last, the most recent first.
inline const char* const RecentSoundFiles = "Recent-Sound-Files";
QStringList readRecentSoundFiles(const QSettings& store);
bool writeRecentSoundFiles(const Opener& open, const QStringList& files);

// The receiver the user chose for each output port, by the port's identity (PortIdentity.h), so
// that a synth started again is known again: "Receivers/<identity>" = the command line's name
// of the receiver ("fluidsynth").
inline const char* const ReceiversGroup = "Receivers";
// None when no choice is stored for the port, or the stored one names no receiver. Never fails.
std::optional<nrpn::Receiver> readReceiver(QSettings& store, const QString& identity);
bool writeReceiver(const Opener& open, const QString& identity, nrpn::Receiver receiver);

// Saves the input choice, then the output choice. A store that cannot be opened or written is
// skipped, with the reason on standard error (qWarning); the result tells whether everything
// was saved. A file that QSettings cannot parse would be rewritten with what it understood of
// it: it is kept beside the new one first, as "<file>.bak".
bool writeChoices(const Opener& open, const Choice& input, const Choice& output);

} // namespace settings
