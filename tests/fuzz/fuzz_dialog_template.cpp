// Feeds arbitrary text to the dialog template parser: nothing may crash or read out of bounds, and
// whatever it accepts must keep within the template limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/dialog_template.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DialogTemplate parsed;
    if (!parseDialogTemplate(data, size, parsed))
        return 0;
    if (parsed.width < 1 || parsed.width > maxDialogUnits || parsed.height < 1
        || parsed.height > maxDialogUnits || parsed.items.size() > maxDialogItems)
        std::abort();
    for (const DialogItem& item : parsed.items) {
        if (item.text.size() > maxDialogTextChars || item.id < -1 || item.id > 65535
            || item.x > maxDialogUnits || item.y > maxDialogUnits || item.width > maxDialogUnits
            || item.height > maxDialogUnits)
            std::abort();
    }
    return 0;
}
