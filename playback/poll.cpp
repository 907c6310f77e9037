// The playback poll: run by the one-second timer and by every MCI notification.
#include "playback/poll.h"

#include "app/player_state.h"
#include "app/shutdown.h"

void pollPlayback()
{
    if (player.exitRequested) {
        shutdownPlayer();
        return;
    }
    if (!player.deviceOpen || player.isPlaying != 1)
        return;
}
