#pragma once
// The program's window icon, from the sizes built into it (see vantrel_window_icon in CMake).

void setProgramIcon();
