// Cut job and options sheet operations whose subsystems are still being built; until
// they land each does nothing, so every command identifier already reaches its operation.
#include "cutter/cut_job.h"
#include "settings/options_sheet.h"

void saveRecording() { }
void showOptionsSheet() { }
