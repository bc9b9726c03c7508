// SPDX-License-Identifier: GPL-3.0-or-later
#include "MidiOut.h"

#include "MidiErrors.h"

TMidiOutput::TMidiOutput(MidiService& service) : service_(service)
{
    try {
        counted_.names = service_.outputPorts();
    } catch (const MidiError& e) {
        // No ports to list: the default route stays, and its opening says what is wrong.
        listingError_ = e.what();
    }
    notOpenReason_ = midi_errors::noOutputOpen();
}

TMidiOutput::~TMidiOutput() = default;

int TMidiOutput::Recount(int shown)
{
    const int shownNow =
        recountListed(counted_, [this] { return service_.outputPorts(); }, listingError_, shown, deviceId_);
    if (wanted_)
        followChosenPort(link_, isAbsent(deviceId_), [this] { link_.reset(); }, [this] { openChosen(); });
    return shownNow;
}

int TMidiOutput::Await(const std::string& name, const std::string& identity, int at)
{
    checkClosedForSelect(isOpen());
    deviceId_ = counted_.await(name, identity, at);
    return deviceId_;
}

void TMidiOutput::setDeviceID(int id)
{
    checkClosedForSelect(isOpen());
    if (id != DefaultRoute)
        checkSelectable(counted_, id);
    deviceId_ = id;
}

std::string TMidiOutput::ProductName() const
{
    return deviceId_ == DefaultRoute ? service_.defaultOutputName() : counted_.names[deviceId_];
}

void TMidiOutput::Open()
{
    if (isOpen())
        return;
    wanted_ = true;
    openChosen();
}

void TMidiOutput::openChosen()
{
    if (!service_.available()) {
        // No port is to blame, nor to be chosen again: the service's reason alone.
        notOpenReason_ = service_.whyUnavailable();
        return;
    }
    const std::string name = ProductName();
    try {
        if (deviceId_ == DefaultRoute) {
            link_ = service_.openDefaultOutput();
            ++openings_;
        } else if (!isAbsent(deviceId_) && service_.offersOutput(name)) {
            link_ = service_.openOutput(name);
            ++openings_;
        } else {
            notOpenReason_ = midi_errors::outputAbsent(name);
        }
    } catch (const MidiError& e) {
        notOpenReason_ = midi_errors::outputNotOpened(name, e.what(), e.retriesItself());
    }
}

void TMidiOutput::Close()
{
    link_.reset();
    wanted_ = false;
    notOpenReason_ = midi_errors::noOutputOpen();
}

void TMidiOutput::PutShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    if (!link_)
        throw MidiError(notOpenReason_);
    const std::uint8_t message[3] = {status, data1, data2};
    link_->send(message, sizeof message);
}

bool TMidiOutput::OfferShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    if (!link_)
        throw MidiError(notOpenReason_);
    const std::uint8_t message[3] = {status, data1, data2};
    return link_->offer(message, sizeof message);
}
