// The mounted optical file systems, read from the kernel's mount table text.
#pragma once

#include <string>
#include <vector>

// The mount points of the iso9660 and udf file systems listed in mountsText (the format of
// /proc/self/mounts: device, mount point with octal escapes such as \040, type, ...), in the
// order listed, lexically normal and without a trailing slash.
std::vector<std::string> opticalMountPointsOf(const std::string& mountsText);
