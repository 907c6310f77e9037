// Shift+F12 (and the Save recording button when EX is 1): the cut job, frame-exact.
#pragma once

// Like saveRecording, but each clip runs from the picture the device showed at its first mark to
// the one it showed at its second: the pictures at the clip's edges are decoded and coded again,
// the groups of pictures between are copied. An input the exact cut cannot take is refused in
// words, with the list kept.
void saveRecordingExact();
