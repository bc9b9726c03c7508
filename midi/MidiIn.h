// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The MIDI input component: receives on the MIDI service's thread, keeps what it receives in a
// bounded queue and tells the GUI thread through a queued notification. Of the component, only
// receive(), lost() and sourceGone() run on the service's thread: they filter, queue under a
// short lock and post the notification. Everything else, and whatever the notification runs
// (the watcher for MIDI Start and resets), runs on the GUI thread.

#include "MidiService.h"
#include "PortSelection.h"

#include <QObject>

#include <atomic>
#include <mutex>

// One received message. Sysex carries a system-exclusive message (or one buffer-sized piece of
// a long one); MidiMessage is then 0xF0.
struct TMyMidiEvent {
    std::uint8_t MidiMessage = 0;
    std::uint8_t Data1 = 0;
    std::uint8_t Data2 = 0;
    double Time = 0; // seconds, as stamped by the MIDI service
    std::vector<std::uint8_t> Sysex;
};

class TMidiInput final : public QObject, private MidiReceiver {
    Q_OBJECT
public:
    static constexpr int DefaultCapacity = 1024;
    static constexpr int DefaultSysexBufferSize = 4096; // a longer sysex is queued in pieces of this size

    // Counts the service's input ports now; Recount() counts them again.
    explicit TMidiInput(MidiService& service, QObject* parent = nullptr);
    ~TMidiInput() override;

    int NumDevs() const { return counted_.size(); }
    const std::vector<std::string>& portNames() const { return counted_.names; }
    bool isAbsent(int number) const { return counted_.isAbsent(number); }
    const std::string& awaitedIdentity() const { return counted_.awaited; }
    // As TMidiOutput::Recount(); an input opened again is started again when it was started.
    // Why an opening fails (an absent port, a refusal) is logged once per reason, and not shown.
    int Recount(int shown);
    // The MIDI service's account of why it could not list its ports when they were last counted;
    // empty when it listed them.
    const std::string& listingError() const { return listingError_; }
    // As TMidiOutput::Await() and EndWait().
    int Await(const std::string& name, const std::string& identity, int at);
    int EndWait(int chosen) { return counted_.endWaitUnless(chosen, deviceId_); }
    // No port: "None" in the window's list.
    static constexpr int NoPort = -1;
    int DeviceID() const { return deviceId_; }
    // Allowed only while closed; raises "Invalid device ID" like TMidiOutput::setDeviceID, for
    // any number but NoPort outside the counted ports.
    void setDeviceID(int id);
    std::string ProductName() const;

    int Capacity() const { return DefaultCapacity; }

    // A failure leaves the component closed and is not reported to the user; notOpenReason()
    // keeps why, and the log has it.
    void Open();
    // Starts reception on an open port, and on the chosen port whenever it opens again by
    // itself.
    void Start();
    // Stops reception, drops every queued event and closes the port.
    void Close();
    bool isOpen() const { return link_ != nullptr; }
    // Why the port is not open: not chosen, or the last opening's failure in the service's words;
    // empty while it is open.
    const std::string& notOpenReason() const { return notOpenReason_; }

    // The oldest waiting event, or nothing when the queue is empty or the port closed.
    std::unique_ptr<TMyMidiEvent> GetMidiEvent();
    int MessageCount() const;
    // Messages dropped since the component was created: those that found the queue full and
    // those the MIDI service had to drop on their way here.
    std::uint64_t droppedCount() const { return dropped_.load(); }

signals:
    // Raised on the GUI thread after messages were queued, while the port is open and an
    // event waits.
    void OnMidiInput();

    // From the service's thread to the GUI thread, through queued connections made once in the
    // constructor. Each emission posts one event, which Qt allocates; messagesQueued is emitted
    // only when no notification is pending, so a flood posts one event per batch the GUI
    // thread takes, not one per message.
    void messagesQueued(QPrivateSignal);
    void sourceWentAway(quint64 opening, QPrivateSignal);

private:
    void receive(const std::uint8_t* message, std::size_t size, double seconds) override;
    void lost(std::uint64_t messages) override { dropped_ += messages; }
    void sourceGone() override;
    void push(TMyMidiEvent&& event);
    void deliver();
    void closeAfterSourceGone(quint64 opening);
    void openChosen();
    void waitForPort(const std::string& name);
    void sayWhyNotOpen();
    // Closes the link and drops what it queued.
    void dropLink();

    MidiService& service_;
    CountedPorts counted_;
    std::string listingError_;
    int deviceId_ = -1;
    std::unique_ptr<MidiInputLink> link_;
    bool wanted_ = false;   // opened, and not closed since
    bool started_ = false;  // started, and not closed since
    std::string notOpenReason_;
    std::string said_; // the reason last logged

    // Counts openings, so that a source that went away closes only the opening it belonged to.
    std::atomic<std::uint64_t> opening_{0};
    std::atomic<bool> receiving_{false};
    std::atomic<bool> notificationPending_{false};
    std::atomic<std::uint64_t> dropped_{0};
    // A fixed ring of Capacity() events: queueing allocates nothing but a sysex's bytes, so the
    // memory stays put however long a flood lasts.
    mutable std::mutex queueMutex_;
    std::vector<TMyMidiEvent> queue_;
    std::size_t queueHead_ = 0;
    std::size_t queued_ = 0;
};
