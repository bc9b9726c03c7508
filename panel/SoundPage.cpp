// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundPage.h"

#include "EnvelopePicture.h"
#include "FilterPicture.h"
#include "ParameterRow.h"
#include "RunCatching.h"
#include "SoundModel.h"
#include "TestNoteBar.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace {

// The parameters as a synth player reads them: the envelopes by what they shape, then the LFOs,
// the filter, the pitch and the effects; each column a list of groups.
struct Group {
    const char* title;
    std::initializer_list<int> parameters;
};
const std::initializer_list<Group> Columns[] = {
    {
        {"Volume envelope", {10, 11, 12, 13, 14, 15}},
        {"Modulation envelope", {4, 5, 6, 7, 8, 9, 19, 24}},
    },
    {
        {"Modulation LFO", {0, 1, 17, 20, 23}},
        {"Vibrato LFO", {2, 3, 18}},
        {"Filter", {21, 22}},
        {"Pitch", {16}},
        {"Effects", {25, 26}},
    },
};

} // namespace

SoundPage::SoundPage(SoundModel& model, int channel, QWidget* owner)
    : QWidget(owner, Qt::Window), model_(model), channel_(new QSpinBox), receiver_(new QComboBox),
      compare_(new QPushButton("Co&mpare")), note_(new TestNoteBar(model, channel, this)), message_(new QLabel)
{
    setObjectName("SoundPage");
    setWindowTitle("Sound page - Vantrel");
    auto* page = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* channelLabel = new QLabel("&Channel");
    channelLabel->setBuddy(channel_);
    channel_->setObjectName("pageChannel");
    channel_->setAccessibleName("Channel");
    channel_->setRange(1, nrpn::ChannelCount);
    channel_->setValue(channel);
    auto* receiverLabel = new QLabel("&Receiver");
    receiverLabel->setBuddy(receiver_);
    receiver_->setObjectName("pageReceiver");
    receiver_->setAccessibleName("Receiver");
    for (const nrpn::Receiver receiver : nrpn::Receivers)
        receiver_->addItem(nrpn::receiverTitle(receiver), int(receiver));
    top->addWidget(channelLabel);
    top->addWidget(channel_);
    top->addSpacing(16);
    top->addWidget(receiverLabel);
    top->addWidget(receiver_);
    top->addSpacing(16);
    compare_->setObjectName("pageCompare");
    compare_->setCheckable(true);
    compare_->setToolTip("Hear the sound as it was last opened or saved (B) in the place of the sound as it is "
                         "now (A), and back. A change made while B is heard goes on from B.");
    top->addWidget(compare_);
    top->addStretch();
    page->addLayout(top);
    page->addWidget(note_);
    // Ctrl, so that a space typed in a value field is never taken for it.
    auto* play = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Space), this);
    connect(play, &QShortcut::activated, note_, &TestNoteBar::play);
    connect(note_, &TestNoteBar::failed, this, &SoundPage::failed);

    auto* columns = new QHBoxLayout;
    for (const std::initializer_list<Group>& column : Columns) {
        auto* groups = new QVBoxLayout;
        const std::size_t firstRow = rows_.size();
        for (const Group& group : column) {
            auto* box = new QGroupBox(group.title);
            box->setAccessibleName(group.title);
            auto* grid = new QGridLayout(box);
            int row = 0;
            for (const int parameter : group.parameters) {
                auto* parameterRow = new ParameterRow(model_, parameter, grid, row++, box);
                connect(parameterRow, &ParameterRow::said, message_, &QLabel::setText);
                connect(parameterRow, &ParameterRow::failed, this, &SoundPage::failed);
                rows_.push_back(parameterRow);
            }
            // The shape the group's values make, under its rows.
            const auto holds = [&group](int parameter) {
                return std::count(group.parameters.begin(), group.parameters.end(), parameter) > 0;
            };
            QWidget* picture = nullptr;
            for (const nrpn::Envelope* envelope : {&nrpn::VolumeEnvelope, &nrpn::ModulationEnvelope})
                if (holds(envelope->parameters[nrpn::Attack])) {
                    auto* shape = new EnvelopePicture(model_, *envelope, QString(group.title) + " shape", box);
                    connect(shape, &EnvelopePicture::failed, this, &SoundPage::failed);
                    envelopes_.push_back(shape);
                    picture = shape;
                }
            if (holds(nrpn::CutoffParameter))
                picture = filter_ = new FilterPicture(model_, box);
            if (picture)
                grid->addWidget(picture, row, 0, 1, 4);
            groups->addWidget(box);
        }
        // The column's sliders start in one line, whatever group they are in.
        int labelWidth = 0;
        for (std::size_t row = firstRow; row < rows_.size(); ++row)
            labelWidth = std::max(labelWidth, rows_[row]->label()->sizeHint().width());
        for (std::size_t row = firstRow; row < rows_.size(); ++row)
            rows_[row]->label()->setMinimumWidth(labelWidth);
        groups->addStretch();
        columns->addLayout(groups);
    }
    page->addLayout(columns);
    message_->setObjectName("pageMessage");
    message_->setTextFormat(Qt::PlainText);
    page->addWidget(message_);

    connect(channel_, &QSpinBox::valueChanged, this, &SoundPage::showSound);
    connect(channel_, &QSpinBox::valueChanged, note_, &TestNoteBar::setChannel);
    connect(receiver_, &QComboBox::activated, this,
            [this] { model_.setReceiver(nrpn::Receiver(receiver_->currentData().toInt())); });
    connect(&model_, &SoundModel::soundChanged, this, &SoundPage::showSoundSoon);
    connect(&model_, &SoundModel::receiverChanged, this, &SoundPage::showReceiver);
    connect(compare_, &QPushButton::toggled, this, [this](bool withReference) {
        runCatching([&] { model_.compare(withReference); }, [this](const QString& text) { emit failed(text); });
    });
    connect(&model_, &SoundModel::comparingChanged, this, [this] {
        const QSignalBlocker quiet(compare_); // showing is not a press
        compare_->setChecked(model_.hearsReference());
    });
    showReceiver();
}

int SoundPage::channel() const
{
    return channel_->value();
}

void SoundPage::setChannel(int channel)
{
    channel_->setValue(channel);
}

void SoundPage::showReceiver()
{
    receiver_->setCurrentIndex(receiver_->findData(int(model_.receiver())));
    showSound();
}

void SoundPage::showSoundSoon()
{
    if (std::exchange(showPending_, true))
        return;
    QMetaObject::invokeMethod(this, &SoundPage::showSound, Qt::QueuedConnection);
}

// Every row at once: a whole sound replaced is one repaint of the page, not one a value.
void SoundPage::showSound()
{
    showPending_ = false;
    setUpdatesEnabled(false);
    for (ParameterRow* row : rows_)
        row->show(channel_->value(), model_.receiver());
    for (EnvelopePicture* envelope : envelopes_)
        envelope->showSoundOf(channel_->value());
    filter_->showSoundOf(channel_->value());
    setUpdatesEnabled(true);
}

void SoundPage::closeEvent(QCloseEvent* event)
{
    runCatching([this] { model_.endNote(); }, [this](const QString& text) { emit failed(text); });
    QWidget::closeEvent(event);
}

void SoundPage::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(event);
}
