// The table of the program's compiled-in resources.
#include "resources/program_resources.h"

#include "platform/resource_table.h"
#include "resources/accelerator_table.h"
#include "resources/dialogs/dialog_templates.h"
#include "resources/embedded_files.h"

// Hands the platform layer one table that ties a resource type and number to data compiled into
// the program. The table is static, so its rows stay in place after the call returns.
void registerProgramResources()
{
    // Built on first use: the embedded arrays are defined in other translation units.
    static const ResourceEntry table[] = {
        { ResourceType::bitmap, 1804, panelBitmapFile, panelBitmapFileSize },
        { ResourceType::bitmap, 1805, spriteBitmapFile, spriteBitmapFileSize },
        { ResourceType::bitmap, 1806, backdropBitmapFile, backdropBitmapFileSize },
        { ResourceType::icon, 1801, programIconFile, programIconFileSize },
        { ResourceType::accelerators, 1800,
            reinterpret_cast<const unsigned char*>(programAccelerators), programAcceleratorCount },
        { ResourceType::dialog, 1811, decoderPageTemplate, decoderPageTemplateSize },
        { ResourceType::dialog, 1812, optionsPageTemplate, optionsPageTemplateSize },
        { ResourceType::dialog, 1814, textPageTemplate, textPageTemplateSize },
    };
    // The division gives the number of rows, eight here, so the count follows the table when a row
    // is added or removed.
    registerResources(table, sizeof(table) / sizeof(table[0]));
}
