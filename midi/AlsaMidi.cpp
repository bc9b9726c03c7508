#include "AlsaMidi.h"

#include <RtMidi.h>
#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include <unistd.h>

namespace {

// An RtMidi client of the ALSA sequencer with its failures turned into MidiError. RtMidi 5
// reports many of them only to an error callback, or prints them as warnings and carries on,
// so they are recorded here and thrown by check() after each call.
template <class Client>
class CheckedClient {
public:
    explicit CheckedClient(const std::string& clientName)
    {
        try {
            client_ = std::make_unique<Client>(RtMidi::LINUX_ALSA, clientName);
        } catch (const RtMidiError& e) {
            throw MidiError(e.getMessage());
        }
        // RtMidi falls back to another API when ALSA support is not compiled in.
        if (client_->getCurrentApi() != RtMidi::LINUX_ALSA)
            throw MidiError("RtMidi was built without support for the ALSA sequencer");
        client_->setErrorCallback(&CheckedClient::record, &failure_);
    }

    Client* operator->() const { return client_.get(); }

    void check()
    {
        if (!failure_.empty())
            throw MidiError(std::exchange(failure_, {}));
    }
    void forgetFailures() { failure_.clear(); }
    // Closes the client's port and, for an input, waits for RtMidi's thread to end.
    void close() { client_.reset(); }

private:
    static void record(RtMidiError::Type type, const std::string& text, void* failure)
    {
        auto& recorded = *static_cast<std::string*>(failure);
        if (type != RtMidiError::DEBUG_WARNING && recorded.empty())
            recorded = text;
    }

    std::string failure_; // outlives client_, whose callback writes to it
    std::unique_ptr<Client> client_;
};

// The sequencer address at the end of an RtMidi port name ("... client:port"); {-1, -1} if none.
std::pair<int, int> addressOf(const std::string& portName)
{
    const auto space = portName.rfind(' ');
    int client = -1, port = -1;
    if (space == std::string::npos || std::sscanf(portName.c_str() + space, " %d:%d", &client, &port) != 2)
        return {-1, -1};
    return {client, port};
}

template <class Client>
std::vector<std::string> portNames(CheckedClient<Client>& lister, const std::set<int>& hiddenClients)
{
    std::vector<std::string> names;
    const unsigned count = lister->getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const std::string name = lister->getPortName(i);
        if (!name.empty() && hiddenClients.count(addressOf(name).first) == 0)
            names.push_back(name);
    }
    lister.forgetFailures(); // a port that left while being listed is simply not listed
    return names;
}

// Looks the port up in a listing taken now: numbers shift as other programs come and go.
template <class Client>
unsigned portNumber(CheckedClient<Client>& client, const std::string& name)
{
    const unsigned count = client->getPortCount();
    for (unsigned i = 0; i < count; ++i)
        if (client->getPortName(i) == name)
            return i;
    throw MidiError("ALSA sequencer: no port named \"" + name + "\"");
}

using SharedSeq = std::shared_ptr<snd_seq_t>;

class AlsaOutput final : public MidiOutputLink {
public:
    AlsaOutput(const std::string& clientName, SharedSeq seq) : out_(clientName), seq_(std::move(seq)) {}

    void openPort(const std::string& name, const std::string& ownPortName)
    {
        peer_ = name;
        out_->openPort(portNumber(out_, name), ownPortName);
        out_.check();
        if (!out_->isPortOpen())
            throw MidiError("ALSA sequencer: the port \"" + name + "\" could not be connected");
    }

    void openVirtualPort(const std::string& name)
    {
        out_->openVirtualPort(name);
        out_.check();
    }

    void send(const std::uint8_t* message, std::size_t size) override
    {
        checkPeer();
        out_->sendMessage(message, size);
        out_.check();
    }

private:
    // The sequencer drops what goes to a port whose program has quit without a word; say so,
    // as the JACK service does.
    void checkPeer() const
    {
        if (peer_.empty())
            return;
        const auto [client, port] = addressOf(peer_);
        snd_seq_port_info_t* info = nullptr;
        snd_seq_port_info_alloca(&info);
        if (snd_seq_get_any_port_info(seq_.get(), client, port, info) < 0)
            throw MidiError("The MIDI port \"" + peer_ + "\" has gone away");
    }

    CheckedClient<RtMidiOut> out_;
    SharedSeq seq_;
    std::string peer_; // empty for the default route
};

// The names of the input ports open in this program. The in-memory and JACK services refuse
// a second opening of the same port, while the sequencer would connect it twice.
struct OpenInputs {
    std::mutex mutex;
    std::set<std::string> ports;
};

class AlsaInput final : public MidiInputLink {
public:
    AlsaInput(const std::string& clientName, std::shared_ptr<OpenInputs> openInputs, MidiReceiver& receiver)
        : openInputs_(std::move(openInputs)), in_(clientName), receiver_(receiver)
    {
    }

    ~AlsaInput() override
    {
        in_.close(); // no callback runs once this returns
        if (!port_.empty()) {
            std::lock_guard lock(openInputs_->mutex);
            openInputs_->ports.erase(port_);
        }
    }

    // Each opening has a sequencer client of its own: RtMidi leaves what arrived before a
    // closePort() in the client's queue and would deliver it after the next openPort().
    void openPort(const std::string& name, const std::string& ownPortName)
    {
        {
            std::lock_guard lock(openInputs_->mutex);
            if (!openInputs_->ports.insert(name).second)
                throw MidiError("ALSA sequencer: the input port \"" + name + "\" is already open");
        }
        port_ = name;
        // Everything passes: dropping clock and active sensing is the input component's job.
        in_->ignoreTypes(false, false, false);
        in_->setCallback(&AlsaInput::forward, this);
        in_->openPort(portNumber(in_, name), ownPortName);
        in_.check();
        if (!in_->isPortOpen())
            throw MidiError("ALSA sequencer: the port \"" + name + "\" could not be connected");
    }

private:
    // RtMidi's thread. RtMidi stamps each message with the time since the previous one; the
    // receiver gets the time since the first message of this opening.
    static void forward(double sincePrevious, std::vector<unsigned char>* message, void* self)
    {
        auto& input = *static_cast<AlsaInput*>(self);
        input.seconds_ += sincePrevious;
        if (!message->empty())
            input.receiver_.receive(message->data(), message->size(), input.seconds_);
    }

    std::shared_ptr<OpenInputs> openInputs_;
    std::string port_;
    double seconds_ = 0;
    CheckedClient<RtMidiIn> in_;
    MidiReceiver& receiver_;
};

class AlsaMidiService final : public MidiService {
public:
    explicit AlsaMidiService(const std::string& clientName)
        : clientName_(clientName), outputLister_(clientName), inputLister_(clientName)
    {
        snd_seq_t* seq = nullptr;
        const int err = snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0);
        if (err < 0)
            throw MidiError(std::string("ALSA sequencer: ") + snd_strerror(err));
        seq_.reset(seq, snd_seq_close);
        snd_seq_set_client_name(seq, clientName.c_str());
    }

    std::string name() const override { return "ALSA"; }
    std::vector<std::string> outputPorts() override { return portNames(outputLister_, ownClients()); }
    std::vector<std::string> inputPorts() override { return portNames(inputLister_, ownClients()); }
    std::string defaultOutputName() const override { return clientName_; }

    std::unique_ptr<MidiOutputLink> openOutput(const std::string& port) override
    {
        auto link = std::make_unique<AlsaOutput>(clientName_, seq_);
        link->openPort(port, clientName_ + " output");
        return link;
    }

    std::unique_ptr<MidiOutputLink> openDefaultOutput() override
    {
        auto link = std::make_unique<AlsaOutput>(clientName_, seq_);
        link->openVirtualPort(clientName_);
        return link;
    }

    std::unique_ptr<MidiInputLink> openInput(const std::string& port, MidiReceiver& receiver) override
    {
        auto link = std::make_unique<AlsaInput>(clientName_, openInputs_, receiver);
        link->openPort(port, clientName_ + " input");
        return link;
    }

private:
    // The sequencer clients of this program: every RtMidi object is a client of its own, and
    // any of them may hold ports (the default route, the ends of open connections).
    std::set<int> ownClients() const
    {
        std::set<int> own;
        snd_seq_client_info_t* info = nullptr;
        snd_seq_client_info_alloca(&info);
        snd_seq_client_info_set_client(info, -1);
        while (snd_seq_query_next_client(seq_.get(), info) >= 0) {
            // The sequencer records the thread that opened the client.
            const int opener = snd_seq_client_info_get_pid(info);
            if (opener > 0 && access(("/proc/self/task/" + std::to_string(opener)).c_str(), F_OK) == 0)
                own.insert(snd_seq_client_info_get_client(info));
        }
        return own;
    }

    std::string clientName_;
    CheckedClient<RtMidiOut> outputLister_;
    CheckedClient<RtMidiIn> inputLister_;
    SharedSeq seq_; // shared with the outputs, which may outlive the service
    std::shared_ptr<OpenInputs> openInputs_ = std::make_shared<OpenInputs>();
};

} // namespace

std::unique_ptr<MidiService> openAlsaMidiService(const std::string& clientName)
{
    // Checked first so that a machine without a sequencer gets one plain sentence instead of
    // libasound's and RtMidi's complaints on the terminal.
    if (access("/dev/snd/seq", R_OK | W_OK) != 0)
        throw MidiError(std::string("/dev/snd/seq: ") + std::strerror(errno));
    return std::make_unique<AlsaMidiService>(clientName);
}
