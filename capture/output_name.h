// Names of the program's output files in the work directory, shared by picture capture and the cut
// job, and the exit after a failed write of output data.
#pragma once

#include <cstddef>

// Room for any output name: WD (at most 127 characters), eight digits, an extension of four.
constexpr size_t outputNameSize = 160;

// Takes the next fileNumber until WD + the number as eight digits ("%8.8d") + extension names no
// existing file, and writes that name into name (nameSize bytes, cut to fit). Numbers taken by
// existing files are skipped and stay used.
void makeOutputName(const char* extension, char* name, size_t nameSize);

// After a write of output data came up short: the box "Disk FUll ???, I will exit !!!" / "ERROR",
// then the orderly exit (which waits while a long job runs; breakRequested is set so that a running
// long job ends). Returns; the writer must not continue.
void reportDiskFull();

// An output file that could not be created: tells the user in a message box which file, which
// work directory (its DOS form and the Linux path it stands for) and what is wrong with it; when
// the directory itself looks fine, the system's reason `error` (an errno value, 0 for none)
// is given, or, with none, nothing is shown. Returns true when a box was shown.
bool reportOutputNotCreated(const char* outputName, int error);
