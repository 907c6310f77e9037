// The message loop and the one-message pump of long jobs.
#pragma once

// Runs until WM_QUIT; returns its exit code.
int runMessageLoop();
// Takes and handles at most one pending message (hot keys, painting, timer ticks, notifications),
// so that a long job stays responsive; pending keyboard input is taken before anything else.
// Called once per step by every long loop.
void pumpOneMessage();
