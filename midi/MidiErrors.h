#pragma once
// The texts of the MIDI errors the user sees, in one place: whole sentences that say what to do
// next. "Invalid device ID" is the text that selecting a port the service no longer offers has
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

inline std::string outputGone(const std::string& port)
{
    return "The MIDI port \"" + port + "\" has gone away. Choose it again in Out once it is back.";
}

inline std::string outputNotListed(const std::string& port)
{
    return "The MIDI output port \"" + port + "\" is no longer available. Choose another port in Out.";
}

// `why` is the MIDI service's own account, made a sentence of its own.
inline std::string outputNotOpened(const std::string& port, std::string why)
{
    if (!why.empty() && std::string(".!?").find(why.back()) == std::string::npos)
        why += '.';
    return "The MIDI output port \"" + port + "\" could not be opened: " + why
           + " Choose it again in Out, or another port.";
}

inline std::string sendRefused(const std::string& port, const std::string& why)
{
    return "The MIDI message could not be sent to \"" + port + "\": " + why;
}

} // namespace midi_errors
