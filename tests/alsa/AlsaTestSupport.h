#pragma once
// What the ALSA tests share: the test machine's sequencer has "Midi Through" (client 14) and
// four VirMIDI ports (clients 16-19), each looped back to the raw device /dev/snd/midiC0D<n>.

#include "../TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sound/asound.h>
#include <sys/ioctl.h>
#include <unistd.h>

inline const std::string MidiThrough = "Midi Through:Midi Through Port-0 14:0";

inline std::string virMidi(int n)
{
    const std::string device = "VirMIDI 0-" + std::to_string(n);
    return "Virtual Raw MIDI 0-" + std::to_string(n) + ":" + device + " " + std::to_string(16 + n) + ":0";
}

// The raw side of a VirMIDI port.
class RawDevice {
public:
    RawDevice(int n, int mode) : fd_(::open(("/dev/snd/midiC0D" + std::to_string(n)).c_str(), mode | O_NONBLOCK))
    {
        // The device drops what its port receives until it is first polled or read.
        pollfd start{fd_, POLLIN, 0};
        if (mode == O_RDONLY)
            ::poll(&start, 1, 0);
    }
    ~RawDevice()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }

    bool write(const Bytes& bytes) { return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()); }

    // Waits until the sequencer has taken every byte written: bytes still in the device would
    // reach whoever is subscribed when they leave it.
    bool drain()
    {
        int stream = SNDRV_RAWMIDI_STREAM_OUTPUT;
        return ::ioctl(fd_, SNDRV_RAWMIDI_IOCTL_DRAIN, &stream) == 0;
    }

    // Reads three-byte channel messages until `count` arrived or half a minute passed. The
    // device leaves out a status byte equal to the previous one (running status).
    std::vector<Bytes> readChannelMessages(std::size_t count)
    {
        std::vector<Bytes> messages;
        Bytes current;
        std::uint8_t status = 0;
        QDeadlineTimer deadline(30000);
        while (messages.size() < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(); // the program keeps running while the test waits
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            std::uint8_t byte = 0;
            while (::read(fd_, &byte, 1) == 1) {
                if (byte & 0x80) {
                    status = byte;
                    current = {byte};
                    continue;
                }
                if (current.empty())
                    current = {status};
                current.push_back(byte);
                if (current.size() == 3) {
                    messages.push_back(current);
                    current.clear();
                }
            }
        }
        return messages;
    }

private:
    int fd_;
};
