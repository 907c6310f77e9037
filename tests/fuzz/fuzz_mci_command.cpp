// Fuzzes the MCI command string parser with arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/mci_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    MciCommandLine line;
    parseMciCommand(text.c_str(), line);
    return 0;
}
