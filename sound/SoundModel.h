// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound Vantrel shapes, under every view: the kept sound (the last value set for each
// parameter on each channel), the output port it is sent to, in order after what still waits for
// the port's receiver, and given back whenever a synth may have lost it, unless the giving back
// is turned off: after "Init NRPN", after a MIDI Start or a reset heard on In (paced), and
// whenever Out opens a port. It is saved in the settings store a second after it changes, and
// read from and written to sound files and MIDI files. Beside it: its history (undo and redo),
// the sound it is compared with, the receiver behind Out whose units the views show, and the
// test note.
//
// It lives on the GUI thread. Each view calls it with the channel and parameter the view shows
// and is told of each change by soundChanged(). What a call sends raises the MIDI service's
// error (MidiError); a file's fault raises std::runtime_error. What fails in its own timers
// (a paced give-back, the rest of a long sending) is told by failed().

#include "GiveBackPacing.h"
#include "KeptSound.h"
#include "MidiOut.h"
#include "ReceiverUnits.h"
#include "SendQueue.h"
#include "Settings.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUndoStack>

#include <chrono>
#include <optional>
#include <string>

class TMidiInput;

class SoundModel final : public QObject {
    Q_OBJECT
public:
    SoundModel(MidiService& service, settings::Opener openSettings, QObject* parent = nullptr);
    ~SoundModel() override;

    MidiService& service() const { return service_; }
    const settings::Opener& settingsStore() const { return openSettings_; }
    TMidiOutput& output() { return output_; }
    const TMidiOutput& output() const { return output_; }

    const sound::KeptSound& sound() const { return sound_; }
    bool givesSoundBack() const { return giveBack_; }
    // The sound files opened or saved last, the most recent first.
    const QStringList& recentFiles() const { return recent_; }

    // Takes the kept sound, its giving back and the recent files from `store`: nothing to save.
    void restore(QSettings& store);

    // Keeps the value, then sends it: a port that is absent for now is given it once it is back.
    // The values of one gesture (`continuing`: a slider still held down) are one step of the
    // history, until settle().
    void set(int channel, int parameter, int value, bool continuing = false);
    void settle();
    // Forgotten values are given back no more; the receiver keeps them until its own next reset.
    void forget(int channel, int parameter);
    void forget(int channel);
    void forgetAll();
    // Puts `sound` in the place of the kept sound and gives it back at once to an open port.
    void replace(const sound::KeptSound& sound);
    void setGiveSoundBack(bool giveBack);

    // The history of the kept sound: each change above is a step. Undoing or redoing one sends
    // the values it brings back (a value it takes out is not sent: the receiver keeps it).
    const QUndoStack& history() const { return history_; }
    void undo();
    void redo();
    // What undo and redo would do, as a menu words it ("set 21 Initial filter on channel 1");
    // empty when there is nothing to undo or redo.
    QString undoStep() const;
    QString redoStep() const;

    // "Init NRPN": the sound given back with the init of `channel`, or, with the giving back off,
    // that init alone.
    void initNrpn(int channel);
    void sendInit(int channel);
    // Takes what the watched input heard: a MIDI Start sends the init of `startChannel` at once;
    // Starts and resets give the sound back, once for a burst, once the receivers have finished
    // their own reset.
    void hear(TMidiInput& input, int startChannel);

    // Out on another port: what waits for the port before is dropped, and the new one, opened,
    // is given the whole sound. The receiver is then the one chosen for that port before, or
    // else the one its name tells, or else none (raw values).
    void closeOutput();
    void openOutput(int deviceId);
    // Gives the whole sound to a port that opened since it was last given it (chosen, or opened
    // again by itself at a recount: a synth that came back). True when it was given.
    bool giveBackOnOpening();

    // Compare: the sound as it was last read at start, opened or saved (B) heard in the place of
    // the kept sound (A), and back; only what differs is sent, and nothing of it is a step of
    // the history. A change made while B is heard goes on from B, A is a step back.
    void compare(bool withReference);
    bool hearsReference() const { return held_.has_value(); }

    // The test note: a Note On on a channel and its Note Off the note's length later or, held,
    // once endNote() is called. A new one first ends the one sounding. Every note played is
    // ended at the port that had its Note On: before Out leaves it, when it comes back after it
    // went away, before the sound is given back, and at the end; nothing else stops sound.
    struct TestNote {
        int key = 60; // middle C
        int velocity = 100;
        std::chrono::milliseconds length{1000};
    };
    TestNote& testNote() { return testNote_; }
    void playNote(int channel, bool held = false);
    void endNote();
    bool noteSounding() const { return sounding_.has_value(); }
    // Plays the test note after each settled change: a value set, a slider let go.
    void setPlayOnChange(bool play) { playOnChange_ = play; }
    bool playsOnChange() const { return playOnChange_; }
    // All Sound Off and All Notes Off on `channel` alone, for a note another program left hanging.
    void silence(int channel);

    // Whose units the views show the values in: the receiver behind Out.
    nrpn::Receiver receiver() const { return receiver_; }
    // The user's choice, remembered for Out's port.
    void setReceiver(nrpn::Receiver receiver);

    // Opening puts the file's sound in the place of the kept sound and gives it back at once;
    // opening and saving a sound file remember it among the recent ones.
    void openSoundFile(const QString& path);
    void saveSoundFile(const QString& path);
    void saveMidiFile(const QString& path);

    // The end, once: a change still to save is saved, nothing more is given back or sent, and
    // Out is closed.
    void finish();

signals:
    // The kept sound or its giving back changed.
    void soundChanged();
    void receiverChanged();
    void comparingChanged();
    void noteChanged();
    void failed(const QString& text);

private:
    // What a step of the history did, worded only when a menu shows it (on a slider's path each
    // movement is a step): `format` takes the parameter's name and the channel, where it names
    // them.
    struct StepName {
        const char* format;
        int parameter = -1;
        int channel = 0;
    };
    class Change;
    // Puts `after` in the place of the kept sound as a step of the history.
    void change(const StepName& step, const sound::KeptSound& after);
    // The kept sound as a step of the history leaves it.
    void take(const sound::KeptSound& sound);
    void sendRestored(const sound::KeptSound& before);
    // A change ends the comparison on the sound heard.
    void endComparison();
    // Ends the test note where it can be sent now, and owes it to its port otherwise.
    void endNoteIfPossible();
    void showReceiver(nrpn::Receiver receiver);
    QString outputIdentity() const;
    // The sound on `channels`, with the init of `initChannel` in any case (0 for none).
    void giveBack(nrpn::Channels channels, int initChannel = 0);
    void send(const std::vector<ShortMessage>& messages);
    void sendWaiting();
    void giveBackWhenDue();
    void scheduleGiveBack();
    void changed();
    void saveSound();
    void rememberRecent(const QString& path);

    MidiService& service_;
    settings::Opener openSettings_;
    TMidiOutput output_;
    sound::KeptSound sound_;
    sound::KeptSound reference_;           // B, to compare with
    std::optional<sound::KeptSound> held_; // A, while B is heard
    bool giveBack_ = true;
    nrpn::Receiver receiver_ = nrpn::Receiver::Raw;
    sound::GiveBackPacing pacing_;
    sound::SendQueue waiting_;
    std::uint64_t openingsGiven_ = 0; // Out's openings when it was last given the sound
    QStringList recent_;
    QUndoStack history_;
    int gesture_ = 0; // counts the settled gestures: steps merge only within one
    QTimer giveBackTimer_;
    QTimer sendTimer_;
    QTimer saveTimer_;
    QTimer noteTimer_;
    TestNote testNote_;
    struct Sounding {
        int channel;
        int key;
        std::string port; // the port that had its Note On
    };
    std::optional<Sounding> sounding_;
    bool playOnChange_ = false;
    std::optional<int> movingChannel_; // a gesture's, until it settles
    bool finished_ = false;
};
