// The MCI string channel: the alias table of open devices, the device types of system.ini's [mci]
// section, the built-in system devices and driver files loaded from the system directory.
#include "platform/mci.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <strings.h>
#include <sys/stat.h>
#include <vector>

#include "driver/movie_device.h"
#include "platform/dos_path.h"
#include "platform/mci_host.h"
#include "platform/mci_parser.h"
#include "platform/profile.h"
#include "platform/win32_window.h"
#include "platform/window_internal.h"

namespace {

// Takes MCI command strings to the devices that carry them out. mciSendStringA parses a string,
// handles sysinfo, open and close itself, and hands other verbs to the driver of the device whose
// alias is named. Opening looks the type up in system.ini, obtains a driver entry and, once the
// driver has produced an instance, adds an OpenDevice to the table. That table, the id counter and
// the driver cache are shared without a lock, so calls must stay on one thread. Immediate
// successes are notified from here; for a pending command the driver does it.
struct OpenDevice {
    MCIDEVICEID id = 0;
    std::string alias;
    std::string type;
    const TvDriverEntry* entry = nullptr;
    TvInstance* instance = nullptr;
    TvHost host {};
    MciHostContext context;
};

// The devices are held by pointer so that their addresses stay put when the vector grows or
// shrinks: drivers receive the address of a device's host at open.
std::vector<std::unique_ptr<OpenDevice>>& openDevices()
{
    static std::vector<std::unique_ptr<OpenDevice>> devices;
    return devices;
}
// Counts up and is not wound back, even when an open fails, so an id kept from a closed device
// does not match a newer one. Zero is left for notifications that concern no single device.
MCIDEVICEID nextDeviceId = 1;

// Driver files loaded so far, by Linux path; they stay loaded for the run.
std::map<std::string, const TvDriverEntry*>& loadedDrivers()
{
    static std::map<std::string, const TvDriverEntry*> drivers;
    return drivers;
}

// Aliases match without regard to case. The pointer stays valid only until that device is closed.
OpenDevice* findDevice(const std::string& name)
{
    for (auto& device : openDevices())
        if (strcasecmp(device->alias.c_str(), name.c_str()) == 0)
            return device.get();
    return nullptr;
}

MCIERROR writeReply(LPSTR reply, UINT length, const std::string& text)
{
    // A caller that passes no buffer does not want the text, which counts as success.
    if (!reply || length == 0)
        return 0;
    // The reply is written whole or not at all: "1234" needs 5 bytes, so a length of 4 gives an
    // empty reply and the overflow error.
    if (text.size() + 1 > length) {
        reply[0] = 0;
        return MCIERR_PARAM_OVERFLOW;
    }
    memcpy(reply, text.c_str(), text.size() + 1);
    return 0;
}

// The device types of [mci], in file order.
std::vector<std::string> mciDeviceTypes()
{
    std::vector<char> buffer(16384);
    // With a null key name the call returns the names of all keys in the section, each ended by a
    // zero, with one more zero after the last.
    DWORD n = GetPrivateProfileStringA(
        "mci", nullptr, "", buffer.data(), DWORD(buffer.size()), "system.ini");
    std::vector<std::string> names;
    // For "cdaudio" and "waveaudio" i goes from 0 to 8 to 18, where the closing zero ends the
    // loop.
    for (size_t i = 0; i < n && buffer[i];) {
        std::string name(buffer.data() + i);
        i += name.size() + 1;
        names.push_back(name);
    }
    return names;
}

// The system's own devices are built in; their [mci] values name the usual driver files.
const TvDriverEntry* builtInDriver(const std::string& file)
{
    static const std::pair<const char*, DeviceKind> table[] = {
        { "mciqtz.drv", DeviceKind::mpegVideo },
        { "mciqtz32.dll", DeviceKind::mpegVideo },
        { "mciavi.drv", DeviceKind::aviVideo },
        { "mciavi32.dll", DeviceKind::aviVideo },
        { "mciqtw.drv", DeviceKind::quickTimeVideo },
        { "mcianim.drv", DeviceKind::animation },
        { "mcicda.drv", DeviceKind::cdAudio },
        { "mcicda.dll", DeviceKind::cdAudio },
        { "mciwave.drv", DeviceKind::waveAudio },
        { "mciwave.dll", DeviceKind::waveAudio },
        { "mciseq.drv", DeviceKind::sequencer },
        { "mciseq.dll", DeviceKind::sequencer },
    };
    // The whole value has to match, ignoring case; a value with a path or extra parameters is not
    // taken as built in.
    for (const auto& [name, kind] : table)
        if (strcasecmp(name, file.c_str()) == 0)
            return movieDriverEntry(kind);
    return nullptr;
}

// The driver of a device type: built in, or a shared object in the system directory.
MCIERROR loadDriver(const std::string& type, const TvDriverEntry*& entry)
{
    char file[260] = "";
    GetPrivateProfileStringA("mci", type.c_str(), "", file, sizeof file, "system.ini");
    if (!file[0])
        return MCIERR_INVALID_DEVICE_NAME;
    // Built-in names are tried before the disk, so a file of the same name in the system directory
    // is not loaded.
    if ((entry = builtInDriver(file)))
        return 0;
    if (strpbrk(file, "/\\:") || strstr(file, ".."))
        return MCIERR_CANNOT_LOAD_DRIVER; // a driver is a file of the system directory
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    std::string linuxPath;
    struct stat st { };
    if (!resolveDosPath((std::string(system) + "\\" + file).c_str(), linuxPath)
        || stat(linuxPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return MCIERR_CANNOT_LOAD_DRIVER;
    // The key is the resolved path, so two device types that name the same file share one entry
    // and the library is opened once.
    auto cached = loadedDrivers().find(linuxPath);
    if (cached != loadedDrivers().end()) {
        entry = cached->second;
        return 0;
    }
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later command;
    // RTLD_LOCAL keeps one driver's symbols from satisfying those of another.
    void* library = dlopen(linuxPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return MCIERR_CANNOT_LOAD_DRIVER;
    auto function = reinterpret_cast<TvDriverEntryFunction>(dlsym(library, TV_DRIVER_ENTRY_SYMBOL));
    entry = function ? function() : nullptr;
    // The version is compared before the function pointers are read, because the layout of the
    // structure is only known for the matching version.
    if (!entry || entry->version != TV_DRIVER_VERSION || !entry->open || !entry->command
        || !entry->close || !entry->drain) {
        dlclose(library);
        // The entry came from the library just unloaded, so the caller must not be left with it.
        entry = nullptr;
        return MCIERR_CANNOT_LOAD_DRIVER;
    }
    loadedDrivers()[linuxPath] = entry;
    return 0;
}

// Opens in a fixed order: settle the names, reject a taken alias, find the type, load its driver,
// then let the driver create the instance. For "open C:\A.MPG type TeskVideo alias xyzmpeg" the
// type is TeskVideo, the element C:\A.MPG and the alias xyzmpeg.
MCIERROR openCommand(const MciCommandLine& line, const char* text, MCIDEVICEID& id)
{
    std::string type = line.type, element;
    if (type.empty()) {
        // "open TeskVideo alias x": a device without element.
        type = line.device;
    } else {
        element = line.device;
    }
    // Without an alias the device goes by its element, or by its type if it has no element, and
    // later commands must use that name.
    std::string alias = line.alias.empty() ? (element.empty() ? type : element) : line.alias;
    // "all" is reserved, since close and sysinfo read it as every device.
    if (strcasecmp(alias.c_str(), "all") == 0)
        return MCIERR_CANNOT_USE_ALL;
    if (findDevice(alias))
        return MCIERR_DEVICE_OPEN;
    // The [mci] key as the file spells it.
    std::string typeName;
    for (const std::string& name : mciDeviceTypes())
        if (strcasecmp(name.c_str(), type.c_str()) == 0)
            typeName = name;
    if (typeName.empty())
        return element.empty() ? MCIERR_INVALID_DEVICE_NAME : MCIERR_INVALID_DEVICE_NAME;
    const TvDriverEntry* entry = nullptr;
    if (MCIERROR error = loadDriver(typeName, entry))
        return error;

    // Allocated before the driver is called, so the host and context addresses passed to it are
    // already the final ones.
    auto device = std::make_unique<OpenDevice>();
    device->id = nextDeviceId++;
    device->alias = alias;
    device->type = typeName;
    device->entry = entry;
    device->context.deviceId = device->id;
    initialiseMciHost(device->host, &device->context);
    std::string elementPath;
    bool resolved = false;
    if (!element.empty()) {
        struct stat st { };
        resolved = resolveDosPath(element.c_str(), elementPath)
            && stat(elementPath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
    TvOpenParams params {};
    params.deviceType = typeName.c_str();
    params.element = element.c_str();
    // A null path tells the driver that the element is not an existing regular file. The open
    // still goes ahead with the element's text, and the driver decides what to make of it.
    params.elementPath = resolved ? elementPath.c_str() : nullptr;
    params.parentWindow = line.hasParent ? line.parent : 0;
    params.styleChild = line.styleChild ? 1 : 0;
    params.commandText = text;
    int result = entry->open(&device->host, &params, &device->instance);
    // A positive result is passed on as the MCI error code; a negative one, or success without an
    // instance, becomes MCIERR_DRIVER. The device is then dropped without a call to the driver's
    // close.
    if (result != 0 || !device->instance)
        return result > 0 ? MCIERROR(result) : MCIERR_DRIVER;
    id = device->id;
    // The device is listed only now, so until open has returned neither an alias lookup nor
    // mciRunDrain can find it.
    openDevices().push_back(std::move(device));
    return 0;
}

void closeDevice(OpenDevice* device)
{
    auto& devices = openDevices();
    auto it = std::find_if(devices.begin(), devices.end(),
        [&](const std::unique_ptr<OpenDevice>& d) { return d.get() == device; });
    if (it == devices.end())
        return;
    // Taken out of the table before the driver's close runs, so calls made during the close no
    // longer find the device. Ownership stays in this variable, which keeps the host and context
    // alive until close has returned.
    std::unique_ptr<OpenDevice> owned = std::move(*it);
    devices.erase(it);
    owned->entry->close(owned->instance);
}

MCIERROR sysinfoCommand(const MciCommandLine& line, LPSTR reply, UINT length)
{
    if (strcasecmp(line.device.c_str(), "all") != 0)
        return MCIERR_UNSUPPORTED_FUNCTION;
    const auto& a = line.arguments;
    // A final "open" switches from the configured device types to the aliases in use and is not
    // counted as a word: "name 2 open" leaves two words and gives the second open alias.
    bool onlyOpen = !a.empty() && strcasecmp(a.back().c_str(), "open") == 0;
    size_t words = a.size() - (onlyOpen ? 1 : 0);
    std::vector<std::string> names;
    if (onlyOpen) {
        for (auto& device : openDevices())
            names.push_back(device->alias);
    } else {
        names = mciDeviceTypes();
    }
    if (words == 1 && strcasecmp(a[0].c_str(), "quantity") == 0)
        return writeReply(reply, length, std::to_string(names.size()));
    if (words == 2 && strcasecmp(a[0].c_str(), "name") == 0) {
        char* end = nullptr;
        long n = strtol(a[1].c_str(), &end, 10);
        // Trailing characters are refused, so "2x" is a bad integer, not 2.
        if (a[1].empty() || *end)
            return MCIERR_BAD_INTEGER;
        // Positions start at 1. Values below 1 are rejected before the cast, which would turn a
        // negative number into a huge one.
        if (n < 1 || size_t(n) > names.size())
            return MCIERR_OUTOFRANGE;
        return writeReply(reply, length, names[size_t(n) - 1]);
    }
    return MCIERR_MISSING_PARAMETER;
}

void postNotify(HWND callback, WPARAM code, MCIDEVICEID id)
{
    if (callback)
        PostMessageA(callback, MM_MCINOTIFY, code, LPARAM(id));
}

} // namespace

// Addressed by id, not by pointer, so a drain that arrives after its device was closed finds
// nothing and does no harm.
void mciRunDrain(MCIDEVICEID deviceId)
{
    for (auto& device : openDevices()) {
        if (device->id == deviceId) {
            // Cleared before the driver runs, so that a request made during the drain is not wiped
            // out afterwards.
            device->context.drainQueued = false;
            device->entry->drain(device->instance);
            // The loop must end here: the driver call may have changed the table that is being
            // walked.
            return;
        }
    }
}

MCIERROR mciSendStringA(LPCSTR command, LPSTR reply, UINT replyLength, HWND callback)
{
    // Emptied first, so that a command which fails early does not leave old text in the caller's
    // buffer.
    if (reply && replyLength)
        reply[0] = 0;
    MciCommandLine line;
    if (MCIERROR error = parseMciCommand(command, line))
        return error;
    if (line.verb == "sysinfo") {
        MCIERROR error = sysinfoCommand(line, reply, replyLength);
        if (!error && line.notify)
            postNotify(callback, MCI_NOTIFY_SUCCESSFUL, 0);
        return error;
    }
    if (line.verb == "open") {
        MCIDEVICEID id = 0;
        MCIERROR error = openCommand(line, command, id);
        if (!error && line.notify)
            postNotify(callback, MCI_NOTIFY_SUCCESSFUL, id);
        return error;
    }
    if (line.verb == "close") {
        if (strcasecmp(line.device.c_str(), "all") == 0) {
            // Succeeds with no device open too; the notification carries id 0 because no single
            // device is meant.
            mciCloseAllDevices();
            if (line.notify)
                postNotify(callback, MCI_NOTIFY_SUCCESSFUL, 0);
            return 0;
        }
        OpenDevice* device = findDevice(line.device);
        if (!device)
            return MCIERR_INVALID_DEVICE_NAME;
        // Read before closeDevice, which destroys the device, as the notification still needs it.
        MCIDEVICEID id = device->id;
        closeDevice(device);
        if (line.notify)
            postNotify(callback, MCI_NOTIFY_SUCCESSFUL, id);
        return 0;
    }
    OpenDevice* device = findDevice(line.device);
    if (!device)
        return MCIERR_INVALID_DEVICE_NAME;
    // These pointers refer to strings inside line and are valid only during the command call; a
    // driver that goes on working after it has to copy what it needs.
    std::vector<const char*> arguments;
    for (const std::string& word : line.arguments)
        arguments.push_back(word.c_str());
    TvCommand c {};
    c.verb = line.verb.c_str();
    c.argumentCount = int(arguments.size());
    c.arguments = arguments.data();
    c.flags = (line.wait ? TV_COMMAND_WAIT : 0) | (line.notify ? TV_COMMAND_NOTIFY : 0);
    // The callback window travels as a plain number, so the driver can name it when it reports a
    // pending command finished.
    c.notifyToken = line.notify ? valueOfHwnd(callback) : 0;
    c.commandText = command;
    // Saved ahead of the call so that the notification below does not depend on the device still
    // existing.
    MCIDEVICEID id = device->id;
    int result = device->entry->command(device->instance, &c, reply, replyLength);
    if (result == TV_RESULT_PENDING)
        return 0; // the driver posts the notification when the command finishes
    // A failed command returns its code and posts no notification, even if "notify" was given.
    if (result != 0)
        return MCIERROR(result);
    if (line.notify)
        postNotify(callback, MCI_NOTIFY_SUCCESSFUL, id);
    return 0;
}

BOOL mciGetErrorStringA(MCIERROR error, LPSTR buffer, UINT length)
{
    static const std::pair<MCIERROR, const char*> texts[] = {
        { 0, "The specified command was carried out." },
        { MCIERR_INVALID_DEVICE_NAME,
            "The specified device is not open or is not recognized by MCI." },
        { MCIERR_UNRECOGNIZED_KEYWORD,
            "The driver cannot recognize the specified command parameter." },
        { MCIERR_UNRECOGNIZED_COMMAND, "The driver cannot recognize the specified command." },
        { MCIERR_DEVICE_OPEN,
            "The device name is already being used as an alias by this application." },
        { MCIERR_CANNOT_LOAD_DRIVER, "The specified device driver cannot be loaded." },
        { MCIERR_FILE_NOT_FOUND, "Cannot find the specified file." },
        { MCIERR_OUTOFRANGE, "The specified parameter is out of range for the specified command." },
        { MCIERR_BAD_TIME_FORMAT, "The specified value for the time format is invalid." },
        { MCIERR_NO_CLOSING_QUOTE, "A closing quotation mark is missing." },
        { MCIERR_PARAM_OVERFLOW, "The output string was too large to fit in the return buffer." },
    };
    for (const auto& [code, text] : texts) {
        if (code == error) {
            // Long texts are cut to fit and still count as found: a length of 5 leaves "The " and
            // the terminating zero.
            if (buffer && length)
                snprintf(buffer, length, "%s", text);
            return TRUE;
        }
    }
    if (buffer && length)
        buffer[0] = 0;
    return FALSE;
}

void mciCloseAllDevices()
{
    // Looks at the table afresh on each pass, since closeDevice erases from it. The newest device
    // goes first, and one opened during a close is closed as well.
    while (!openDevices().empty())
        closeDevice(openDevices().back().get());
}
