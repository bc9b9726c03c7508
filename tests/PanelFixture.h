#pragma once
// The main window on the in-memory MIDI service, with a settings file of its own and, unless a
// test asks for the standard error box, a record of the errors in its place.

#include "TestSupport.h"
#include "MemoryMidi.h"
#include "UserActions.h"
#include "MidiIn.h"
#include "MidiOut.h"
#include "main.h"

#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

// A MIDI service that lists no ports and opens none, each time with the same account, as a JACK
// server that stopped answering does.
class UnlistableService final : public MidiService {
public:
    static constexpr const char* Why = "the server does not answer";

    std::string name() const override { return "unlistable"; }
    std::vector<std::string> outputPorts() override { throw MidiError(Why); }
    std::vector<std::string> inputPorts() override { throw MidiError(Why); }
    std::string defaultOutputName() const override { return "Vantrel"; }
    std::unique_ptr<MidiOutputLink> openOutput(const std::string&) override { throw MidiError(Why); }
    std::unique_ptr<MidiOutputLink> openDefaultOutput() override { throw MidiError(Why); }
    std::unique_ptr<MidiInputLink> openInput(const std::string&, MidiReceiver&) override { throw MidiError(Why); }
};

struct Panel {
    enum class Errors { Recorded, InTheErrorBox };

    MemoryMidiService service;
    QTemporaryDir dir;
    QStringList errors;
    std::unique_ptr<TVantrelFm> form;

    explicit Panel(std::vector<std::string> outputs = {"Synth A", "Synth B"},
                   std::vector<std::string> inputs = {"Keys", "Sequencer"})
        : service(std::move(outputs), std::move(inputs))
    {
    }

    QString settingsPath() const { return dir.filePath("Vantrel.conf"); }
    settings::Opener store() const
    {
        const QString path = settingsPath();
        return [path] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    }
    QVariant saved(const char* name) const { return store()()->value(name); }
    void save(const char* name, const QVariant& value) { store()()->setValue(name, value); }

    // Creates the window, which counts the ports.
    TVantrelFm& create(Errors shown = Errors::Recorded)
    {
        form = std::make_unique<TVantrelFm>(service, store());
        if (shown == Errors::Recorded)
            form->setErrorPresenter([this](const QString& text) { errors << text; });
        return *form;
    }

    // Shows the window, running its show sequence; creates it first if need be.
    TVantrelFm& show(Errors shown = Errors::Recorded)
    {
        if (!form)
            create(shown);
        form->show();
        return *form;
    }

    QComboBox* outputs() const { return form->findChild<QComboBox*>("comboMidiOutput"); }
    QComboBox* inputs() const { return form->findChild<QComboBox*>("comboMidiInput"); }
    QComboBox* parameters() const { return form->findChild<QComboBox*>("comboControler1"); }
    QSpinBox* channel() const { return form->findChild<QSpinBox*>("spinChannel1"); }
    QSlider* slider() const { return form->findChild<QSlider*>("trckValue1"); }
    QString valueLabel() const { return form->findChild<QLabel*>("lblVal1")->text(); }

    // Moves the slider to a position as a drag does, from somewhere else if it is already there.
    void moveSliderTo(int position)
    {
        if (slider()->value() == position) {
            slider()->setValue(position == slider()->minimum() ? position + 1 : position - 1);
            service.clearSent();
        }
        slider()->setValue(position);
    }

    std::vector<std::string> portsSentTo() const
    {
        std::vector<std::string> ports;
        for (const auto& s : service.sent())
            ports.push_back(s.port);
        return ports;
    }
};
