// Registration of the program's compiled-in resources with the platform layer.
#pragma once

// Registers bitmaps 1804, 1805, 1806, icon 1801 and accelerator table 1800, so that
// LoadBitmapA, LoadIconA and LoadAcceleratorsA find them. Call once, before WinMain runs.
void registerProgramResources();
