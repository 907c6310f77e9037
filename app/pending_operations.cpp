// Recording, cut job and options sheet operations whose subsystems are still being built; until
// they land each does nothing, so every command identifier already reaches its operation.
#include "cutter/cut_job.h"
#include "cutter/recording_list.h"
#include "settings/options_sheet.h"

void toggleRecording() { }
void skipRecordings() { }
void saveRecording() { }
void showOptionsSheet() { }
