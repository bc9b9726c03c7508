// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window as the JACK tests drive it.

#include "JackTestSupport.h"
#include "main.h"

#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

// The window on the JACK service of the test server, with a settings file of its own and
// the error box replaced by a record of what it would show. Create it once the peers exist:
// the window counts the ports when it is created.
// Most stories are about what one step or one Start sends: the window starts with the giving
// back of the kept sound turned off, unless it is `given back` or the settings file says.
struct JackWindow {
    enum Sound { KeptOnly, GivenBack };

    explicit JackWindow(Sound sound = KeptOnly)
    {
        if (sound == KeptOnly)
            QSettings(settingsPath(), QSettings::IniFormat).setValue(settings::GiveSoundBack, false);
    }

    std::unique_ptr<MidiService> service;
    QTemporaryDir dir;
    QStringList errors;
    std::unique_ptr<TVantrelFm> form;

    std::string show()
    {
        if (std::string why = openService(service); !why.empty())
            return why;
        const QString path = settingsPath();
        form = std::make_unique<TVantrelFm>(*service, [path] {
            return std::make_unique<QSettings>(path, QSettings::IniFormat);
        });
        form->setErrorPresenter([this](const QString& text) { errors << text; });
        form->show();
        return {};
    }

    QString settingsPath() const { return dir.filePath("Vantrel.conf"); }
    QComboBox* outputs() const { return form->findChild<QComboBox*>("comboMidiOutput"); }
    QComboBox* inputs() const { return form->findChild<QComboBox*>("comboMidiInput"); }
    QComboBox* parameters() const { return form->findChild<QComboBox*>("comboControler1"); }
    QSpinBox* channel() const { return form->findChild<QSpinBox*>("spinChannel1"); }
    QSlider* slider() const { return form->findChild<QSlider*>("trckValue1"); }
    void clickInit() const { QTest::mouseClick(form->findChild<QPushButton*>("btnInitNRPN"), Qt::LeftButton); }

    // One slider step, up or down, whichever stays in range.
    void step() const
    {
        QSlider* s = slider();
        s->setValue(s->value() < s->maximum() ? s->value() + 1 : s->value() - 1);
    }
    // For QTRY_*: one step per call until a step has shown an error.
    bool stepUntilError() const
    {
        if (errors.isEmpty())
            step();
        return !errors.isEmpty();
    }
};
