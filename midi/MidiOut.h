// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The MIDI output component: a port chosen by number among the ports counted when the
// component was created (and counted again as the service's ports change), opened and closed on
// request, sending short messages. A chosen port that goes away stays chosen, absent, and is
// opened again by itself when it is back.

#include "MidiService.h"
#include "PortSelection.h"

class TMidiOutput {
public:
    static constexpr int DefaultRoute = -1;

    // Counts the service's output ports now; Recount() counts them again.
    explicit TMidiOutput(MidiService& service);
    ~TMidiOutput();
    TMidiOutput(const TMidiOutput&) = delete;
    TMidiOutput& operator=(const TMidiOutput&) = delete;

    int NumDevs() const { return counted_.size(); }
    const std::vector<std::string>& portNames() const { return counted_.names; }
    // Whether the counted port `number` is absent: chosen, gone, and waited for.
    bool isAbsent(int number) const { return counted_.isAbsent(number); }
    // The identity the absent port is waited for by; empty when none is absent.
    const std::string& awaitedIdentity() const { return counted_.awaited; }
    // Counts the service's ports again, keeping the port numbered `shown` (the list's choice)
    // as recount() in PortSelection.h says; returns its new number. An open port that did not
    // change stays open; a chosen port that went away is waited for, and opened again once
    // chosenPortIn() finds it (or once it is back after its link broke). Sends nothing.
    // A service that cannot list its ports leaves the count as it was and its account in
    // listingError().
    int Recount(int shown);
    // The MIDI service's account of why it could not list its ports when they were last counted;
    // empty when it listed them.
    const std::string& listingError() const { return listingError_; }
    // Counts the port `name`, which the service does not offer now, as absent at `at` and
    // selects it, so that opening it waits for a port of `identity`; the ports offered now are
    // passed over (see chosenPortIn()). Allowed only while closed. Returns its number.
    int Await(const std::string& name, const std::string& identity, int at);
    // Ends the wait for the absent port unless it is `chosen`: it is counted no more. Returns
    // chosen's number after that.
    int EndWait(int chosen) { return counted_.endWaitUnless(chosen, deviceId_); }

    // False while the MIDI service is only awaited (see MidiService::available()).
    bool serviceAvailable() const { return service_.available(); }

    int DeviceID() const { return deviceId_; }
    // Allowed only while closed. Raises "Invalid device ID" for a number outside
    // -1..NumDevs()-1; a counted port that is absent is selected, to be waited for.
    void setDeviceID(int id);
    std::string ProductName() const;

    // A failure leaves the component closed and is not reported; the next send reports it.
    void Open();
    void Close();
    bool isOpen() const { return link_ != nullptr; }

    // Raises the service's error text when the port is not open or the send fails.
    void PutShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // As PutShort, but false, sending nothing, while the port's receiver is full for now.
    bool OfferShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // How often a port was opened, by Open() or again by itself at a recount: a port that opened
    // anew may have a receiver that knows nothing of what was sent before.
    std::uint64_t openings() const { return openings_; }

private:
    void openChosen();

    MidiService& service_;
    CountedPorts counted_;
    std::string listingError_;
    int deviceId_ = DefaultRoute;
    std::unique_ptr<MidiOutputLink> link_;
    bool wanted_ = false;   // opened, and not closed since
    std::string notOpenReason_;
    std::uint64_t openings_ = 0;
};
