// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestNoteBar.h"

#include "RunCatching.h"
#include "SoundModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

QSpinBox* field(const char* name, int min, int max, int value, QWidget* parent)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(min, max);
    spin->setValue(value);
    return spin;
}

} // namespace

TestNoteBar::TestNoteBar(SoundModel& model, int channel, QWidget* parent)
    : QWidget(parent),
      model_(model),
      channel_(channel),
      key_(field("noteKey", 0, 127, model.testNote().key, this)),
      velocity_(field("noteVelocity", 1, 127, model.testNote().velocity, this)),
      length_(field("noteLength", 10, 60000, int(model.testNote().length.count()), this)),
      hold_(new QPushButton("&Hold", this))
{
    length_->setSuffix(" ms");
    length_->setSingleStep(100);
    auto* play = new QPushButton("&Play", this);
    play->setObjectName("notePlay");
    play->setToolTip("Plays the test note on the page's channel (Ctrl+Space)");
    hold_->setObjectName("noteHold");
    hold_->setCheckable(true);
    hold_->setToolTip("Keeps the test note on until pressed again");
    auto* playOnChange = new QCheckBox("Play on chan&ge", this);
    playOnChange->setObjectName("notePlayOnChange");
    playOnChange->setChecked(model.playsOnChange());
    auto* silence = new QPushButton("&Silence channel", this);
    silence->setObjectName("noteSilence");
    silence->setToolTip("All Sound Off and All Notes Off on the page's channel alone");

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    for (const auto& [text, spin] : {std::pair{"&Key", key_}, {"&Velocity", velocity_}, {"&Length", length_}}) {
        auto* label = new QLabel(text, this);
        label->setBuddy(spin);
        spin->setAccessibleName(QString(text).remove('&'));
        row->addWidget(label);
        row->addWidget(spin);
    }
    row->addSpacing(16);
    row->addWidget(play);
    row->addWidget(hold_);
    row->addWidget(playOnChange);
    row->addStretch();
    row->addWidget(silence);

    connect(key_, &QSpinBox::valueChanged, this, [this](int key) { model_.testNote().key = key; });
    connect(velocity_, &QSpinBox::valueChanged, this, [this](int velocity) { model_.testNote().velocity = velocity; });
    connect(length_, &QSpinBox::valueChanged, this,
            [this](int length) { model_.testNote().length = std::chrono::milliseconds(length); });
    connect(play, &QPushButton::clicked, this, &TestNoteBar::play);
    connect(hold_, &QPushButton::toggled, this, [this](bool held) {
        tell([&] { held ? model_.playNote(channel_, true) : model_.endNote(); });
    });
    connect(playOnChange, &QCheckBox::toggled, &model_, &SoundModel::setPlayOnChange);
    connect(silence, &QPushButton::clicked, this, [this] { tell([this] { model_.silence(channel_); }); });
    // A held note ended elsewhere (Out left its port, a new note) is held no more.
    connect(&model_, &SoundModel::noteChanged, this, [this] {
        if (hold_->isChecked() && !model_.noteSounding()) {
            const QSignalBlocker quiet(hold_);
            hold_->setChecked(false);
        }
    });
}

template <class Run>
void TestNoteBar::tell(const Run& run)
{
    runCatching(run, [this](const QString& text) { emit failed(text); });
}

void TestNoteBar::play()
{
    {
        const QSignalBlocker quiet(hold_); // a played note has its length
        hold_->setChecked(false);
    }
    tell([this] { model_.playNote(channel_); });
}

void TestNoteBar::setChannel(int channel)
{
    if (channel == channel_)
        return;
    channel_ = channel;
    tell([this] { model_.endNote(); });
}
