// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window: two port lists, "Init NRPN", "About..." and one parameter strip.

#include "ErrorBox.h"
#include "MainLayout.h"
#include "Settings.h"

#include <QWidget>

#include <functional>
#include <memory>

class QDialog;
class MidiService;
class PortChangeNotifier;
class SoundMenu;
class SoundPage;
class SoundModel;
class TMidiInput;
class TMidiOutput;

class TVantrelFm final : public QWidget, private TVantrelLayout {
    Q_OBJECT
public:
    // Shows an error to the user; tests that only look at the texts put it in the place of the
    // standard error box.
    using ErrorPresenter = std::function<void(const QString& text)>;

    // A view of `model`, which outlives it.
    explicit TVantrelFm(SoundModel& model, QWidget* parent = nullptr);
    // A window with a model of its own.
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

    // The strip shows the kept value of its parameter and channel.
    void spinChannel1Change();

    // Every parameter of a channel at once, built when it is first asked for.
    void openSoundPage();
    SoundPage* soundPage() const { return soundPage_; }

    SoundModel& model() { return model_; }
    TMidiOutput& midiOutput();
    TMidiInput& midiInput() { return *MidiInput; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TVantrelFm(std::unique_ptr<SoundModel> ownModel, QWidget* parent);
    void wireEvents();
    int channel() const;
    // Runs a handler from an event: an error ends it and goes to the error box. False when it
    // failed.
    bool handle(void (TVantrelFm::*handler)());
    void showFailure(const QString& text);
    void giveSoundBackToReturnedSynth();
    void endSliderMovement();
    bool aboutBoxOpen() const;
    void bringAboutBoxBack();
    // Shows the kept value of the strip's parameter and channel: the slider moves to it, quietly,
    // and the label shows it; "-" when none is kept.
    void showKeptValue();

    std::unique_ptr<SoundModel> ownModel_; // when the window has a model of its own
    SoundModel& model_;
    ErrorBox errorBox_;
    ErrorPresenter presentError_;
    AboutBoxMaker makeAboutBox_;
    QDialog* aboutBox_ = nullptr; // once built
    bool shown_ = false;
    bool closed_ = false;
    bool portsChangedBeforeShow_ = false;
    bool settingValue_ = false; // the slider's own change, which it shows itself
    // The choices the settings store held at the show, kept as they were while their ports
    // never came.
    settings::Choice rememberedOutput_{};
    settings::Choice rememberedInput_{};

    SoundMenu* soundMenu_; // a child object
    SoundPage* soundPage_ = nullptr; // a child window, once opened
    TMidiInput* MidiInput; // a child object
    PortChangeNotifier* portChanges_; // a child object
};
