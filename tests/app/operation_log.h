// Test doubles of the subsystem operations that the command table and the button table call:
// each records its name, so a test sees which operation a command reached.
#pragma once

#include <string>
#include <vector>

std::vector<std::string>& operationLog();
