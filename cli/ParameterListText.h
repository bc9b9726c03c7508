// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What `vantrel --list-parameters` prints: one line a parameter, its number, its label and its
// raw range, and with a receiver the same range in the receiver's own units.

#include "ReceiverUnits.h"

#include <QString>

#include <optional>

QString parameterListing(std::optional<nrpn::Receiver> receiver);
