// SPDX-License-Identifier: GPL-3.0-or-later
#include "ParameterListText.h"

#include "ControlerInfo.h"

// Builds the listing from ControlerInfo, one line for each index from 0 to ControlerCount - 1, the
// index being the number shown. With a receiver other than Raw, nrpn::unitText() turns both ends
// of the range into its units.
QString parameterListing(std::optional<nrpn::Receiver> receiver)
{
    const bool inUnits = receiver && *receiver != nrpn::Receiver::Raw;
    QString text = inUnits ? QString("Parameters, and their ranges as %1 applies them:\n").arg(nrpn::receiverTitle(*receiver))
                           : QString("Parameters:\n");
    for (int parameter = 0; parameter < ControlerCount; ++parameter) {
        const TControlerInfo& row = ControlerInfo[parameter];
        // The label without its number, which leads the line.
        QString line = QString("%1  %2 %3 to %4")
                           .arg(parameter, 3)
                           .arg(QString(row.Label).mid(3).trimmed(), -32)
                           .arg(row.Min, 6)
                           .arg(row.Max, -6);
        if (inUnits)
            line += QString("  %1 to %2")
                        .arg(QString::fromStdString(nrpn::unitText(*receiver, parameter, row.Min)),
                             QString::fromStdString(nrpn::unitText(*receiver, parameter, row.Max)));
        // A maximum of 127 is padded to six characters, so without units three spaces would end
        // the line.
        while (line.endsWith(' ')) // the raw range's padding, where nothing follows it
            line.chop(1);
        text += line + '\n';
    }
    return text;
}
