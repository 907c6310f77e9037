// The settings store: the 26 settings of PlayerState kept as REG_SZ values under
// HKEY_CURRENT_USER\Software\Tesk\Tesk\Settings, the decoder INI file, and the driver file entries
// under HKEY_CLASSES_ROOT\Software\Tesk\Tesk. Registry and INI failures are silent.
#pragma once

#include <cstdint>

// Loads every setting into `player`: on the first run (the settings key did not exist) it stores
// the values in memory instead; a value that is missing or needs more than 64 bytes keeps its
// current value. Writes the five driver file entries once per machine. Needs the program
// directory, WD, PW and PH set by start-up.
void loadSettings();
// Writes RA, SA (from SR), ST and DI (from HA) to section "TeskMpeg" of
// <Windows directory>\system\qxvideo.ini.
void writeDecoderIniFile();
// The decoder page's save: the decoder INI file, then AS SB QU MO CK DQ HA HR RA SR ST UM VD FU.
void saveDecoderSettings();
// The options page's save: AV JP PC PX PY PW PH AS DQ HA HR RA SR ST UM VD FU CK AD AT MB WD TS.
void saveOptionsSettings();

// The decimal parse of stored and typed numbers: leading white space, an optional sign, digits up
// to the first non-digit; no digits give 0; values beyond 32 bits are clamped.
int32_t parseDecimal(const char* text);
