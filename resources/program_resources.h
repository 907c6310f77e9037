// Registration of the program's compiled-in resources with the platform layer.
#pragma once

// Registers bitmaps 1804, 1805, 1806, icon 1801, accelerator table 1800 and dialog templates 1811,
// 1812, 1814, so that LoadBitmapA, LoadIconA, LoadAcceleratorsA and the property sheet find them.
// Call once, before WinMain runs.
void registerProgramResources();
