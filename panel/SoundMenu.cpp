// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundMenu.h"

#include "RunCatching.h"
#include "SoundModel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

// Two filters, parted by ";;"; the second lets a sound with another extension be picked.
const char* const SoundFilter = "Vantrel sounds (*.sound *.txt);;All files (*)";
const char* const MidiFilter = "Standard MIDI files (*.mid *.midi)";

} // namespace

// Builds the entries once and wires them to the model; what depends on the channel or the history
// is brought up to date in update() each time the menu opens. Handlers read channel_ when they
// run, so they act on the channel current at that moment. Actions wrapped in tell() report an
// error through failed().
SoundMenu::SoundMenu(SoundModel& model, QWidget* parent) : QMenu(parent), model_(model)
{
    setAccessibleName("Kept sound");
    page_ = addAction("Sound page...");
    page_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    connect(addAction("Play test note"), &QAction::triggered, this,
            [this] { tell([this] { model_.playNote(channel_); }); });
    addSeparator();
    undo_ = addAction("Undo");
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    redo_ = addAction("Redo");
    redo_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    const QUndoStack& history = model_.history();
    // The signals below tell changes only, so the starting state is read here. Enabling cannot
    // wait for update(): the shortcuts work with the menu closed, and a disabled action ignores
    // its shortcut.
    undo_->setEnabled(history.canUndo());
    redo_->setEnabled(history.canRedo());
    connect(&history, &QUndoStack::canUndoChanged, undo_, &QAction::setEnabled);
    connect(&history, &QUndoStack::canRedoChanged, redo_, &QAction::setEnabled);
    connect(undo_, &QAction::triggered, this, [this] { tell([this] { model_.undo(); }); });
    connect(redo_, &QAction::triggered, this, [this] { tell([this] { model_.redo(); }); });
    addSeparator();
    giveBack_ = addAction("Give the sound back after resets and openings");
    giveBack_->setCheckable(true);
    // Set before toggled is connected, so that showing the model's state does not set it in the
    // model again.
    giveBack_->setChecked(model_.givesSoundBack());
    addSeparator();
    connect(addAction("Open sound..."), &QAction::triggered, this, [this] {
        askForFile(false, "Open sound", SoundFilter, "sound", [this](const QString& path) { model_.openSoundFile(path); });
    });
    recent_ = addMenu("Open recent sound");
    connect(addAction("Save sound as..."), &QAction::triggered, this, [this] {
        askForFile(true, "Save sound", SoundFilter, "sound", [this](const QString& path) { model_.saveSoundFile(path); });
    });
    connect(addAction("Save sound as MIDI file..."), &QAction::triggered, this, [this] {
        askForFile(true, "Save sound as MIDI file", MidiFilter, "mid",
                   [this](const QString& path) { model_.saveMidiFile(path); });
    });
    addSeparator();
    forgetChannel_ = addAction("Forget this channel's sound");
    forgetEveryChannel_ = addAction("Forget every channel's sound");

    connect(this, &QMenu::aboutToShow, this, &SoundMenu::update);
    connect(giveBack_, &QAction::toggled, &model_, &SoundModel::setGiveSoundBack);
    // Follows changes made elsewhere. This does not go round in circles with the connection above,
    // because setChecked emits toggled only when the state differs.
    connect(&model_, &SoundModel::soundChanged, this, [this] { giveBack_->setChecked(model_.givesSoundBack()); });
    connect(forgetChannel_, &QAction::triggered, this, [this] { model_.forget(channel_); });
    connect(forgetEveryChannel_, &QAction::triggered, &model_, &SoundModel::forgetAll);
}

template <class Run>
void SoundMenu::tell(const Run& run)
{
    // Runs `run` at once, before returning, which is why callers may pass lambdas that capture
    // locals by reference.
    runCatching(run, [this](const QString& text) { emit failed(text); });
}

void SoundMenu::update()
{
    // With a step called "X" the entry reads "Undo X"; with an empty one, the bare word.
    const QString undoStep = model_.undoStep(), redoStep = model_.redoStep();
    undo_->setText(undoStep.isEmpty() ? "Undo" : "Undo " + undoStep);
    redo_->setText(redoStep.isEmpty() ? "Redo" : "Redo " + redoStep);
    forgetChannel_->setText(QString("Forget channel %1's sound").arg(channel_));
    // channels() is a set of bits, one for each channel with something kept, so the entry is
    // greyed when this channel's bit is clear.
    forgetChannel_->setEnabled(model_.sound().channels() & nrpn::channelBit(channel_));
    forgetEveryChannel_->setEnabled(!model_.sound().empty());
    fillRecent();
}

void SoundMenu::fillRecent()
{
    // Also deletes the old actions, and their connections with them, so reopening the menu does
    // not pile up entries.
    recent_->clear();
    recent_->setEnabled(!model_.recentFiles().isEmpty());
    for (const QString& path : model_.recentFiles()) {
        // The path as it is: never read as markup or as a shortcut's mark.
        QAction* open = recent_->addAction(QString(path).replace('&', "&&"));
        // The outer lambda copies path because the action is triggered long after the loop has
        // ended.
        connect(open, &QAction::triggered, this, [this, path] { tell([&] { model_.openSoundFile(path); }); });
    }
}

// Shows the dialog and returns before the user has chosen; `take` runs later with the chosen path,
// and not at all if the dialog is cancelled.
template <class Take>
void SoundMenu::askForFile(bool save, const QString& title, const QString& filter, const QString& suffix, Take take)
{
    const QStringList& recent = model_.recentFiles();
    // Starts in the folder of the first recent file, or at home when there is none. The dialog
    // belongs to the menu's parent, since the menu itself closes once an entry is chosen.
    auto* dialog = new QFileDialog(parentWidget(), title,
                                   recent.isEmpty() ? QDir::homePath() : QFileInfo(recent.front()).absolutePath(),
                                   filter);
    // The dialog outlives this call, so it deletes itself on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(save ? "saveSoundDialog" : "openSoundDialog");
    dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Saving as "lead" with the suffix "mid" gives "lead.mid"; a name with its own extension keeps
    // it.
    dialog->setDefaultSuffix(suffix);
    // `take` is copied into the handler because this function's arguments are gone by then. The
    // handler calls tell() itself, as an error thrown there could not reach the caller of
    // askForFile.
    connect(dialog, &QFileDialog::fileSelected, this, [this, take](const QString& path) { tell([&] { take(path); }); });
    dialog->open();
}
