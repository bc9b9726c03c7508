// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiIn.h"

#include "MidiConstants.h"
#include "MidiErrors.h"
#include "PortSelection.h"

#include <QtGlobal>

#include <utility>

TMidiInput::TMidiInput(MidiService& service, QObject* parent)
    : QObject(parent), service_(service), notOpenReason_(midi_errors::noInputOpen()), queue_(DefaultCapacity)
{
    connect(this, &TMidiInput::messagesQueued, this, &TMidiInput::deliver, Qt::QueuedConnection);
    connect(this, &TMidiInput::sourceWentAway, this, &TMidiInput::closeAfterSourceGone, Qt::QueuedConnection);
    try {
        counted_.names = service_.inputPorts();
    } catch (const MidiError& e) {
        // No ports to list: the input list then offers only "None".
        listingError_ = e.what();
    }
}

TMidiInput::~TMidiInput()
{
    Close();
}

int TMidiInput::Recount(int shown)
{
    const int shownNow =
        recountListed(counted_, [this] { return service_.inputPorts(); }, listingError_, shown, deviceId_);
    if (wanted_ && deviceId_ >= 0) // a selection other than `shown` may have gone with its port
        followChosenPort(link_, isAbsent(deviceId_), [this] { dropLink(); }, [this] { openChosen(); });
    return shownNow;
}

int TMidiInput::Await(const std::string& name, const std::string& identity, int at)
{
    checkClosedForSelect(isOpen());
    deviceId_ = counted_.await(name, identity, at);
    return deviceId_;
}

void TMidiInput::setDeviceID(int id)
{
    checkClosedForSelect(isOpen());
    if (id != NoPort)
        checkSelectable(counted_, id);
    deviceId_ = id;
}

std::string TMidiInput::ProductName() const
{
    return deviceId_ >= 0 && deviceId_ < NumDevs() ? counted_.names[deviceId_] : std::string();
}

void TMidiInput::Open()
{
    if (isOpen() || deviceId_ < 0 || deviceId_ >= NumDevs())
        return;
    wanted_ = true;
    openChosen();
}

// Silent to the user by design: an input that does not open simply never notifies.
void TMidiInput::openChosen()
{
    const std::string name = counted_.names[deviceId_];
    try {
        if (isAbsent(deviceId_) || !service_.offersInput(name)) {
            waitForPort(name);
            return;
        }
        ++opening_;
        link_ = service_.openInput(name, *this);
        notOpenReason_.clear();
        said_.clear();
        receiving_ = started_;
        return;
    } catch (const MidiError& e) {
        notOpenReason_ = midi_errors::inputNotOpened(name, e.what(), e.retriesItself());
    }
    sayWhyNotOpen();
}

void TMidiInput::waitForPort(const std::string& name)
{
    notOpenReason_ = midi_errors::inputAbsent(name);
    sayWhyNotOpen();
}

// Each recount tries again: the log has each reason once, until the port opens.
void TMidiInput::sayWhyNotOpen()
{
    if (notOpenReason_ != said_)
        qWarning("%s", notOpenReason_.c_str());
    said_ = notOpenReason_;
}

void TMidiInput::Start()
{
    started_ = wanted_;
    if (isOpen())
        receiving_ = true;
}

void TMidiInput::Close()
{
    wanted_ = started_ = false;
    said_.clear();
    dropLink();
    notOpenReason_ = midi_errors::noInputOpen();
}

void TMidiInput::dropLink()
{
    receiving_ = false;
    link_.reset(); // no receive() runs after this
    std::lock_guard lock(queueMutex_);
    for (; queued_ > 0; --queued_, queueHead_ = (queueHead_ + 1) % queue_.size())
        queue_[queueHead_] = TMyMidiEvent();
}

std::unique_ptr<TMyMidiEvent> TMidiInput::GetMidiEvent()
{
    std::lock_guard lock(queueMutex_);
    if (queued_ == 0)
        return nullptr;
    auto event = std::make_unique<TMyMidiEvent>(std::exchange(queue_[queueHead_], TMyMidiEvent()));
    queueHead_ = (queueHead_ + 1) % queue_.size();
    --queued_;
    return event;
}

int TMidiInput::MessageCount() const
{
    std::lock_guard lock(queueMutex_);
    return static_cast<int>(queued_);
}

// The service's thread.
void TMidiInput::receive(const std::uint8_t* message, std::size_t size, double seconds)
{
    if (!receiving_ || size == 0 || message[0] == midi::TimingClock || message[0] == midi::ActiveSensing)
        return;
    if (message[0] == midi::SysexStart) {
        // A long dump is queued as buffer-sized pieces, as a driver hands them over.
        for (std::size_t at = 0; at < size; at += DefaultSysexBufferSize) {
            TMyMidiEvent piece;
            piece.MidiMessage = midi::SysexStart;
            piece.Time = seconds;
            piece.Sysex.assign(message + at, message + std::min(size, at + DefaultSysexBufferSize));
            push(std::move(piece));
        }
    } else {
        TMyMidiEvent event;
        event.MidiMessage = message[0];
        event.Data1 = size > 1 ? message[1] : 0;
        event.Data2 = size > 2 ? message[2] : 0;
        event.Time = seconds;
        push(std::move(event));
    }
    if (!notificationPending_.exchange(true))
        emit messagesQueued(QPrivateSignal());
}

// The service's thread. The link closes on the GUI thread, quietly: nothing more can arrive. The
// port stays chosen, and opens again at a recount that offers it.
void TMidiInput::sourceGone()
{
    receiving_ = false;
    emit sourceWentAway(opening_.load(), QPrivateSignal());
}

// The GUI thread.
void TMidiInput::closeAfterSourceGone(quint64 opening)
{
    if (opening != opening_.load() || !link_)
        return;
    dropLink();
}

// The service's thread.
void TMidiInput::push(TMyMidiEvent&& event)
{
    std::lock_guard lock(queueMutex_);
    if (queued_ == queue_.size()) {
        ++dropped_;
        return;
    }
    queue_[(queueHead_ + queued_) % queue_.size()] = std::move(event);
    ++queued_;
}

// The GUI thread.
void TMidiInput::deliver()
{
    notificationPending_ = false;
    if (isOpen() && MessageCount() > 0)
        emit OnMidiInput();
}
