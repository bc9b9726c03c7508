#include "MidiService.h"

#include "AlsaMidi.h"
#include "JackMidi.h"

#include <cstdlib>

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

std::unique_ptr<MidiService> unavailable(const std::string& why)
{
    return std::make_unique<UnavailableMidiService>(why);
}

} // namespace

bool isMidiServiceName(const std::string& name)
{
    return name == "alsa" || name == "jack";
}

std::unique_ptr<MidiService> openSystemMidiService(const std::string& clientName, const std::string& choice)
{
    std::string wanted = choice;
    std::string from = "the command line";
    if (wanted.empty()) {
        const char* env = std::getenv("VANTREL_MIDI");
        wanted = env ? env : "";
        from = "VANTREL_MIDI";
    }
    if (!wanted.empty() && !isMidiServiceName(wanted))
        return unavailable("Unknown MIDI service \"" + wanted + "\" in " + from
                           + ". Use alsa or jack, then start Vantrel again.");

    std::string alsaWhy, jackWhy;
    if (wanted != "jack") {
        try {
            return openAlsaMidiService(clientName);
        } catch (const MidiError& e) {
            alsaWhy = e.what();
        }
        if (wanted == "alsa")
            return unavailable("The ALSA sequencer could not be opened (" + alsaWhy
                               + "). Load it (modprobe snd-seq), or choose JACK, then start Vantrel again.");
    }
    try {
        return openJackMidiService(clientName);
    } catch (const MidiError& e) {
        jackWhy = e.what();
    }
    if (wanted == "jack")
        return unavailable("No JACK server answered (" + jackWhy + "). Start a JACK server, then start Vantrel again.");
    return unavailable("No MIDI service is available. The ALSA sequencer could not be opened (" + alsaWhy
                       + ") and no JACK server answered (" + jackWhy
                       + "). Load the ALSA sequencer (modprobe snd-seq) or start a JACK server, then start Vantrel again.");
}
