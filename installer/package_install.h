// Extraction of the decoder driver files from a package into the system directory, the [mci]
// registration of the "TeskVideo" device and the removal of the files at exit.
#pragma once

#include <cstdint>
#include <string>

#include "installer/package_format.h"

// The deciphered trailer of this run: the program file's own, or the builder's template when
// the program file carries no package (or a damaged one). removeDriverFiles takes its names.
extern uint8_t packageTrailer[packageTrailerSize];
// The key text of this run (see package_key.h).
extern char packageKeyText[packageKeyTextSize + 1];

// What reading a package found.
enum class PackageExtraction {
    unreadable, // no file, or fewer than 280 bytes: nothing changed
    noPackage, // no valid check text: the template is in packageTrailer
    damaged, // check text right, but an entry's name or bounds are not: the template is in
             // packageTrailer and nothing was installed
    installed, // the entries were extracted (or already present); failures of single entries
               // are silent, as the extraction rules say
    diskFull, // a write came up short: the partial file was deleted and reportDiskFull ran
};

// The Windows directory + "\system\" and + "\system.ini".
std::string systemDirectoryPath();
std::string systemIniPath();

// Reads the trailer of the package at packagePath into packageTrailer (with the key text in
// packageKeyText) and extracts every driver file missing from the system directory: stored bytes
// complemented back, DCI markers patched, each file checked against its CRC-32 (a file that does
// not match, or whose bytes cannot be read, is deleted again).
PackageExtraction extractPackage(const char* packagePath);
