// The "TeskVideo" driver file (qxtesk.dll): exports the entry table of the full movie device.
#include "driver/movie_device.h"
#include "driver/tv_driver.h"

extern "C" __attribute__((visibility("default"))) const TvDriverEntry* tvDriverEntry(void)
{
    return movieDriverEntry(DeviceKind::teskVideo);
}
