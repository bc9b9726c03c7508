#include "MidiService.h"

#include "AlsaMidi.h"
#include "JackMidi.h"

namespace {

// Stands in when the machine offers no MIDI service: no ports, and every opening says why.
class UnavailableMidiService final : public MidiService {
public:
    explicit UnavailableMidiService(std::string why) : why_(std::move(why)) {}
    std::string name() const override { return "none"; }
    std::vector<std::string> outputPorts() override { return {}; }
    std::vector<std::string> inputPorts() override { return {}; }
    std::string defaultOutputName() const override { return "(no MIDI service)"; }
    std::unique_ptr<MidiOutputLink> openOutput(const std::string&) override { throw MidiError(why_); }
    std::unique_ptr<MidiOutputLink> openDefaultOutput() override { throw MidiError(why_); }
    std::unique_ptr<MidiInputLink> openInput(const std::string&, MidiReceiver&) override { throw MidiError(why_); }

private:
    std::string why_;
};

} // namespace

std::unique_ptr<MidiService> openSystemMidiService(const std::string& clientName)
{
    std::string alsaWhy, jackWhy;
    try {
        return openAlsaMidiService(clientName);
    } catch (const MidiError& e) {
        alsaWhy = e.what();
    }
    try {
        return openJackMidiService(clientName);
    } catch (const MidiError& e) {
        jackWhy = e.what();
    }
    return std::make_unique<UnavailableMidiService>(
        "No MIDI service is available. The ALSA sequencer could not be opened (" + alsaWhy
        + ") and no JACK server answered (" + jackWhy
        + "). Load the ALSA sequencer (modprobe snd-seq) or start a JACK server, then start Vantrel again.");
}
