// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary MIDI byte streams, cut into messages as a MIDI service delivers them, through the
// input component and the Start watcher: nothing crashes or leaks, the queue stays within its
// capacity, and every Start that found room in the queue gives exactly one init message.

#include "MemoryMidi.h"
#include "MidiIn.h"
#include "StartWatcher.h"

#include <QCoreApplication>

#include <cstdlib>

namespace {

// Cuts a raw byte stream into complete messages: running status, real-time bytes anywhere,
// system exclusive of any length.
class StreamSplitter {
public:
    template <class Deliver>
    void feed(std::uint8_t byte, Deliver&& out)
    {
        if (byte >= 0xF8) {
            out(std::vector<std::uint8_t>{byte});
        } else if (byte == 0xF0) {
            flushSysex(out);
            message_ = {byte};
            inSysex_ = true;
            runningStatus_ = 0;
        } else if (byte == 0xF7) {
            if (inSysex_) {
                message_.push_back(byte);
                flushSysex(out);
            }
        } else if (byte & 0x80) {
            flushSysex(out);
            runningStatus_ = byte < 0xF0 ? byte : 0;
            message_ = {byte};
            needed_ = dataBytes(byte);
            if (needed_ == 0)
                out(message_);
        } else if (inSysex_) {
            message_.push_back(byte);
        } else if (!message_.empty() && message_.size() <= std::size_t(needed_)) {
            message_.push_back(byte);
            if (message_.size() == std::size_t(needed_) + 1) {
                out(message_);
                message_ = runningStatus_ ? std::vector<std::uint8_t>{runningStatus_} : std::vector<std::uint8_t>{};
            }
        }
    }

    template <class Deliver>
    void flushSysex(Deliver&& out)
    {
        if (inSysex_)
            out(message_);
        inSysex_ = false;
        message_.clear();
    }

private:
    static int dataBytes(std::uint8_t status)
    {
        switch (status & 0xF0) {
        case 0xC0:
        case 0xD0: return 1;
        case 0xF0: return status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
        default: return 2;
        }
    }

    std::vector<std::uint8_t> message_;
    std::uint8_t runningStatus_ = 0;
    int needed_ = 0;
    bool inSysex_ = false;
};

struct InitCounter {
    int inits = 0;
    void PutShort(std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        if (status != 0xB0 || data1 != 99 || data2 != 127)
            std::abort();
        ++inits;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int argc = 1;
    static char name[] = "input_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);

    MemoryMidiService service({}, {"Fuzz"});
    TMidiInput input(service);
    input.setDeviceID(0);
    input.Open();
    input.Start();
    InitCounter output;
    QObject::connect(&input, &TMidiInput::OnMidiInput,
                     [&] {
                         nrpn::drainHeard(input, [&](const nrpn::Heard& heard) {
                             if (heard.kind == nrpn::Heard::Start)
                                 nrpn::sendInit(output, 1);
                         });
                     });

    int startsWithRoom = 0;
    const auto deliver = [&](const std::vector<std::uint8_t>& message) {
        if (message == std::vector<std::uint8_t>{0xFA} && input.MessageCount() < input.Capacity())
            ++startsWithRoom;
        service.inject("Fuzz", message);
        if (input.MessageCount() > input.Capacity())
            std::abort();
    };
    StreamSplitter splitter;
    for (std::size_t i = 0; i < size; ++i) {
        splitter.feed(data[i], deliver);
        // The undefined real-time byte F9 lets the GUI thread run here: the stream decides
        // how much piles up between two drains.
        if (data[i] == 0xF9)
            QCoreApplication::processEvents();
    }
    splitter.flushSysex(deliver);
    QCoreApplication::processEvents();

    if (input.MessageCount() != 0 || output.inits != startsWithRoom)
        std::abort();
    return 0;
}
