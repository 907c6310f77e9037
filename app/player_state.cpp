// The program's state record and its initial values.
#include "app/player_state.h"

#include <cstring>

PlayerState player;

void initPlayerState(PlayerState& s)
{
    std::memset(&s, 0, sizeof s);
    s.workBufferSize = workBufferInitialSize;
    s.progressThumbSrc = { 229, 40 };
    s.volumeThumbSrc = { 196, 40 };
    s.hoverButton = hoverNone;
    s.pauseNext = 1;
    s.lengthMs = 1;
    s.timeStepMs = 25000;
    s.volume = 1000;
    s.leftOn = 1;
    s.rightOn = 1;
    std::strcpy(s.deviceType, "TeskVideo");
    s.fileCount = 1;
    s.fileIndex = 1;
    s.breakRequested = 1;

    // Setting defaults, in effect until the settings load replaces them. PW, PH and WD are
    // derived from the screen and the program file by start-up.
    s.FU = 1;
    s.PC = 1;
    s.AT = 1;
    s.AD = 1;
    s.MB = 1;
    s.JP = 1;
    s.AV = 0;
    s.SB = 9;
    s.QU = 75;
    s.MO = 1;
    s.RA = 1;
    s.SR = 1;
    s.ST = 1;
    s.HA = 1;
    s.UM = 1;
    s.DQ = 1;
    s.HR = 0;
    s.CK = 1;
    s.AS = 0;
    s.VD = 0;
}
