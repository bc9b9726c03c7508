// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListPortsText.h"

#include "MidiIn.h"
#include "MidiOut.h"
#include "PortListItems.h"

namespace {

// Numbers right-aligned, so that the names start in one column.
QString item(int number, const QString& name)
{
    return QString("%1  %2\n").arg(number, 3).arg(visibleOnTerminal(name));
}

} // namespace

QString portListing(MidiService& service)
{
    // Counted as the window counts them: once, output then input, when the components are made.
    TMidiOutput output(service);
    TMidiInput input(service);

    QString text = "MIDI service: " + QString::fromStdString(service.name()) + '\n';
    if (!service.available())
        text += "  " + visibleOnTerminal(QString::fromStdString(service.whyUnavailable())) + '\n';

    text += "Out:\n";
    int number = 0;
    forEachPortName(output, "Out", [&](const QString& name) { text += item(number++, name); });

    text += "In:\n";
    number = 0;
    text += item(number++, NoInputItem);
    forEachPortName(input, "In", [&](const QString& name) { text += item(number++, name); });
    return text;
}
