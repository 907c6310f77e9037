// The one record of program state, shared by every subsystem on the one UI thread.
// Fields are plain data; all parts read and write them directly (no accessors, no locking).
#pragma once

#include <cstdint>

#include "cutter/clip_entry.h"
#include "cutter/demux_state.h"
#include "platform/win32_types.h"
#include "playback/device_table.h"
#include "playback/stream_info.h"

constexpr int workBufferInitialSize = 512000;
constexpr int ioBlockSize = 9096;
constexpr int displayTextSize = 256;
constexpr int mciBufferSize = 256;
constexpr int programPathSize = 4096; // PATH_MAX: any path the platform allows
constexpr int displayTimerIdValue = 200;
constexpr int hoverNone = 999;

struct PlayerState {
    // Application and window.
    HINSTANCE appInstance;
    HWND mainWindow;
    HACCEL acceleratorTable;
    HMENU mainMenu;
    HMENU deviceMenu;
    UINT_PTR displayTimerId;
    int32_t exitRequested;
    char programDirectory[128];
    char programPath[programPathSize];
    uint8_t* workBuffer;
    int32_t workBufferSize;
    uint8_t ioBlock[ioBlockSize];

    // Skin, layout and display.
    HBITMAP panelBitmap;
    HBITMAP spriteBitmap;
    HBITMAP backdropBitmap;
    int32_t panelWidth;
    int32_t panelHeight;
    int32_t backdropWidth;
    int32_t backdropHeight;
    int32_t screenWidth;
    int32_t screenHeight;
    int32_t windowX;
    int32_t windowY;
    int32_t fullSize;
    HWND videoWindow;
    int32_t videoWidth;
    int32_t videoHeight;
    int32_t cursorHideCount;
    char displayText[displayTextSize];
    int32_t blinkCounter;
    POINT progressThumbSrc;
    POINT volumeThumbSrc;
    int32_t draggingPosition;
    int32_t draggingVolume;
    int32_t hoverButton;
    HWND tooltipWindow;
    int32_t tooltipShown;
    int32_t tooltipAgeMs;
    HPEN markPen;

    // Medium and transport.
    uint8_t deviceOpen;
    int32_t isPlaying;
    int32_t pauseNext;
    int32_t lengthMs; // never 0: the display divides by it
    int32_t positionMs;
    int32_t timeStepMs; // setting TS, held in milliseconds
    int32_t volume;
    int32_t leftOn;
    int32_t rightOn;
    int32_t audioMode;
    uint8_t fastView;
    int32_t useOtherDevices;
    char deviceType[32];
    int32_t deviceIsCompound;
    int8_t deviceCount;
    OtherDevice otherDevices[maxOtherDevices];
    int32_t isMpegMedium;
    char fileList[2048];
    int32_t fileCount;
    int32_t fileIndex;
    char currentPath[128];
    StreamInfo streamInfo;
    char mciCommand[mciBufferSize];
    char mciReply[mciBufferSize];
    char mciInfoReply[mciBufferSize];

    // Marks, clips and long jobs.
    int32_t markIn;
    int32_t markOut;
    int32_t recording;
    ClipEntry clipList[maxClips];
    int32_t clipCount;
    int32_t savingClips;
    int32_t fileNumber;
    int32_t breakRequested;
    DemuxState demux;

    // Installer.
    int32_t packageMissing;

    // Settings, by their registry value names (TS is timeStepMs above).
    int32_t FU, PC, PX, PY, PW, PH;
    int32_t AT, AD, MB, JP, AV;
    int32_t EX; // 1: the Save recording button cuts frame-exact
    char WD[128];
    // The first-run WD, which the options page also falls back to: the user's videos directory
    // in DOS form with its backslash (the program directory is read-only once installed).
    char defaultWorkDirectory[128];
    int32_t SB, QU, MO, RA, SR, ST, HA, UM, DQ, HR, CK, AS, VD;

    // Run-time bookkeeping of the exit that waits for a long job (not a setting).
    int32_t longJobDepth;
};

// The program's one instance of the state.
extern PlayerState player;

// Zero-fills the state and gives every field its initial value (settings at their defaults).
void initPlayerState(PlayerState& state);
