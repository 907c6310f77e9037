// The builder of the packaged program file "toval32.exe" from the loose files beside the
// unpackaged program.
#pragma once

#include <string>

// The file the builder writes, in the same directory as the files it packages.
constexpr const char* packagedProgramName = "toval32.exe";

// The directory of a DOS program path: everything up to and including its last backslash (or
// drive colon); "" (the current directory) when it has neither.
std::string directoryOfProgramPath(const char* programPath);

// What a build did.
enum class PackageBuild { built, filesMissing, failed, diskFull };

// Writes directory + "toval32.exe": the six files named in packageTrailer (read from directory),
// entries 1 to 5 complemented, then the trailer with each entry's CRC-32, size and offset,
// enciphered with the key text of its setting (loaded into packageKeyText; it is the check text
// too). packageTrailer keeps the deciphered result. Builds nothing
// when a file is missing; on any later failure the unfinished output is deleted.
PackageBuild buildPackageIn(const std::string& directory);
