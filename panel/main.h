// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: two port lists, "Init NRPN", "About..." and one parameter strip.

#include "ErrorBox.h"
#include "GiveBackPacing.h"
#include "KeptSound.h"
#include "MainLayout.h"
#include "SendQueue.h"
#include "Settings.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QMenu;
class MidiService;
class PortChangeNotifier;
class TMidiInput;
class TMidiOutput;

class TVantrelFm final : public QWidget, private TVantrelLayout {
    Q_OBJECT
public:
    // Shows an error to the user; tests that only look at the texts put it in the place of the
    // standard error box.
    using ErrorPresenter = std::function<void(const QString& text)>;

    TVantrelFm(MidiService& service, settings::Opener openSettings, QWidget* parent = nullptr);
    ~TVantrelFm() override;

    void setErrorPresenter(ErrorPresenter present) { presentError_ = std::move(present); }
    // Gives the window that "About..." shows, built as a child of `owner` (this window), which
    // the window manager keeps it above. It is asked for at the first press and then kept, so
    // that each press shows the same window; building it only then saves start-up time and
    // memory. While it is open the main window takes no input but can still be closed, and the
    // box closes with it; a click on the main window brings the box back on top, and the keys
    // pressed there go to the box.
    using AboutBoxMaker = std::function<QDialog*(QWidget* owner)>;
    void setAboutBox(AboutBoxMaker about) { makeAboutBox_ = std::move(about); }

    // Event handlers. They raise MidiError; the connections show it in the error box.
    void FormShow();
    void FormClose();
    void comboMidiOutputChange();
    void comboMidiInputChange();
    void comboControler1Change();
    void trckValue1Change();
    void btnInitNRPNClick();
    void InitNRPN();
    void MidiInputMidiInput();
    void Button1Click();
    // The service's ports changed: both lists show them anew, each keeping its choice.
    void followPorts();

    // The kept sound: the last value set for each parameter on each channel. It is shown when its
    // parameter or channel is picked, and given back (each channel's init, then its values)
    // after "Init NRPN", after a MIDI Start or a reset heard on In, and whenever Out opens a
    // port, unless the giving back is turned off. It is saved a second after it changes.
    void spinChannel1Change();
    void forgetChannel();
    void forgetEveryChannel();
    void setGiveSoundBack(bool giveBack);
    // Sound files. Opening one puts it in the place of the kept sound, shows it and gives it
    // back at once; the kept sound is saved as a sound file or as a Standard MIDI File. Each
    // raises std::runtime_error with one line naming the file and what is wrong, and remembers
    // the file among the recent ones.
    void openSoundFile(const QString& path);
    void saveSoundFile(const QString& path);
    void saveMidiFile(const QString& path);
    const QStringList& recentSoundFiles() const { return recent_; }
    const nrpn::KeptSound& keptSound() const { return sound_; }
    bool givesSoundBack() const { return giveBack_; }
    QMenu* soundMenu() const { return soundMenu_; }

    TMidiOutput& midiOutput() { return *MidiOutput; }
    TMidiInput& midiInput() { return *MidiInput; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wireEvents();
    int channel() const;
    // Runs a handler from an event: an error ends it and goes to the error box. False when it
    // failed.
    bool handle(void (TVantrelFm::*handler)());
    template <class Run>
    bool handle(const Run& run);
    void endSliderMovement();
    bool aboutBoxOpen() const;
    void bringAboutBoxBack();

    void buildSoundMenu();
    void openSoundFileDialog();
    void saveSoundFileDialog();
    void saveMidiFileDialog();
    QString askForFile(bool save, const QString& title, const QString& filter, const QString& suffix);
    void rememberRecent(const QString& path);
    void fillRecentMenu();
    // Shows the kept value of the strip's parameter and channel: the slider moves to it, quietly,
    // and the label shows it; "-" when none is kept.
    void showKeptValue();
    // Sends in order after what still waits for the receiver; raises as PutShort does.
    void send(const std::vector<ShortMessage>& messages);
    void sendWaiting();
    void giveSoundBackOnOpening();
    void giveSoundBackWhenDue();
    void scheduleGiveBack();
    void soundChanged();
    void saveSound();

    settings::Opener openSettings_;
    ErrorBox errorBox_;
    ErrorPresenter presentError_;
    AboutBoxMaker makeAboutBox_;
    QDialog* aboutBox_ = nullptr; // once built
    bool shown_ = false;
    bool closed_ = false;
    bool portsChangedBeforeShow_ = false;
    // The choices the settings store held at the show, kept as they were while their ports
    // never came.
    settings::Choice rememberedOutput_{};
    settings::Choice rememberedInput_{};

    nrpn::KeptSound sound_;
    bool giveBack_ = true;
    nrpn::GiveBackPacing pacing_;
    nrpn::SendQueue waiting_;
    QTimer giveBackTimer_;
    QTimer sendTimer_;
    QTimer saveTimer_;
    QMenu* soundMenu_;
    QAction* giveBackAction_;
    QAction* forgetChannelAction_;
    QAction* forgetEveryChannelAction_;
    QMenu* recentMenu_;
    QStringList recent_; // the most recent first

    std::unique_ptr<TMidiOutput> MidiOutput;
    TMidiInput* MidiInput; // a child object
    PortChangeNotifier* portChanges_; // a child object
};
