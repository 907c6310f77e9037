// DOS paths over the Linux file system: the prefix, the drive table, case-insensitive resolution
// with short names, drive types and wildcard searches.
#include "platform/dos_path.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/dos_drive_table.h"
#include "platform/dos_mounts.h"
#include "platform/dos_short_name.h"

namespace fs = std::filesystem;

namespace {

// Longest DOS path text looked at; longer input is refused (the Win32 limit for any path).
constexpr size_t maxDosPathChars = 32767;
constexpr size_t maxIniBytes = 65536;
constexpr size_t maxMountsBytes = 4 << 20;

using Drive = DosDrive;
using DriveTable = DosDriveTable;

struct PrefixState {
    bool ready = false;
    std::string prefix;
    DriveTable configured;
};

std::recursive_mutex stateLock;
PrefixState state;

const char systemIniText[] = "[drivers]\r\n"
                             "\r\n"
                             "[mci]\r\n"
                             "MpegVideo=mciqtz.drv\r\n"
                             "avivideo=mciavi.drv\r\n"
                             "QTWVideo=mciqtw.drv\r\n"
                             "Animation1=mcianim.drv\r\n"
                             "CDAudio=mcicda.drv\r\n"
                             "WaveAudio=mciwave.drv\r\n"
                             "Sequencer=mciseq.drv\r\n";

std::string envValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string normalDir(const fs::path& path)
{
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string currentLinuxDirectory()
{
    std::error_code error;
    fs::path cwd = fs::current_path(error);
    return error ? std::string("/") : normalDir(cwd);
}

std::string absoluteOf(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return normalDir(path);
    return normalDir(fs::path(currentLinuxDirectory()) / path);
}

std::string choosePrefix()
{
    std::string chosen = envValue("TOVALINDER_PREFIX");
    if (chosen.empty()) {
        std::string dataHome = envValue("XDG_DATA_HOME");
        if (!dataHome.empty() && dataHome[0] == '/') {
            chosen = dataHome + "/tovalinder";
        } else {
            std::string home = envValue("HOME");
            if (home.empty()) {
                const passwd* entry = getpwuid(getuid());
                home = entry && entry->pw_dir ? entry->pw_dir : "/tmp";
            }
            chosen = home + "/.local/share/tovalinder";
        }
    }
    return absoluteOf(chosen);
}

// The whole lines among the first limit bytes of a file: a line cut by the limit is dropped, so
// that it is never read as a shorter line.
std::string readBoundedLines(const std::string& path, size_t limit)
{
    std::string text;
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return text;
    char block[4096];
    size_t got;
    bool cut = false;
    while (!cut && (got = fread(block, 1, sizeof block, file)) > 0) {
        cut = text.size() + got > limit;
        text.append(block, std::min(got, limit - text.size()));
    }
    fclose(file);
    if (cut)
        text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    return text;
}

// Writes text to path unless something already exists there.
void writeIfAbsent(const std::string& path, const char* text)
{
    FILE* file = fopen(path.c_str(), "wbx");
    if (!file)
        return;
    fwrite(text, 1, strlen(text), file);
    fclose(file);
}

// Creates the prefix on first use and loads the drive table. Caller holds stateLock.
void ensurePrefixLocked()
{
    if (state.ready)
        return;
    state.prefix = choosePrefix();
    std::error_code error;
    fs::create_directories(state.prefix + "/drive_c/windows/system", error);
    writeIfAbsent(state.prefix + "/drive_c/windows/system.ini", systemIniText);
    const char defaultDrives[] = "[drives]\r\nC=drive_c\r\nZ=/\r\n";
    writeIfAbsent(state.prefix + "/drives.ini", defaultDrives);
    // A prefix that cannot be written still gets its C: and Z: drives.
    std::string table = readBoundedLines(state.prefix + "/drives.ini", maxIniBytes);
    state.configured = parseDriveTable(table.empty() ? defaultDrives : table, state.prefix);
    state.ready = true;
}

// Mount points of optical file systems (iso9660, udf), in mount order. Read again at most once a
// second, so that a disc mounted while the program runs is seen.
std::vector<std::string> opticalMountPoints()
{
    static std::mutex cacheLock;
    static std::vector<std::string> cached;
    static std::chrono::steady_clock::time_point readAt;
    static bool valid = false;
    std::lock_guard<std::mutex> guard(cacheLock);
    auto now = std::chrono::steady_clock::now();
    if (valid && now - readAt < std::chrono::seconds(1))
        return cached;
    std::vector<std::string> points
        = opticalMountPointsOf(readBoundedLines("/proc/self/mounts", maxMountsBytes));
    cached = points;
    readAt = now;
    valid = true;
    return points;
}

// The drive table as it stands now: the configured drives, marked CD-ROM when they are optical
// mount points, and, when no CD-ROM drive is configured, mounted optical discs on the first free
// letters from D: on.
DriveTable currentDrives()
{
    DriveTable drives;
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock);
        ensurePrefixLocked();
        drives = state.configured;
    }
    std::vector<std::string> optical = opticalMountPoints();
    bool anyCdrom = false;
    for (auto& drive : drives) {
        if (drive && std::find(optical.begin(), optical.end(), drive->dir) != optical.end())
            drive->cdrom = true;
        anyCdrom = anyCdrom || (drive && drive->cdrom);
    }
    if (anyCdrom)
        return drives;
    int letter = 'D' - 'A';
    for (const std::string& point : optical) {
        while (letter < 26 && drives[letter])
            ++letter;
        if (letter == 26)
            break;
        drives[letter] = Drive { point, true };
    }
    return drives;
}

std::string joinLinux(const std::string& dir, const std::string& name)
{
    return dir == "/" ? "/" + name : dir + "/" + name;
}

bool isDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::atomic<unsigned long> listingsMade { 0 };

std::vector<std::string> listDirectory(const std::string& dir)
{
    listingsMade += 1;
    std::vector<std::string> names;
    DIR* handle = opendir(dir.c_str());
    if (!handle)
        return names;
    while (const dirent* entry = readdir(handle)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(handle);
    std::sort(names.begin(), names.end());
    return names;
}

// What a listing of one directory found, kept while the directory stays as it was: the same
// file system object with the same modification time. A listing is kept only when that time lies
// clearly before the listing began, so that a change in the same clock tick as the listing (which
// could leave the time as it was) is never missed. File systems that keep whole seconds (FAT keeps
// even seconds, ext4 with small inodes whole ones) give a change up to two seconds the same time
// as the one before: a time of whole seconds must lie more than two seconds back.
struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified {};
    std::vector<std::string> names; // in byte order
    std::unordered_map<std::string, std::string> firstByUpper; // upper-case name -> first name
    bool shortNamesMade = false;
    std::map<std::string, std::string> shortNames; // real name -> short name
    std::unordered_map<std::string, std::string> byUpperShortName;
};
using ListingPointer = std::shared_ptr<Listing>;

constexpr size_t maxCachedListings = 64;
constexpr int64_t listingSettleNs = 20'000'000; // far beyond a clock tick of file times
constexpr int64_t coarseListingSettleNs = 2'000'000'000 + listingSettleNs;

std::mutex listingLock;
std::unordered_map<std::string, ListingPointer> listings;

bool sameObject(const Listing& listing, const struct stat& info)
{
    return listing.device == info.st_dev && listing.inode == info.st_ino
        && listing.modified.tv_sec == info.st_mtim.tv_sec
        && listing.modified.tv_nsec == info.st_mtim.tv_nsec;
}

int64_t nanoseconds(const timespec& t)
{
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// The kept listing of dir when it is still valid for the directory described by info.
ListingPointer keptListing(const std::string& dir, const struct stat& info)
{
    std::lock_guard<std::mutex> guard(listingLock);
    auto found = listings.find(dir);
    if (found == listings.end())
        return nullptr;
    if (!sameObject(*found->second, info)) {
        listings.erase(found);
        return nullptr;
    }
    return found->second;
}

// Lists dir (described by info, taken just before) and keeps the listing when it may be reused.
ListingPointer newListing(const std::string& dir, const struct stat& info)
{
    timespec started {};
    clock_gettime(CLOCK_REALTIME, &started);
    auto listing = std::make_shared<Listing>();
    listing->device = info.st_dev;
    listing->inode = info.st_ino;
    listing->modified = info.st_mtim;
    listing->names = listDirectory(dir);
    for (const std::string& name : listing->names)
        listing->firstByUpper.emplace(upperAscii(name), name);
    const int64_t settle = info.st_mtim.tv_nsec == 0 ? coarseListingSettleNs : listingSettleNs;
    if (nanoseconds(info.st_mtim) < nanoseconds(started) - settle) {
        std::lock_guard<std::mutex> guard(listingLock);
        if (listings.size() >= maxCachedListings)
            listings.clear();
        listings[dir] = listing;
    }
    return listing;
}

ListingPointer listingOf(const std::string& dir, const struct stat& info)
{
    ListingPointer kept = keptListing(dir, info);
    return kept ? kept : newListing(dir, info);
}

const std::map<std::string, std::string>& shortNamesOf(Listing& listing)
{
    std::lock_guard<std::mutex> guard(listingLock);
    if (!listing.shortNamesMade) {
        listing.shortNames = shortNamesOfDirectory(listing.names);
        for (const auto& [name, shortName] : listing.shortNames)
            listing.byUpperShortName.emplace(upperAscii(shortName), name);
        listing.shortNamesMade = true;
    }
    return listing.shortNames;
}

// The real name in dir (described by info) that component names: the exact name, else a name
// equal but for letter case (the first in name order), else the entry whose short name it is.
// Empty when none.
std::string findEntry(const std::string& dir, const struct stat& info, const std::string& component)
{
    ListingPointer listing = keptListing(dir, info);
    if (!listing) {
        if (exists(joinLinux(dir, component)))
            return component;
        listing = newListing(dir, info);
    } else if (std::binary_search(listing->names.begin(), listing->names.end(), component)) {
        return component;
    }
    auto byCase = listing->firstByUpper.find(upperAscii(component));
    if (byCase != listing->firstByUpper.end())
        return byCase->second;
    if (component.find('~') == std::string::npos || !isValidShortName(component))
        return std::string();
    shortNamesOf(*listing);
    auto byShortName = listing->byUpperShortName.find(upperAscii(component));
    return byShortName != listing->byUpperShortName.end() ? byShortName->second : std::string();
}

struct DosPath {
    int drive = 0; // 0 = A
    std::vector<std::string> components;
};

void appendComponents(const std::string& text, std::vector<std::string>& components)
{
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!components.empty())
                components.pop_back();
            continue;
        }
        components.push_back(part);
    }
}

DosPath splitAbsoluteDosPath(const std::string& path)
{
    DosPath result;
    result.drive = toupper((unsigned char)path[0]) - 'A';
    appendComponents(path.substr(2), result.components);
    return result;
}

// Splits a DOS path into its drive and its components, "." and ".." applied; relative paths and
// rooted paths without a drive start from the current directory.
bool parseDosPath(const char* text, DosPath& result)
{
    if (!text)
        return false;
    size_t length = strnlen(text, maxDosPathChars + 1);
    if (length == 0 || length > maxDosPathChars)
        return false;
    std::string path(text, length);
    // The current directory is looked up only for a path that starts from it.
    auto current = [] { return splitAbsoluteDosPath(dosPathFromLinux(currentLinuxDirectory())); };
    auto isSeparator = [](char c) { return c == '\\' || c == '/'; };

    if (length >= 2 && isalpha((unsigned char)path[0]) && path[1] == ':') {
        result.drive = toupper((unsigned char)path[0]) - 'A';
        std::string rest = path.substr(2);
        if (rest.empty() || !isSeparator(rest[0])) {
            DosPath here = current();
            if (here.drive == result.drive)
                result.components = here.components;
        }
        appendComponents(rest, result.components);
        return true;
    }
    if (isSeparator(path[0])) {
        if (length >= 2 && isSeparator(path[1]))
            return false; // network paths do not exist here
        result.drive = current().drive;
        appendComponents(path, result.components);
        return true;
    }
    result = current();
    appendComponents(path, result.components);
    return true;
}

// Walks a parsed path down from its drive's directory; realNames receives the name found at each
// level. The last component may be missing when lastMayBeMissing.
bool walkDosPath(const DosPath& path, bool lastMayBeMissing, std::string& linuxPath,
    std::vector<std::string>* realNames)
{
    DriveTable drives = currentDrives();
    if (path.drive < 0 || path.drive >= 26 || !drives[path.drive])
        return false;
    std::string dir = drives[path.drive]->dir;
    for (size_t i = 0; i < path.components.size(); ++i) {
        const std::string& component = path.components[i];
        bool last = i + 1 == path.components.size();
        struct stat info;
        if (stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        std::string real = findEntry(dir, info, component);
        if (real.empty()) {
            if (!last || !lastMayBeMissing)
                return false;
            real = component;
        }
        dir = joinLinux(dir, real);
        if (realNames)
            realNames->push_back(real);
    }
    if (path.components.empty() && !isDirectory(dir))
        return false;
    linuxPath = dir;
    return true;
}

// Copies text into a caller's buffer by the Win32 rule: the length without the zero when it fits,
// else the size needed with the zero (the buffer is then left alone).
DWORD copyOut(const std::string& text, char* buffer, DWORD size)
{
    if (!buffer || text.size() + 1 > size)
        return DWORD(text.size() + 1);
    memcpy(buffer, text.c_str(), text.size() + 1);
    return DWORD(text.size());
}

// The remainder of path below dir ("" for dir itself), or nullopt when path is not under dir.
std::optional<std::string> remainderUnder(const std::string& path, const std::string& dir)
{
    if (dir == "/")
        return path == "/" ? std::string() : path.substr(1);
    if (path == dir)
        return std::string();
    if (path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0
        && path[dir.size()] == '/')
        return path.substr(dir.size() + 1);
    return std::nullopt;
}

struct SearchState {
    std::vector<WIN32_FIND_DATAA> results;
    size_t next = 0;
};
std::mutex searchLock;
std::set<SearchState*> liveSearches;

bool fillFindData(const std::string& dir, const std::string& name, const std::string& shortName,
    WIN32_FIND_DATAA& data)
{
    struct stat info;
    if (name.size() >= MAX_PATH || stat(joinLinux(dir, name).c_str(), &info) != 0)
        return false;
    memset(&data, 0, sizeof data);
    bool directory = S_ISDIR(info.st_mode);
    data.dwFileAttributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (access(joinLinux(dir, name).c_str(), W_OK) != 0)
        data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    uint64_t size = directory ? 0 : uint64_t(info.st_size);
    data.nFileSizeHigh = DWORD(size >> 32);
    data.nFileSizeLow = DWORD(size);
    memcpy(data.cFileName, name.c_str(), name.size() + 1);
    if (shortName != name && shortName.size() < sizeof data.cAlternateFileName)
        memcpy(data.cAlternateFileName, shortName.c_str(), shortName.size() + 1);
    return true;
}

} // namespace

const std::string& prefixDirectory()
{
    std::lock_guard<std::recursive_mutex> guard(stateLock);
    ensurePrefixLocked();
    return state.prefix;
}

void resetPrefixForTesting()
{
    std::lock_guard<std::recursive_mutex> guard(stateLock);
    state = PrefixState();
}

bool setDriveForTesting(char letter, const std::string& linuxDir, bool cdrom)
{
    if (!isalpha((unsigned char)letter))
        return false;
    std::lock_guard<std::recursive_mutex> guard(stateLock);
    ensurePrefixLocked();
    auto& slot = state.configured[toupper((unsigned char)letter) - 'A'];
    if (linuxDir.empty())
        slot.reset();
    else
        slot = Drive { absoluteOf(linuxDir), cdrom };
    std::string text = driveTableText(state.configured, state.prefix);
    FILE* file = fopen((state.prefix + "/drives.ini").c_str(), "wb");
    if (!file)
        return false;
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    return fclose(file) == 0 && written;
}

unsigned long directoryListingsForTesting()
{
    return listingsMade;
}

bool resolveDosPath(const char* dosPath, std::string& linuxPath)
{
    DosPath path;
    return parseDosPath(dosPath, path) && walkDosPath(path, true, linuxPath, nullptr);
}

std::string dosPathFromLinux(const std::string& linuxPath)
{
    DriveTable drives = currentDrives();
    auto bestMatch = [&drives](const std::string& path, bool canonical) {
        int best = -1;
        std::string bestRest;
        size_t bestLength = 0;
        for (int i = 0; i < 26; ++i) {
            if (!drives[i])
                continue;
            std::string dir = drives[i]->dir;
            if (canonical) {
                std::error_code error;
                fs::path real = fs::weakly_canonical(dir, error);
                if (!error)
                    dir = normalDir(real);
            }
            std::optional<std::string> rest = remainderUnder(path, dir);
            size_t length = dir == "/" ? 0 : dir.size();
            if (rest && (best < 0 || length > bestLength)) {
                best = i;
                bestRest = *rest;
                bestLength = length;
            }
        }
        return std::make_pair(best, bestRest);
    };

    std::string path = absoluteOf(linuxPath.empty() ? std::string(".") : linuxPath);
    auto [drive, rest] = bestMatch(path, false);
    if (drive < 0 || drives[drive]->dir == "/") {
        std::error_code error;
        fs::path real = fs::weakly_canonical(path, error);
        if (!error) {
            auto [canonicalDrive, canonicalRest] = bestMatch(normalDir(real), true);
            if (canonicalDrive >= 0 && drives[canonicalDrive]->dir != "/") {
                drive = canonicalDrive;
                rest = canonicalRest;
            }
        }
    }
    if (drive < 0) {
        drive = 'Z' - 'A';
        rest = path.substr(1);
    }
    std::replace(rest.begin(), rest.end(), '/', '\\');
    return std::string(1, char('A' + drive)) + ":\\" + rest;
}

UINT GetDriveTypeA(LPCSTR rootPath)
{
    int letter;
    if (!rootPath) {
        letter = dosPathFromLinux(currentLinuxDirectory())[0] - 'A';
    } else {
        size_t length = strnlen(rootPath, 4);
        bool rootForm = length >= 2 && isalpha((unsigned char)rootPath[0]) && rootPath[1] == ':'
            && (length == 2 || (length == 3 && (rootPath[2] == '\\' || rootPath[2] == '/')));
        if (!rootForm)
            return DRIVE_NO_ROOT_DIR;
        letter = toupper((unsigned char)rootPath[0]) - 'A';
    }
    DriveTable drives = currentDrives();
    if (!drives[letter] || !isDirectory(drives[letter]->dir))
        return DRIVE_NO_ROOT_DIR;
    return drives[letter]->cdrom ? DRIVE_CDROM : DRIVE_FIXED;
}

DWORD GetLogicalDrives()
{
    DriveTable drives = currentDrives();
    DWORD mask = 0;
    for (int i = 0; i < 26; ++i) {
        if (drives[i] && isDirectory(drives[i]->dir))
            mask |= DWORD(1) << i;
    }
    return mask;
}

DWORD GetShortPathNameA(LPCSTR longPath, LPSTR shortPath, DWORD bufferLength)
{
    DosPath path;
    std::string linuxPath;
    std::vector<std::string> realNames;
    if (!parseDosPath(longPath, path) || !walkDosPath(path, false, linuxPath, &realNames))
        return 0;
    DriveTable drives = currentDrives();
    std::string dir = drives[path.drive]->dir;
    std::string result = std::string(1, char('A' + path.drive)) + ":\\";
    for (size_t i = 0; i < realNames.size(); ++i) {
        struct stat info;
        if (stat(dir.c_str(), &info) != 0)
            return 0;
        ListingPointer listing = listingOf(dir, info);
        const std::map<std::string, std::string>& shortNames = shortNamesOf(*listing);
        auto found = shortNames.find(realNames[i]);
        result += found != shortNames.end() ? found->second : upperAscii(realNames[i]);
        if (i + 1 < realNames.size())
            result += '\\';
        dir = joinLinux(dir, realNames[i]);
    }
    return copyOut(result, shortPath, bufferLength);
}

UINT GetWindowsDirectoryA(LPSTR buffer, UINT size)
{
    prefixDirectory();
    return copyOut("C:\\WINDOWS", buffer, size);
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size)
{
    prefixDirectory();
    return copyOut("C:\\WINDOWS\\SYSTEM", buffer, size);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer)
{
    return copyOut(dosPathFromLinux(currentLinuxDirectory()), buffer, size);
}

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data)
{
    if (!pattern || !data)
        return INVALID_HANDLE_VALUE;
    size_t length = strnlen(pattern, maxDosPathChars + 1);
    if (length == 0 || length > maxDosPathChars)
        return INVALID_HANDLE_VALUE;
    std::string text(pattern, length);
    size_t split = text.find_last_of("\\/");
    if (split == std::string::npos && length >= 2 && text[1] == ':')
        split = 1;
    std::string dirPart = split == std::string::npos ? std::string(".") : text.substr(0, split + 1);
    std::string namePattern = split == std::string::npos ? text : text.substr(split + 1);
    if (namePattern.empty())
        return INVALID_HANDLE_VALUE;

    DosPath dirPath;
    std::string dir;
    if (!parseDosPath(dirPart.c_str(), dirPath) || !walkDosPath(dirPath, false, dir, nullptr)
        || !isDirectory(dir))
        return INVALID_HANDLE_VALUE;

    std::vector<std::string> names = listDirectory(dir);
    std::map<std::string, std::string> shortNames = shortNamesOfDirectory(names);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        std::string ua = upperAscii(a), ub = upperAscii(b);
        return ua != ub ? ua < ub : a < b;
    });
    auto* search = new SearchState;
    for (const std::string& name : names) {
        const std::string& shortName = shortNames[name];
        if (!matchesWildcard(namePattern, name) && !matchesWildcard(namePattern, shortName))
            continue;
        WIN32_FIND_DATAA found;
        if (fillFindData(dir, name, shortName, found))
            search->results.push_back(found);
    }
    if (search->results.empty()) {
        delete search;
        return INVALID_HANDLE_VALUE;
    }
    *data = search->results[0];
    search->next = 1;
    std::lock_guard<std::mutex> guard(searchLock);
    liveSearches.insert(search);
    return search;
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data)
{
    std::lock_guard<std::mutex> guard(searchLock);
    auto* search = static_cast<SearchState*>(handle);
    if (!data || !liveSearches.count(search) || search->next >= search->results.size())
        return FALSE;
    *data = search->results[search->next++];
    return TRUE;
}

BOOL FindClose(HANDLE handle)
{
    std::lock_guard<std::mutex> guard(searchLock);
    auto* search = static_cast<SearchState*>(handle);
    if (!liveSearches.erase(search))
        return FALSE;
    delete search;
    return TRUE;
}
