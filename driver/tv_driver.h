/* The interface between the MCI channel (the host) and a device driver file. A driver is a shared
 * object that exports one function, tvDriverEntry, returning its table of entry points. The host
 * parses the generic part of every command string (verb, device or alias, "wait", "notify", and for
 * open the element, "type", "alias", "parent", "style"); the driver gets the rest as words.
 *
 * Threading: the host calls every entry point on its UI thread, one call at a time. A driver may
 * run threads of its own (a decoder), but those threads may call only host->requestDrain; the host
 * answers by calling the driver's drain entry point on the UI thread soon after. Everything that
 * touches a window goes through the host's functions, on the UI thread.
 *
 * Plain C so that drivers can be written in any language. */
#ifndef TV_DRIVER_H
#define TV_DRIVER_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define TV_DRIVER_VERSION 1

/* Completion codes passed to TvHost.notify (the MM_MCINOTIFY wParam values). */
#define TV_NOTIFY_SUCCESSFUL 0x0001
#define TV_NOTIFY_SUPERSEDED 0x0002
#define TV_NOTIFY_ABORTED 0x0004
#define TV_NOTIFY_FAILURE 0x0008

/* Flags of TvCommand.flags. */
#define TV_COMMAND_WAIT 0x0001
#define TV_COMMAND_NOTIFY 0x0002

/* Result of TvDriverEntry.command meaning: accepted, and the driver calls host->notify itself when
 * the command finishes later (for example "play ... notify" without "wait"). */
#define TV_RESULT_PENDING (-1)

/* What the host does for a device instance. context is passed back to every call. */
typedef struct TvHost {
    uint32_t version; /* TV_DRIVER_VERSION */
    void* context;

    /* Creates the video window: a child of parentWindow (a window handle value, 0 for none) when
     * child is non-zero, else a window of its own. Hidden until showVideoWindow. Returns the
     * window's handle value (non-zero, printable with "%d"), or 0 on failure. */
    uintptr_t (*createVideoWindow)(
        void* context, uintptr_t parentWindow, int child, int width, int height);
    void (*destroyVideoWindow)(void* context, uintptr_t window);
    void (*showVideoWindow)(void* context, uintptr_t window, int show);
    /* Client size of the video window in pixels; returns 0 when the window is gone. */
    int (*videoWindowSize)(void* context, uintptr_t window, int* width, int* height);
    /* Shows one frame of bgr0 pixels (byte order B, G, R, unused; stride in bytes), scaled to the
     * window. The host copies the pixels before it returns. */
    void (*presentFrame)(
        void* context, uintptr_t window, const void* pixels, int width, int height, int stride);

    /* Posts the completion of a "notify" command; token is TvCommand.notifyToken, code one of the
     * TV_NOTIFY_ values. */
    void (*notify)(void* context, uintptr_t token, uint32_t code);
    /* Asks for a call of the driver's drain entry point on the UI thread. Callable from any thread;
     * several requests before the call may give one call. */
    void (*requestDrain)(void* context);

    /* Maps a path as the program writes it (a DOS path such as "C:\00000001.BMP") to a path the
     * driver can open; returns 0 when it cannot. */
    int (*resolvePath)(void* context, const char* path, char* resolved, size_t resolvedLength);
} TvHost;

/* What "open" hands to the driver. */
typedef struct TvOpenParams {
    const char* deviceType; /* the [mci] name, e.g. "TeskVideo" */
    const char* element; /* the element as written ("C:\MOVIE.MPG", "==CDI"), or "" */
    const char* elementPath; /* element resolved to a file of this machine, or NULL */
    uintptr_t parentWindow; /* "parent N", 0 when absent */
    int styleChild; /* "style child" was given */
    const char* commandText; /* the whole command string */
} TvOpenParams;

/* One command other than open and close. */
typedef struct TvCommand {
    const char* verb; /* lower case: "status", "set", "play", ... */
    int argumentCount; /* the words after the device name, "wait"/"notify" removed, */
    const char* const* arguments; /* quotes removed, in their original letter case */
    uint32_t flags; /* TV_COMMAND_WAIT, TV_COMMAND_NOTIFY */
    uintptr_t notifyToken; /* for host->notify when the command completes later */
    const char* commandText; /* the whole command string */
} TvCommand;

typedef struct TvInstance TvInstance;

typedef struct TvDriverEntry {
    uint32_t version; /* TV_DRIVER_VERSION */
    /* Opens a device instance; host stays valid until close returns. Returns 0 and sets *instance,
     * or an MCI error code (MCIERR_ values, e.g. 275 file not found). */
    int (*open)(const TvHost* host, const TvOpenParams* params, TvInstance** instance);
    /* Runs a command. Writes the reply text (zero-terminated, at most replyLength bytes) when
     * reply is not NULL. Returns 0, an MCI error code, or TV_RESULT_PENDING. A command with
     * TV_COMMAND_WAIT returns only when it is done. */
    int (*command)(TvInstance* instance, const TvCommand* command, char* reply, size_t replyLength);
    /* Handles what the driver's threads asked for with requestDrain. */
    void (*drain)(TvInstance* instance);
    /* Closes the instance; pending notifications are given as TV_NOTIFY_ABORTED first. No host
     * function is called after close returns. */
    void (*close)(TvInstance* instance);
} TvDriverEntry;

/* The one exported symbol of a driver file. */
typedef const TvDriverEntry* (*TvDriverEntryFunction)(void);
#define TV_DRIVER_ENTRY_SYMBOL "tvDriverEntry"

#ifdef __cplusplus
}
#endif

#endif
