// Device commands of the skin, sent on the MCI channel; the reply is not used.
#include "skin/device_command.h"

#include "platform/mci.h"

void sendDeviceCommand(const char* command)
{
    char reply[256];
    mciSendStringA(command, reply, sizeof reply, nullptr);
}
