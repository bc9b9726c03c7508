// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The MIDI output component: a port chosen by number among the ports counted when the
// component was created, opened and closed on request, sending short messages.

#include "MidiService.h"

class TMidiOutput {
public:
    static constexpr int DefaultRoute = -1;

    // Counts the service's output ports now; Recount() counts them again.
    explicit TMidiOutput(MidiService& service);
    ~TMidiOutput();
    TMidiOutput(const TMidiOutput&) = delete;
    TMidiOutput& operator=(const TMidiOutput&) = delete;

    int NumDevs() const { return static_cast<int>(names_.size()); }
    const std::vector<std::string>& portNames() const { return names_; }
    // Counts the service's ports again, keeping the port numbered `shown` (the list's choice)
    // as recount() in PortSelection.h says; returns its new number. Opens and closes nothing:
    // an open port stays open. A service that cannot list its ports leaves the count as it was
    // and its account in listingError().
    int Recount(int shown);
    // The MIDI service's account of why it could not list its ports when they were last counted;
    // empty when it listed them.
    const std::string& listingError() const { return listingError_; }

    int DeviceID() const { return deviceId_; }
    // Allowed only while closed. Raises "Invalid device ID" for a number outside -1..NumDevs()-1
    // and for a port that has gone away since the component was created.
    void setDeviceID(int id);
    std::string ProductName() const;

    // A failure leaves the component closed and is not reported; the next send reports it.
    void Open();
    void Close();
    bool isOpen() const { return link_ != nullptr; }

    // Raises the service's error text when the port is not open or the send fails.
    void PutShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);

private:
    MidiService& service_;
    std::vector<std::string> names_;
    std::string listingError_;
    int deviceId_ = DefaultRoute;
    std::unique_ptr<MidiOutputLink> link_;
    std::string notOpenReason_;
};
