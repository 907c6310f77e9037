// The decoder driver files: extraction into the system directory, registration, removal, and the
// builder of the packaged program file.
#pragma once

void installDecoderDriver();
void buildPackage();
void registerMciDevice();
void removeDriverFiles();
