// The hot keys of the main window (accelerator resource 1800).
#pragma once

#include <cstddef>

#include "platform/win32_types.h"

// Character entries (no FVIRTKEY) match the control character a key combination types;
// virtual-key entries match the key with exactly the given modifiers.
extern const ACCEL programAccelerators[];
extern const size_t programAcceleratorCount;
