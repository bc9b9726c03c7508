// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a port is, apart from what the service or its program assigns anew at each run: its
// client's name and its own name, without ALSA's "client:port" numbers (or a2j's "[128]") and
// without a process id in parentheses, such as FluidSynth's
// "FLUID Synth (119):Synth input port (119:0) 128:0".

#include <string>
#include <vector>

// "FLUID Synth (119):Synth input port (119:0) 128:0" -> "FLUID Synth:Synth input port".
std::string portIdentity(const std::string& name);

// The identity of each of `names`, told apart by order where several share one: the second
// "FLUID Synth:Synth input port" is "FLUID Synth:Synth input port #2".
std::vector<std::string> portIdentities(const std::vector<std::string>& names);
