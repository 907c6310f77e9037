// The decoder driver files: extraction into the system directory, registration, removal, and the
// builder of the packaged program file.
#pragma once

void installDecoderDriver();
void buildPackage();
// Registers "TeskVideo" in [mci] of system.ini when it is missing, with the restart notice; after a
// failed write of this run (the disk-full exit) or a failed registration nothing is shown.
void registerMciDevice();
// Deletes the files named by this run's package entries from the system directory, each only when
// its size and CRC-32 are those the extraction of this run gives it.
void removeDriverFiles();
