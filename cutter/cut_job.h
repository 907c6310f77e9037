// The cut job: writes the recorded clips into one new file.
#pragma once

void saveRecording();
