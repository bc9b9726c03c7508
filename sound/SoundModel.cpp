// SPDX-License-Identifier: GPL-3.0-or-later
#include "SoundModel.h"

#include "ControlerInfo.h"
#include "MidiIn.h"
#include "PortIdentity.h"
#include "RunCatching.h"
#include "SoundPaths.h"
#include "StartWatcher.h"

#include <QFileInfo>
#include <QScopeGuard>

#include <chrono>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A synth on the same cable as In has finished its own reset well within this (software synths
// and the cards' drivers reset as they read the message, before ours arrive).
constexpr auto ResetSettles = 30ms;
// However fast resets and MIDI Starts come, the sound is given back at most this often.
constexpr auto GiveBackSpacing = 200ms;
// A whole sound is some 1,300 messages: this many at a time keep the window free between them.
constexpr std::size_t SendsPerTurn = 256;
// The kept sound is saved this long after it changed, so that a slider's drag writes the file
// at most once a second.
constexpr auto SaveDelay = 1s;
constexpr int RecentSoundFiles = 6;
// Steps of the history kept: a whole kept sound is under 1 kB, before and after.
constexpr int HistorySteps = 1000;

QString parameterName(int parameter)
{
    return QString(ControlerInfo[parameter].Label).trimmed();
}

} // namespace

// A step of the history: the kept sound before and after it. The steps of one gesture on one
// parameter are one.
class SoundModel::Change final : public QUndoCommand {
public:
    struct Gesture {
        int channel;
        int parameter;
        int serial;
        bool operator==(const Gesture& other) const
        {
            return channel == other.channel && parameter == other.parameter && serial == other.serial;
        }
    };

    Change(SoundModel& model, StepName name, sound::KeptSound before, sound::KeptSound after,
           std::optional<Gesture> gesture)
        : model_(model), name_(name), before_(std::move(before)), after_(std::move(after)), gesture_(gesture)
    {
    }
    QString name() const
    {
        QString text(name_.format);
        if (name_.parameter >= 0)
            text = text.arg(parameterName(name_.parameter));
        return name_.channel > 0 ? text.arg(name_.channel) : text;
    }
    void redo() override { model_.take(after_); }
    void undo() override { model_.take(before_); }
    int id() const override { return 1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto& next = static_cast<const Change&>(*other);
        if (!gesture_ || !next.gesture_ || !(*next.gesture_ == *gesture_))
            return false;
        after_ = next.after_;
        setObsolete(after_ == before_); // moved back to where it began: no step at all
        return true;
    }

private:
    SoundModel& model_;
    StepName name_;
    sound::KeptSound before_;
    sound::KeptSound after_;
    std::optional<Gesture> gesture_;
};

SoundModel::SoundModel(MidiService& service, settings::Opener openSettings, QObject* parent)
    : QObject(parent),
      service_(service),
      openSettings_(std::move(openSettings)),
      output_(service),
      pacing_(ResetSettles, GiveBackSpacing)
{
    for (QTimer* timer : {&giveBackTimer_, &sendTimer_, &saveTimer_})
        timer->setSingleShot(true);
    giveBackTimer_.setTimerType(Qt::PreciseTimer);
    sendTimer_.setTimerType(Qt::PreciseTimer);
    saveTimer_.setInterval(SaveDelay);
    history_.setUndoLimit(HistorySteps);
    const auto tellFailure = [this](const QString& text) { emit failed(text); };
    connect(&giveBackTimer_, &QTimer::timeout, this,
            [this, tellFailure] { runCatching([this] { giveBackWhenDue(); }, tellFailure); });
    connect(&sendTimer_, &QTimer::timeout, this,
            [this, tellFailure] { runCatching([this] { sendWaiting(); }, tellFailure); });
    connect(&saveTimer_, &QTimer::timeout, this, &SoundModel::saveSound);
    noteTimer_.setSingleShot(true);
    noteTimer_.setTimerType(Qt::PreciseTimer);
    connect(&noteTimer_, &QTimer::timeout, this, [this, tellFailure] { runCatching([this] { endNote(); }, tellFailure); });
}

SoundModel::~SoundModel() = default;

void SoundModel::restore(QSettings& store)
{
    sound_ = settings::readSound(store);
    reference_ = sound_;
    recent_ = settings::readRecentSoundFiles(store);
    setGiveSoundBack(settings::readGiveSoundBack(store));
    saveTimer_.stop(); // nothing changed
    emit soundChanged();
}

void SoundModel::set(int channel, int parameter, int value, bool continuing)
{
    endComparison();
    if (sound_.value(channel, parameter) != value && sound::isSettable(channel, parameter, value)) {
        sound::KeptSound after = sound_;
        after.keep(channel, parameter, value);
        const auto gesture = continuing ? std::optional(Change::Gesture{channel, parameter, gesture_}) : std::nullopt;
        history_.push(new Change(*this, {"set %1 on channel %2", parameter, channel}, sound_, after, gesture));
    }
    const auto group = nrpn::valueGroup(channel, parameter, value);
    send({group.begin(), group.end()});
    if (continuing)
        movingChannel_ = channel;
    else if (playOnChange_)
        playNote(channel);
}

void SoundModel::settle()
{
    ++gesture_;
    const std::optional<int> moved = std::exchange(movingChannel_, std::nullopt);
    if (moved && playOnChange_)
        runCatching([&] { playNote(*moved); }, [this](const QString& text) { emit failed(text); });
}

void SoundModel::playNote(int channel, bool held)
{
    endNote();
    send({nrpn::noteOn(channel, testNote_.key, testNote_.velocity)});
    sounding_ = Sounding{channel, testNote_.key, output_.ProductName()};
    if (held)
        noteTimer_.stop();
    else
        noteTimer_.start(testNote_.length);
    emit noteChanged();
}

void SoundModel::endNote()
{
    noteTimer_.stop();
    if (!sounding_)
        return;
    if (output_.isOpen() && output_.ProductName() == sounding_->port)
        send({nrpn::noteOff(sounding_->channel, sounding_->key)});
    sounding_.reset();
    emit noteChanged();
}

void SoundModel::endNoteIfPossible()
{
    if (!sounding_ || !output_.isOpen() || output_.ProductName() != sounding_->port)
        return;
    try {
        endNote();
    } catch (const MidiError&) {
        // Owed to the port, which has gone: it gets the Note Off when it is back.
    }
}

void SoundModel::silence(int channel)
{
    const auto messages = nrpn::silence(channel);
    send({messages.begin(), messages.end()});
}

void SoundModel::forget(int channel, int parameter)
{
    endComparison();
    if (!sound_.value(channel, parameter))
        return;
    sound::KeptSound after = sound_;
    after.forget(channel, parameter);
    change({"forget %1 on channel %2", parameter, channel}, after);
}

void SoundModel::forget(int channel)
{
    endComparison();
    if (!(sound_.channels() & nrpn::channelBit(channel)))
        return;
    sound::KeptSound after = sound_;
    after.forget(channel);
    change({"forget channel %1's sound", -1, channel}, after);
}

void SoundModel::forgetAll()
{
    endComparison();
    if (sound_.empty())
        return;
    change({"forget every channel's sound"}, sound::KeptSound());
}

void SoundModel::replace(const sound::KeptSound& sound)
{
    endComparison();
    if (sound != sound_)
        change({"open a sound"}, sound);
    if (output_.isOpen() && !sound_.empty())
        giveBack(nrpn::AllChannels);
}

void SoundModel::change(const StepName& step, const sound::KeptSound& after)
{
    history_.push(new Change(*this, step, sound_, after, std::nullopt));
}

QString SoundModel::undoStep() const
{
    const QUndoCommand* step = history_.command(history_.index() - 1);
    return step ? static_cast<const Change*>(step)->name() : QString();
}

QString SoundModel::redoStep() const
{
    const QUndoCommand* step = history_.command(history_.index());
    return step ? static_cast<const Change*>(step)->name() : QString();
}

void SoundModel::take(const sound::KeptSound& sound)
{
    sound_ = sound;
    changed();
    emit soundChanged();
}

void SoundModel::undo()
{
    endComparison();
    const sound::KeptSound before = sound_;
    history_.undo();
    sendRestored(before);
}

void SoundModel::redo()
{
    endComparison();
    const sound::KeptSound before = sound_;
    history_.redo();
    sendRestored(before);
}

void SoundModel::compare(bool withReference)
{
    if (withReference == hearsReference())
        return;
    const sound::KeptSound before = sound_;
    if (withReference) {
        held_ = sound_;
        sound_ = reference_;
    } else {
        sound_ = *held_;
        held_.reset();
    }
    emit comparingChanged();
    emit soundChanged();
    sendRestored(before);
}

void SoundModel::endComparison()
{
    if (!held_)
        return;
    const sound::KeptSound heard = sound_;
    sound_ = *std::exchange(held_, std::nullopt);
    emit comparingChanged();
    if (heard != sound_)
        change({"take the sound compared with"}, heard);
}

void SoundModel::sendRestored(const sound::KeptSound& before)
{
    std::vector<ShortMessage> messages;
    for (const sound::KeptValue& value : sound_.values())
        if (before.value(value.channel, value.parameter) != value.value) {
            const auto group = nrpn::valueGroup(value.channel, value.parameter, value.value);
            messages.insert(messages.end(), group.begin(), group.end());
        }
    if (!messages.empty())
        send(messages);
}

void SoundModel::setGiveSoundBack(bool giveBack)
{
    if (giveBack == giveBack_)
        return;
    giveBack_ = giveBack;
    if (!giveBack) {
        pacing_.cancel();
        giveBackTimer_.stop();
    }
    changed();
    emit soundChanged();
}

void SoundModel::initNrpn(int channel)
{
    if (!giveBack_) {
        endNoteIfPossible();
        sendInit(channel);
        return;
    }
    giveBack(nrpn::AllChannels, channel);
}

// Every giving back goes this way: a test note sounding is ended first.
void SoundModel::giveBack(nrpn::Channels channels, int initChannel)
{
    endNoteIfPossible();
    send(sound::givingBack(sound_, channels, initChannel));
}

void SoundModel::sendInit(int channel)
{
    send({nrpn::initMessage(channel)});
}

// A MIDI Start sends the init at once, as it always has; the sound follows, paced, once for a burst.
void SoundModel::hear(TMidiInput& input, int startChannel)
{
    const auto scheduled = qScopeGuard([this] { scheduleGiveBack(); });
    nrpn::drainHeard(input, [&](const nrpn::Heard& heard) {
        if (giveBack_)
            pacing_.lost(heard.channels, heard.kind == nrpn::Heard::Reset, Clock::now());
        if (heard.kind == nrpn::Heard::Start)
            sendInit(startChannel);
    });
}

void SoundModel::scheduleGiveBack()
{
    const std::optional<Clock::time_point> due = pacing_.due();
    if (!due || finished_) {
        giveBackTimer_.stop();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now());
    giveBackTimer_.start(std::max(wait, std::chrono::milliseconds(0)));
}

// A port that is not open has nothing to give back to: its opening gives the whole sound.
void SoundModel::giveBackWhenDue()
{
    const nrpn::Channels channels = pacing_.take(Clock::now());
    scheduleGiveBack();
    if (channels != 0 && output_.isOpen())
        giveBack(channels);
}

void SoundModel::closeOutput()
{
    endNoteIfPossible(); // before what still waits is dropped: it goes after it
    waiting_.clear(); // meant for the port before
    output_.Close();
}

void SoundModel::openOutput(int deviceId)
{
    output_.setDeviceID(deviceId);
    output_.Open();
    const std::unique_ptr<QSettings> store = openSettings_();
    const std::optional<nrpn::Receiver> chosen = store ? settings::readReceiver(*store, outputIdentity()) : std::nullopt;
    showReceiver(chosen.value_or(nrpn::receiverOfPort(output_.ProductName()).value_or(nrpn::Receiver::Raw)));
}

void SoundModel::setReceiver(nrpn::Receiver receiver)
{
    settings::writeReceiver(openSettings_, outputIdentity(), receiver);
    showReceiver(receiver);
}

void SoundModel::showReceiver(nrpn::Receiver receiver)
{
    if (receiver == receiver_)
        return;
    receiver_ = receiver;
    emit receiverChanged();
}

// A synth started again has other numbers in its name: it is known by what it is.
QString SoundModel::outputIdentity() const
{
    return QString::fromStdString(portIdentity(output_.ProductName()));
}

bool SoundModel::giveBackOnOpening()
{
    if (output_.openings() == openingsGiven_)
        return false;
    openingsGiven_ = output_.openings();
    endNoteIfPossible(); // a port that had a test note's Note On when it went away, sound or none
    if (!giveBack_ || !output_.isOpen() || sound_.empty())
        return false;
    giveBack(nrpn::AllChannels);
    return true;
}

void SoundModel::send(const std::vector<ShortMessage>& messages)
{
    waiting_.add(messages);
    sendWaiting();
}

// Hands the waiting messages to Out a turn at a time, so that the window stays free between
// them, and offers a full receiver the rest a moment later.
void SoundModel::sendWaiting()
{
    switch (waiting_.send(output_, SendsPerTurn)) {
    case sound::SendQueue::Turn::AllSent:
        return;
    case sound::SendQueue::Turn::BudgetSpent:
        sendTimer_.start(0);
        return;
    case sound::SendQueue::Turn::ReceiverFull:
        sendTimer_.start(sound::FullReceiverRetry);
        return;
    }
}

void SoundModel::openSoundFile(const QString& path)
{
    const sound::KeptSound opened = sound::readSoundFile(path, receiver_);
    rememberRecent(path);
    replace(opened);
    reference_ = sound_;
}

void SoundModel::saveSoundFile(const QString& path)
{
    sound::writeSoundFile(path, sound_, receiver_);
    rememberRecent(path);
    reference_ = sound_;
}

void SoundModel::saveMidiFile(const QString& path)
{
    sound::writeMidiFile(path, sound_);
}

void SoundModel::rememberRecent(const QString& path)
{
    const QString file = QFileInfo(path).absoluteFilePath();
    recent_.removeAll(file);
    recent_.prepend(file);
    while (recent_.size() > RecentSoundFiles)
        recent_.removeLast();
    settings::writeRecentSoundFiles(openSettings_, recent_);
}

void SoundModel::changed()
{
    if (!saveTimer_.isActive())
        saveTimer_.start();
}

// What is kept is A, also while B is heard.
void SoundModel::saveSound()
{
    settings::writeSound(openSettings_, held_.value_or(sound_), giveBack_);
}

void SoundModel::finish()
{
    if (finished_)
        return;
    finished_ = true;
    endNoteIfPossible();
    if (held_)
        sound_ = *std::exchange(held_, std::nullopt);
    if (saveTimer_.isActive()) {
        saveTimer_.stop();
        saveSound();
    }
    for (QTimer* timer : {&giveBackTimer_, &sendTimer_, &noteTimer_})
        timer->stop();
    waiting_.clear();
    output_.Close();
}
