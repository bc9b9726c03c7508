#pragma once
// The two remembered port choices: the selected indexes of the input and output lists.

#include <QSettings>

#include <functional>
#include <memory>

namespace settings {

inline const char* const InputDevice = "Input-Device";
inline const char* const OutputDevice = "Output-Device";

// Opens the store anew for each read or write, as each caller needs it.
using Opener = std::function<std::unique_ptr<QSettings>()>;

// The user's store: organization "Orbelin", application "Vantrel".
Opener userStore();

// The saved index, or 0 when it is missing or not a 32-bit whole number. Never fails.
int readIndex(const QSettings& store, const char* name);

// Saves the input index, then the output index; a store that cannot be written is skipped
// silently.
void writeIndexes(const Opener& open, int inputIndex, int outputIndex);

} // namespace settings
