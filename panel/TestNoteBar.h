// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound page's test note: its key, velocity and length, "Play" (Ctrl+Space anywhere on the
// page), "Hold", "Play on change", and "Silence channel" for a note another program left
// hanging. The note is the model's: it ends it wherever it must.

#include <QWidget>

class QCheckBox;
class QPushButton;
class QSpinBox;
class SoundModel;

class TestNoteBar final : public QWidget {
    Q_OBJECT
public:
    TestNoteBar(SoundModel& model, int channel, QWidget* parent);

    // The page's channel: a note sounding on another one is ended.
    void setChannel(int channel);
    void play();

signals:
    void failed(const QString& text);

private:
    template <class Run>
    void tell(const Run& run);

    SoundModel& model_;
    int channel_;
    QSpinBox* key_;
    QSpinBox* velocity_;
    QSpinBox* length_;
    QPushButton* hold_;
};
