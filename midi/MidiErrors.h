// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The texts of the MIDI errors the user sees, in one place: whole sentences that say what to do
// next. "Invalid device ID" is the text that selecting a port number outside the counted ports has
// always raised, and stays as it was.

#include <string>

namespace midi_errors {

inline const char* const InvalidDeviceId = "Invalid device ID";

inline const char* const SelectWhileOpen = "A MIDI port can be selected only while the component is closed. "
                                           "Close it first.";

inline std::string noOutputOpen()
{
    return "No MIDI output port is open. Choose a port in Out.";
}

// The chosen port has gone away, or has not come yet: the choice waits for it.
inline std::string outputAbsent(const std::string& port)
{
    return "The MIDI output port \"" + port + "\" is absent. It will be used again as soon as it is back.";
}

// The MIDI service's own account, made a sentence of its own.
inline std::string sentence(std::string why)
{
    if (!why.empty() && std::string(".!?").find(why.back()) == std::string::npos)
        why += '.';
    return why;
}

// One piece of advice: where the service retries by itself, `why` already says so.
inline std::string outputNotOpened(const std::string& port, const std::string& why, bool retriesItself)
{
    return "The MIDI output port \"" + port + "\" could not be opened: " + sentence(why)
           + (retriesItself ? "" : " Choose it again in Out, or another port.");
}

// The connection that choosing the port made went with the port (which is back), or another
// program (a patchbay) removed it.
inline std::string outputDisconnected(const std::string& port)
{
    return "The connection to the MIDI output port \"" + port
           + "\" was removed, with the port or by another program. Vantrel makes it again: send again.";
}

inline std::string noInputOpen()
{
    return "No MIDI input port is open. Choose a port in In.";
}

inline std::string inputAbsent(const std::string& port)
{
    return "The MIDI input port \"" + port + "\" is absent. It will be used again as soon as it is back.";
}

// As outputNotOpened.
inline std::string inputNotOpened(const std::string& port, const std::string& why, bool retriesItself)
{
    return "The MIDI input port \"" + port + "\" could not be opened: " + sentence(why)
           + (retriesItself ? "" : " Choose it again in In, or another port.");
}

inline std::string sendRefused(const std::string& port, const std::string& why)
{
    return "The MIDI message could not be sent to \"" + port + "\": " + why;
}

// Why the program has no MIDI service. `from` says where the unknown name came from.
inline std::string receiverNotReading(const std::string& port, std::size_t messages, long long seconds)
{
    return "The MIDI output port \"" + port + "\" took nothing for " + std::to_string(seconds) + " s: "
        + std::to_string(messages) + " messages were not sent. Is the synth behind it still reading?";
}

inline std::string unknownService(const std::string& name, const std::string& from)
{
    return "Unknown MIDI service \"" + name + "\" in " + from + ". Use alsa or jack, then start Vantrel again.";
}

inline std::string alsaUnavailable(const std::string& why)
{
    return "The ALSA sequencer could not be opened (" + why
           + "). Load it (modprobe snd-seq): Vantrel's window uses it as soon as it is there. Or choose JACK.";
}

// The loader's words when the module that holds the ALSA service is missing or broken.
inline std::string alsaModuleNotLoaded(const std::string& why)
{
    return "Vantrel's ALSA module could not be loaded: " + why;
}

inline std::string alsaModuleMissing(const std::string& why)
{
    return "The ALSA sequencer could not be opened (" + alsaModuleNotLoaded(why)
           + "). Reinstall Vantrel, or choose JACK, then start Vantrel again.";
}

// `server` is the server name JACK_DEFAULT_SERVER gave, empty for the default server.
inline std::string noJackServerRunning(const std::string& server)
{
    return "no JACK server" + (server.empty() ? std::string() : " named \"" + server + "\"") + " is running";
}

// `server` is the server's name, "default" for JACK's default server.
inline std::string jackServerShutDown(const std::string& server, const std::string& reason)
{
    return "The JACK server \"" + server + "\" has shut down (" + reason
           + "). Vantrel will reconnect as soon as it is running again.";
}

inline std::string jackServerSilent(const std::string& server, int seconds)
{
    return "The JACK server \"" + server + "\" did not answer within " + std::to_string(seconds) + " s";
}

inline std::string pipewireJackMissing()
{
    return "PipeWire runs here, but not its JACK library: install the package pipewire-jack";
}

inline std::string jackUnavailable(const std::string& why)
{
    return "No JACK server answered (" + why + "). Start a JACK server: Vantrel's window joins it as soon as it runs.";
}

inline std::string jackModuleMissing(const std::string& why)
{
    return "Vantrel's JACK module could not be loaded (" + why
           + "). Reinstall Vantrel, or choose ALSA, then start Vantrel again.";
}

inline std::string noService(const std::string& alsaWhy, const std::string& jackWhy)
{
    return "No MIDI service is available. The ALSA sequencer could not be opened (" + alsaWhy
           + ") and no JACK server answered (" + jackWhy
           + "). Load the ALSA sequencer (modprobe snd-seq) or start a JACK server: Vantrel's window uses the first "
             "that is there.";
}

inline std::string noServiceWithoutModule(const std::string& alsaWhy, const std::string& moduleWhy)
{
    return "No MIDI service is available. The ALSA sequencer could not be opened (" + alsaWhy
           + ") and Vantrel's JACK module could not be loaded (" + moduleWhy
           + "). Load the ALSA sequencer (modprobe snd-seq) or reinstall Vantrel, then start Vantrel again.";
}

} // namespace midi_errors
