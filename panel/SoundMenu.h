// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The parameter strip's Sound menu: the giving back turned on or off, sound files opened (also
// from the recent ones) and saved, as a sound file or a Standard MIDI File, and the strip's
// channel or every channel forgotten. The file dialogs are built when asked for and do not
// block: the model's timers run on while one is open.

#include <QMenu>

class QAction;
class SoundModel;

class SoundMenu final : public QMenu {
    Q_OBJECT
public:
    SoundMenu(SoundModel& model, QWidget* parent);

    // The strip's channel, which "Forget channel N's sound" forgets.
    void setChannel(int channel) { channel_ = channel; }
    // Undo and redo, for the windows to take their shortcuts from anywhere in them.
    QList<QAction*> historyActions() const { return {undo_, redo_}; }
    // "Sound page...", Ctrl+E.
    QAction* pageAction() const { return page_; }

signals:
    // A file could not be opened or saved.
    void failed(const QString& text);

private:
    void update();
    void fillRecent();
    // Runs `run`, telling what it raises by failed().
    template <class Run>
    void tell(const Run& run);
    // Asks for a file in a dialog of its own, which then hands it to `take`.
    template <class Take>
    void askForFile(bool save, const QString& title, const QString& filter, const QString& suffix, Take take);

    SoundModel& model_;
    int channel_ = 1;
    QAction* page_;
    QAction* undo_;
    QAction* redo_;
    QAction* giveBack_;
    QMenu* recent_;
    QAction* forgetChannel_;
    QAction* forgetEveryChannel_;
};
