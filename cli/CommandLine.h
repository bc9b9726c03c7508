// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The command line, in the manner of GNU programs: --help, --version, --midi, --list-ports,
// --list-parameters, and --set, --send, --port and --receiver, which send a sound without a
// window.
// It is read before any application object exists, so that the answers that open no window
// need no display. Qt's own window options (-platform, -style, ...) are accepted here and left
// for QApplication to take.

#include "ExitStatus.h"
#include "SoundCommand.h"

#include <QCommandLineParser>

#include <string>

class CommandLine {
public:
    enum class Action { OpenWindow, ShowHelp, ShowVersion, ListPorts, ListParameters, SendSound, Refuse };

    // `arguments` as main() got them, the program's name first.
    explicit CommandLine(const QStringList& arguments);
    CommandLine(int argc, const char* const* argv);

    Action action() const { return action_; }
    // The name the program was started by, without its folder.
    QString program() const { return program_; }
    // "alsa", "jack", or empty when --midi was not given.
    std::string midiService() const;
    // The receiver --receiver names; none without it.
    std::optional<nrpn::Receiver> receiver() const;
    // Whether -platform chose the window system, so that the window needs no DISPLAY.
    bool platformChosen() const;
    // What --set, --send and --port ask for.
    SoundCommand soundCommand() const;

    // Answers every action but OpenWindow on standard output or, for Refuse, standard error,
    // and returns the exit status (ExitStatus.h): Failure, with the reason on standard error, when standard
    // output takes less than the whole answer (a full disk, a closed stream). SendSound sends
    // (SoundCommand.h) and returns its status. Needs a QCoreApplication: the usage line names
    // the program as it was started.
    int answer() const;

    // One line naming what is wrong, then where to find help; empty unless the action is Refuse.
    QString refusal() const { return refusal_; }

private:
    void decide(const QStringList& arguments);
    void refuse(const QString& what);
    int printAnswer(const QString& text) const;
    // Only after --help: without arguments the parser knows no options to list.
    QString helpText() const;

    QCommandLineParser parser_;
    bool parsed_ = false; // false without arguments: the parser then knows no options
    QString program_;
    Action action_ = Action::OpenWindow;
    QString refusal_;
    std::optional<NoteRequest> note_;
};

// Gives each closed standard stream (a program started with >&-) a stand-in that takes no
// output, before anything else is opened: otherwise the next file the program opens takes the
// stream's number and receives what was meant for the terminal. Writing to it still fails, so
// that an answer that reaches no one is not taken for given.
void occupyClosedStandardStreams();
