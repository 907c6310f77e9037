/* A support file of the decoder driver (qxall.dll, qxvideo.dll, qxdriver.dll, qxsound.dll): a
 * small shared object that names itself, gives its version, and carries one DCI marker in a
 * 64-byte field where the installer writes the display's DCI driver name. The program treats
 * these files as opaque; only the package carries them. SUPPORT_FILE_NAME is set by the build. */
#define SUPPORT_EXPORT __attribute__((visibility("default")))

/* The marker and room for a DCI value of up to 63 characters and its zero byte. */
SUPPORT_EXPORT char tvDciDriverName[64] = "tdci9680";

SUPPORT_EXPORT const char* tvSupportFileName(void)
{
    return SUPPORT_FILE_NAME;
}

SUPPORT_EXPORT int tvSupportFileVersion(void)
{
    return 172;
}
