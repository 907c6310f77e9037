// The program's compiled-in resources, looked up by LoadBitmapA, LoadIconA and
// LoadAcceleratorsA. The program registers its table once, before WinMain runs.
#pragma once

#include <cstddef>

#include "platform/win32_types.h"

enum class ResourceType { bitmap, icon, accelerators, dialog };

struct ResourceEntry {
    ResourceType type;
    int id;
    const unsigned char* data; // BMP file bytes, ICO file bytes, ACCEL records, template text
    size_t size;               // bytes; for accelerators the count of ACCEL records
};

void registerResources(const ResourceEntry* table, size_t count);
const ResourceEntry* findResource(ResourceType type, int id);
