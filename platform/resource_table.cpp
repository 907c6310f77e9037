// Lookup of the program's compiled-in resources.
#include "platform/resource_table.h"

namespace {
const ResourceEntry* registeredTable = nullptr;
size_t registeredCount = 0;
}

// Keeps the pointer without copying, so the table must outlive the lookups; a second call replaces
// the first table.
void registerResources(const ResourceEntry* table, size_t count)
{
    registeredTable = table;
    registeredCount = count;
}

const ResourceEntry* findResource(ResourceType type, int id)
{
    // With duplicate entries, the first in table order wins.
    for (size_t i = 0; i < registeredCount; ++i) {
        if (registeredTable[i].type == type && registeredTable[i].id == id)
            return &registeredTable[i];
    }
    return nullptr;
}
