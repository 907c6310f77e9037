// The orderly exit and the bracket of long jobs that the exit waits for.
#pragma once

#include "app/player_state.h"

// Kills the display timer, closes the medium, frees workBuffer and destroys the main window (whose
// WM_DESTROY posts WM_QUIT). While a long job runs it does nothing: the exit stays requested and
// the first tick after the job has ended performs it, so nothing is released under the job.
void shutdownPlayer();
// Sets exitRequested and stops playback without re-layout; the next tick shuts down.
void requestExit();

// A long job (cut job, picture series) brackets its loop with these: the Escape protocol's
// breakRequested goes to 0 at the start and back to 1 at the end, and the exit waits meanwhile.
inline void beginLongJob()
{
    player.breakRequested = 0;
    ++player.longJobDepth;
}
// Escape presses still queued when the job ends were made while it ran: they are dropped, so that
// one typed to stop the job never requests the exit because it was taken after the job.
void endLongJob();
