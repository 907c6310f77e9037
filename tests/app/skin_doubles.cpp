// Recording stand-ins for the window sizing and "rec" operations of the skin, for the command table
// tests that run without windows.
#include "skin/tooltip.h"
#include "skin/window_sizing.h"
#include "tests/app/operation_log.h"

namespace {
void record(std::string name) { operationLog().push_back(std::move(name)); }
}

void setFullSize(int toggle) { record("setFullSize " + std::to_string(toggle)); }
void stopPlayback(int relayout) { record("stopPlayback " + std::to_string(relayout)); }
void showRecText(bool on) { record(on ? "showRecText on" : "showRecText off"); }
