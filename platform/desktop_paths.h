// Where the program meets the user's desktop file system: the XDG videos directory, files named
// on a command line (Linux paths and file:// URIs), and why a directory cannot take new files.
#pragma once

#include <string>

// The user's videos directory as xdg-user-dir reports it (XDG_VIDEOS_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs, else of the environment), when that is an existing directory;
// else $HOME. A Linux path without a trailing slash (except for "/").
std::string userVideosDirectory();
// The same directory as a DOS path ending with a backslash ("Z:\home\ann\Videos\"); a path longer
// than maxChars is given in its short form, and "" when even that does not fit.
std::string userVideosDosDirectory(size_t maxChars);

// The DOS path of a file named on a command line: an absolute or relative Linux path (relative to
// the current directory) or a file:// URI (percent escapes decoded; only the local host). Returns
// "" for an empty argument, another URI scheme, or a URI naming another host.
std::string dosPathOfArgument(const std::string& argument);

// Why no file can be created in the DOS directory `dosDirectory` (a text such as "it does not
// exist" or "it is not writable"), or "" when files can be created there. `linuxPath` gets the
// Linux path the directory stands for, as far as its drive is known ("" for an unknown drive).
std::string directoryProblem(const char* dosDirectory, std::string& linuxPath);
