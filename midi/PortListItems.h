// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the window's two port lists hold, without the widgets: the window fills its lists from
// these, and `vantrel --list-ports` prints them. Out: the output ports, list index = port number.
// In: "None", then the input ports, list index i >= 1 = port number i - 1.

#include "MidiService.h"
#include "PortIdentity.h"

#include <QString>

// The input list's first item, there before the ports are filled in: no input port.
inline const char* const NoInputItem = "None";

// What the user is told when the MIDI service could not list the ports of `list` ("Out" or
// "In"): an empty list must not pass for a machine without ports.
inline std::string portsNotListed(const char* list, const std::string& why)
{
    return std::string("The MIDI service could not list the ports for ") + list + " (" + why
           + "), so the list is empty. Start Vantrel again once the service is back.";
}

// What follows the name of an absent port: chosen, gone, and waited for.
inline const char* const AbsentMark = " (absent)";

// The item of the counted port `number`: its name as the MIDI service names it; for an absent
// port, what it is waited for by (its identity: the numbers and process id it had are stale),
// marked absent.
template <class Component>
QString portItemText(const Component& component, int number)
{
    const std::string& name = component.portNames()[number];
    return component.isAbsent(number) ? QString::fromStdString(portIdentity(name)) + AbsentMark
                                      : QString::fromStdString(name);
}

// Hands `take` the items of the component's ports in port-number order; the component's
// selection stays as it was. Raises portsNotListed() when the service could not list the ports
// of `list` at all, once the ports counted before have been handed over.
template <class Component, class Take>
void forEachPortName(const Component& component, const char* list, Take&& take)
{
    for (int port = 0; port < component.NumDevs(); ++port)
        take(portItemText(component, port));
    if (!component.listingError().empty())
        throw MidiError(portsNotListed(list, component.listingError()));
}

// `text` as it may reach a terminal, here or in the log: each control character written as \x
// and two hex digits (an escape as \x1b, a newline as \x0a), and each backslash doubled so that
// no name can pass for an escaped one.
QString visibleOnTerminal(const QString& text);
