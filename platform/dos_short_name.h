// The 8.3 short names of a directory's entries and the DOS wildcard match: pure text rules with no
// file system access, shared by path resolution, GetShortPathNameA and the directory searches.
#pragma once

#include <map>
#include <string>
#include <vector>

// True when name is a valid 8.3 name (1 to 8 characters, optionally a dot and 1 to 3 characters,
// only characters allowed in short names); letter case is ignored.
bool isValidShortName(const std::string& name);
// The short name of every entry of one directory, keyed by the entry's real name. An entry whose
// name is already an upper-case 8.3 name keeps it; a lower- or mixed-case 8.3 name whose upper-case
// form no other entry shares gets that form; every other entry gets an alias "BASE~N.EXT" numbered
// in name order per 6-character base, never equal (ignoring case) to a real name or another alias.
// The result depends only on the set of names, so it is stable while the directory is unchanged.
std::map<std::string, std::string> shortNamesOfDirectory(const std::vector<std::string>& names);
// ASCII upper-casing and case-insensitive equality (bytes above 0x7F compare exactly).
std::string upperAscii(const std::string& text);
bool equalsIgnoringCase(const std::string& a, const std::string& b);
// DOS wildcard match, ignoring letter case: '*' matches any run, '?' any one character, and "*.*"
// matches every name, also one without a dot.
bool matchesWildcard(const std::string& pattern, const std::string& name);
