// Installer steps that the installer work fills in; until then each does nothing.
#include "installer/installer.h"

void installDecoderDriver() { }
void buildPackage() { }
void registerMciDevice() { }
void removeDriverFiles() { }
