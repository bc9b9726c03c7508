// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sound page: every parameter of one channel at once, grouped as a synth player reads them,
// each in the units of the receiver behind Out. It follows the kept sound whatever changes it
// (the strip, a file, a reset given back, undo) and changes it through the model.

#include <QWidget>

#include <vector>

class EnvelopePicture;
class FilterPicture;
class ParameterRow;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class SoundModel;
class TestNoteBar;

class SoundPage final : public QWidget {
    Q_OBJECT
public:
    // A window of its own over `owner`, starting on `channel`.
    SoundPage(SoundModel& model, int channel, QWidget* owner);

    int channel() const;
    void setChannel(int channel);
    const std::vector<ParameterRow*>& rows() const { return rows_; }

signals:
    void failed(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showSound();
    // Once the event loop has a turn: a change's sender is not kept waiting by the page, and a
    // burst of changes is shown once.
    void showSoundSoon();
    void showReceiver();

    SoundModel& model_;
    QSpinBox* channel_;
    QComboBox* receiver_;
    QPushButton* compare_;
    TestNoteBar* note_;
    QLabel* message_;
    std::vector<ParameterRow*> rows_; // in the page's order, each a child object
    bool showPending_ = false;
    std::vector<EnvelopePicture*> envelopes_; // each in its group, under the rows
    FilterPicture* filter_ = nullptr;
};
