// Options sheet operations whose subsystem is still being built; until
// it lands each does nothing, so every command identifier already reaches its operation.
#include "settings/options_sheet.h"

