// The installer on a real temporary prefix: the builder's output, extraction of missing driver
// files with their DCI markers, the [mci] registration, removal at exit, the key setting, damaged
// packages and short writes.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>
#include <zlib.h>

#include "app/player_state.h"
#include "installer/installer.h"
#include "installer/package_builder.h"
#include "installer/package_format.h"
#include "installer/package_install.h"
#include "installer/package_key.h"
#include "platform/dos_path.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/testing.h"
#include "tests/test_directory.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

struct Box {
    std::string text, caption;
    UINT type;
};

Bytes readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Bytes of a given size in a pattern that differs per file, so that mixed-up entries show.
Bytes patternBytes(size_t size, uint8_t seed)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(seed + i * 7 + (i >> 8));
    return bytes;
}

void putMarker(Bytes& bytes, size_t at)
{
    std::memcpy(bytes.data() + at, dciMarker, dciMarkerSize);
}

class Installer : public ::testing::Test {
public:
    void SetUp() override
    {
        root = makeTestDirectory("installer");
        setenv("TOVALINDER_PREFIX", (root / "prefix").c_str(), 1);
        resetPrefixForTesting();
        prefix = prefixDirectory();
        systemDir = fs::path(prefix) / "drive_c/windows/system";
        loose = root / "bin";
        fs::create_directories(loose);
        looseDos = dosPathFromLinux(loose.string()) + "\\";
        initPlayerState(player);
        std::memset(packageTrailer, 0, sizeof packageTrailer);
        setMessageBoxHook([this](HWND, const char* text, const char* caption, UINT type) {
            boxes.push_back({ text, caption, type });
            return IDOK;
        });
        // Sizes: more than one block with a partial one, exactly one block, empty, short, long.
        files["qxmov32.exe"] = patternBytes(5000, 1);
        files["qxall.dll"] = patternBytes(2 * packageBlockSize + 100, 2);
        files["qxtesk.dll"] = patternBytes(packageBlockSize, 3);
        files["qxvideo.dll"] = {};
        files["qxdriver.dll"] = patternBytes(17, 5);
        files["qxsound.dll"] = patternBytes(7000, 6);
    }
    void TearDown() override
    {
        setMessageBoxHook(nullptr);
        resetPrefixForTesting();
        fs::remove_all(root);
    }

    void writeLooseFiles()
    {
        for (const auto& [name, bytes] : files)
            writeAll(loose / name, bytes);
        fs::permissions(loose / "qxmov32.exe", fs::perms::owner_exec, fs::perm_options::add);
    }
    // Builds toval32.exe from the loose files, as the unpackaged program's first start does, but
    // without its installation; the system directory is left as it was.
    fs::path buildLoosePackage()
    {
        writeLooseFiles();
        makeTemplateTrailer(packageTrailer, builtInPackageKeyText);
        EXPECT_EQ(buildPackageIn(looseDos), PackageBuild::built);
        return loose / packagedProgramName;
    }
    void startAs(const char* programName)
    {
        std::snprintf(
            player.programPath, sizeof player.programPath, "%s%s", looseDos.c_str(), programName);
        installDecoderDriver();
    }
    std::set<std::string> systemFiles() const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(systemDir))
            names.insert(entry.path().filename().string());
        return names;
    }
    // Every file under the test's root but the registry database, for checks that nothing stray
    // was written.
    std::set<std::string> allFiles() const
    {
        std::set<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            std::string path = fs::relative(entry.path(), root).string();
            if (!entry.is_directory() && path.find("registry.") == std::string::npos)
                paths.insert(path);
        }
        return paths;
    }
    static std::set<std::string> driverNames()
    {
        return { "qxall.dll", "qxtesk.dll", "qxvideo.dll", "qxdriver.dll", "qxsound.dll" };
    }
    // Rewrites the package's trailer: deciphers it, lets edit change it, enciphers it with key.
    template <typename Edit>
    void editTrailer(const fs::path& package, Edit edit, const char* key = builtInPackageKeyText)
    {
        Bytes bytes = readAll(package);
        uint8_t* trailer = bytes.data() + bytes.size() - packageTrailerSize;
        decipherTrailer(trailer, builtInPackageKeyText);
        edit(trailer);
        encipherTrailer(trailer, key);
        writeAll(package, bytes);
    }
    void setSystemIni(const char* section, const char* key, const char* value)
    {
        WritePrivateProfileStringA(section, key, value, systemIniPath().c_str());
    }

    fs::path root, systemDir, loose;
    std::string prefix, looseDos;
    std::map<std::string, Bytes> files;
    std::vector<Box> boxes;
};

TEST_F(Installer, BuilderWritesEntriesBackToBackAndTheEncipheredTrailer)
{
    fs::path package = buildLoosePackage();
    Bytes bytes = readAll(package);
    size_t total = packageTrailerSize;
    for (const auto& [name, content] : files)
        total += content.size();
    ASSERT_EQ(bytes.size(), total);
    EXPECT_NE(fs::status(package).permissions() & fs::perms::owner_exec, fs::perms::none);

    uint8_t trailer[packageTrailerSize];
    std::memcpy(trailer, bytes.data() + bytes.size() - packageTrailerSize, sizeof trailer);
    decipherTrailer(trailer, builtInPackageKeyText);
    ASSERT_TRUE(trailerHoldsPackage(trailer, builtInPackageKeyText));
    EXPECT_EQ(trailer[trailerEntryCountOffset], packageEntryCount);
    // The trailer in memory stays deciphered.
    EXPECT_EQ(std::memcmp(trailer, packageTrailer, sizeof trailer), 0);

    uint32_t offset = 0;
    for (int i = 0; i < packageEntryCount; ++i) {
        SCOPED_TRACE(packageEntryNames[i]);
        PackageEntry entry;
        ASSERT_TRUE(readPackageEntry(trailer, i, bytes.size(), entry));
        const Bytes& given = files[packageEntryNames[i]];
        EXPECT_STREQ(entry.name, packageEntryNames[i]);
        EXPECT_EQ(entry.offsetBytes, offset);
        ASSERT_EQ(entry.sizeBytes, given.size());
        Bytes stored(bytes.begin() + offset, bytes.begin() + offset + entry.sizeBytes);
        EXPECT_EQ(entry.crc, uint32_t(crc32(0, stored.data(), uInt(stored.size()))));
        if (i >= firstDriverEntry)
            invertBytes(stored.data(), stored.size());
        EXPECT_EQ(stored, given); // entry 0 plain, the driver files complemented
        offset += entry.sizeBytes;
    }
}

TEST_F(Installer, PackagedProgramInstallsMissingFilesAndRemovesThemAtExit)
{
    buildLoosePackage();
    writeAll(systemDir / "qxtesk.dll", { 'o', 'l', 'd' }); // left by a run that did not end
    writeAll(systemDir / "other.drv", { 'x' });
    startAs(packagedProgramName);
    EXPECT_EQ(player.packageMissing, 0);
    std::set<std::string> expected = driverNames();
    expected.insert("other.drv");
    EXPECT_EQ(systemFiles(), expected);
    for (const std::string& name : driverNames()) {
        Bytes want = name == "qxtesk.dll" ? Bytes { 'o', 'l', 'd' } : files[name];
        EXPECT_EQ(readAll(systemDir / name), want) << name; // an existing file is never rewritten
    }
    EXPECT_TRUE(boxes.empty());

    removeDriverFiles(); // the old file is not what this package installs: it stays
    EXPECT_EQ(systemFiles(), (std::set<std::string> { "other.drv", "qxtesk.dll" }));
}

// Removal at exit deletes a file only when it holds what the package's entry gives: not a user's
// file that an entry's name happens to match, not a file changed during the run; a copy from an
// earlier run that matches goes as well.
TEST_F(Installer, RemovalDeletesOnlyFilesThatMatchTheirEntry)
{
    fs::path package = buildLoosePackage();
    editTrailer(package, [](uint8_t* trailer) {
        char* field
            = reinterpret_cast<char*>(trailer + trailerNamesOffset + 5 * packageNameFieldSize);
        std::memset(field, 0, packageNameFieldSize);
        std::strcpy(field, "qxvideo.ini");
    });
    const Bytes userIni = { '[', 'T', 'e', 's', 'k', 'M', 'p', 'e', 'g', ']' };
    writeAll(systemDir / "qxvideo.ini", userIni);
    writeAll(systemDir / "qxall.dll", files["qxall.dll"]); // an earlier run's copy
    startAs(packagedProgramName);
    EXPECT_EQ(readAll(systemDir / "qxvideo.ini"), userIni);
    Bytes changed = files["qxtesk.dll"];
    changed[100] ^= 1; // same size, other bytes
    writeAll(systemDir / "qxtesk.dll", changed);
    writeAll(systemDir / "qxdriver.dll", Bytes(files["qxdriver.dll"].size() + 1, 0)); // other size
    removeDriverFiles();
    EXPECT_EQ(
        systemFiles(), (std::set<std::string> { "qxvideo.ini", "qxtesk.dll", "qxdriver.dll" }));
    EXPECT_EQ(readAll(systemDir / "qxvideo.ini"), userIni);
}

TEST_F(Installer, UnpackagedProgramBuildsThePackageAndInstallsFromIt)
{
    writeLooseFiles();
    startAs("qxmov32.exe");
    EXPECT_EQ(player.packageMissing, 1);
    EXPECT_TRUE(systemFiles().empty()); // nothing comes from a program file without a package
    // The template names the six files.
    for (int i = 0; i < packageEntryCount; ++i) {
        PackageEntry entry;
        ASSERT_TRUE(readPackageEntry(packageTrailer, i, 0, entry));
        EXPECT_STREQ(entry.name, packageEntryNames[i]);
    }

    buildPackage();
    EXPECT_TRUE(fs::exists(loose / packagedProgramName));
    EXPECT_EQ(systemFiles(), driverNames());
    for (const std::string& name : driverNames())
        EXPECT_EQ(readAll(systemDir / name), files[name]) << name;
    removeDriverFiles();
    EXPECT_TRUE(systemFiles().empty());
}

TEST_F(Installer, UnpackagedProgramWithoutItsLooseFilesBuildsNothing)
{
    writeLooseFiles();
    fs::remove(loose / "qxsound.dll");
    writeAll(systemDir / "qxall.dll", { 1 }); // from an earlier run
    std::set<std::string> before = allFiles();
    startAs("qxmov32.exe");
    ASSERT_EQ(player.packageMissing, 1);
    buildPackage();
    EXPECT_EQ(allFiles(), before);
    removeDriverFiles(); // no package was read: nothing is known to be ours
    EXPECT_EQ(systemFiles(), std::set<std::string> { "qxall.dll" });
}

TEST_F(Installer, DciMarkersOfTheFilesExtractedInThisRun)
{
    // In entry order: qxall.dll (extracted), qxtesk.dll (present: not counted), qxvideo.dll.
    putMarker(files["qxall.dll"], 5); // k = 0: the name
    putMarker(files["qxall.dll"], packageBlockSize + 2344); // not tested at 2344
    putMarker(files["qxall.dll"], 2 * packageBlockSize + 10); // final partial block: stays
    putMarker(files["qxtesk.dll"], 0);
    files["qxvideo.dll"] = patternBytes(packageBlockSize + 10, 4);
    putMarker(files["qxvideo.dll"], 0); // k = 1: the value
    putMarker(files["qxvideo.dll"], 100); // k = 2: the name
    putMarker(files["qxvideo.dll"], 200); // k = 3: stays
    buildLoosePackage();
    writeAll(systemDir / "qxtesk.dll", files["qxtesk.dll"]);
    setSystemIni("drivers", "DCI", "vga.drv");
    startAs(packagedProgramName);

    auto expectAt = [this](const char* name, size_t at, const std::string& text) {
        Bytes got = readAll(systemDir / name);
        ASSERT_GE(got.size(), at + text.size());
        EXPECT_EQ(std::string(got.begin() + at, got.begin() + at + text.size()), text)
            << name << " @" << at;
    };
    const std::string name("vga\0"
                           "9680",
        8),
        value("vga.drv\0", 8), marker(dciMarker);
    expectAt("qxall.dll", 5, name);
    expectAt("qxall.dll", packageBlockSize + 2344, marker);
    expectAt("qxall.dll", 2 * packageBlockSize + 10, marker);
    expectAt("qxtesk.dll", 0, marker);
    expectAt("qxvideo.dll", 0, value);
    expectAt("qxvideo.dll", 100, name);
    expectAt("qxvideo.dll", 200, marker);
    // Apart from the markers the bytes are the given ones.
    Bytes video = readAll(systemDir / "qxvideo.dll");
    std::memcpy(video.data(), dciMarker, dciMarkerSize);
    std::memcpy(video.data() + 100, dciMarker, dciMarkerSize);
    EXPECT_EQ(video, files["qxvideo.dll"]);
}

TEST_F(Installer, WithoutADciEntryEveryMarkerStays)
{
    putMarker(files["qxall.dll"], 0);
    buildLoosePackage();
    startAs(packagedProgramName);
    EXPECT_EQ(readAll(systemDir / "qxall.dll"), files["qxall.dll"]);
}

TEST_F(Installer, TeskVideoIsRegisteredOnceWithTheRestartNotice)
{
    struct Case {
        const char* before; // nullptr: no entry
        const char* after;
        bool notice;
    } cases[] = {
        { nullptr, "QXTESK.DLL", true },
        { "", "QXTESK.DLL", true },
        { "mydriver.dll", "mydriver.dll", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "(none)");
        boxes.clear();
        setSystemIni("mci", "TeskVideo", c.before);
        registerMciDevice();
        registerMciDevice(); // the second start finds the entry
        char value[128] = "";
        GetPrivateProfileStringA(
            "mci", "TeskVideo", "?", value, sizeof value, systemIniPath().c_str());
        EXPECT_STREQ(value, c.after);
        ASSERT_EQ(boxes.size(), c.notice ? 1u : 0u);
        if (c.notice) {
            EXPECT_EQ(boxes[0].text, "Tovalinder Need to Restart Windows");
            EXPECT_EQ(boxes[0].caption, "Wraning");
            EXPECT_EQ(boxes[0].type, UINT(MB_OK | MB_ICONQUESTION));
        }
    }
    // The system devices stay listed.
    char value[128] = "";
    GetPrivateProfileStringA("mci", "MpegVideo", "", value, sizeof value, systemIniPath().c_str());
    EXPECT_STREQ(value, "mciqtz.drv");
}

// A system.ini larger than 4 MiB is registered in like any other, its other lines kept; one that
// cannot be written (a directory of that name) gets no restart notice.
TEST_F(Installer, LargeSystemIniIsRegisteredAndAFailedWriteShowsNoNotice)
{
    const fs::path ini = fs::path(prefix) / "drive_c/windows/system.ini";
    std::string text;
    {
        std::ifstream in(ini, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string filler = "; " + std::string((size_t(9) << 19), 'x') + "\r\n";
    {
        std::ofstream out(ini, std::ios::binary | std::ios::trunc);
        out << filler << text;
    }
    registerMciDevice();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Tovalinder Need to Restart Windows");
    {
        std::ifstream in(ini, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            filler + text + "TeskVideo=QXTESK.DLL\r\n");
    }
    registerMciDevice(); // found on the next start
    EXPECT_EQ(boxes.size(), 1u);

    boxes.clear();
    fs::remove(ini);
    fs::create_directory(ini);
    registerMciDevice();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Installer, PackageKeyComesFromItsSetting)
{
    auto setKey = [](const char* text) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, packageKeyRegistryPath, &key), ERROR_SUCCESS);
        RegSetValueExA(key, packageKeyValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
            DWORD(std::strlen(text) + 1));
        RegCloseKey(key);
    };
    char keyText[packageKeyTextSize + 1];
    loadPackageKeyText(keyText);
    EXPECT_STREQ(keyText, builtInPackageKeyText);
    for (const char* refused : { "short", "far too long", "" }) {
        setKey(refused);
        loadPackageKeyText(keyText);
        EXPECT_STREQ(keyText, builtInPackageKeyText) << refused;
    }

    setKey("Other123");
    fs::path package = buildLoosePackage();
    Bytes bytes = readAll(package);
    uint8_t* trailer = bytes.data() + bytes.size() - packageTrailerSize;
    decipherTrailer(trailer, "Other123");
    EXPECT_TRUE(trailerHoldsPackage(trailer, "Other123"));
    startAs(packagedProgramName);
    EXPECT_EQ(systemFiles(), driverNames());
}

TEST_F(Installer, DamagedPackagesInstallNothingAmiss)
{
    using Damage = std::function<void(Installer&, const fs::path&)>;
    struct Case {
        const char* what;
        Damage damage;
        std::set<std::string> installed;
        int packageMissing;
    } cases[] = {
        { "shorter than a trailer",
            [](Installer&, const fs::path& p) { fs::resize_file(p, packageTrailerSize - 1); }, {},
            0 },
        { "enciphered with another key",
            [](Installer& t, const fs::path& p) {
                t.editTrailer(
                    p, [](uint8_t*) {}, "Otherkey");
            },
            {}, 1 },
        { "a stored byte changed",
            [](Installer& t, const fs::path& p) {
                Bytes bytes = readAll(p);
                bytes[t.files["qxmov32.exe"].size() + 3000] ^= 0x10; // inside qxall.dll
                writeAll(p, bytes);
            },
            { "qxtesk.dll", "qxvideo.dll", "qxdriver.dll", "qxsound.dll" }, 0 },
        { "a CRC field changed",
            [](Installer& t, const fs::path& p) {
                t.editTrailer(p, [](uint8_t* trailer) { trailer[trailerCrcsOffset + 4 * 5] ^= 1; });
            },
            { "qxall.dll", "qxtesk.dll", "qxvideo.dll", "qxdriver.dll" }, 0 },
        { "a size beyond the file",
            [](Installer& t, const fs::path& p) {
                t.editTrailer(
                    p, [](uint8_t* trailer) { writePackageEntry(trailer, 4, 0, 0xFFFFFFF0, 0); });
            },
            {}, 0 },
        { "an offset beyond the file",
            [](Installer& t, const fs::path& p) {
                t.editTrailer(
                    p, [](uint8_t* trailer) { writePackageEntry(trailer, 2, 0, 1, 0x7FFFFFFF); });
            },
            {}, 0 },
        { "the file cut short",
            [](Installer&, const fs::path& p) {
                Bytes bytes = readAll(p);
                bytes.erase(bytes.begin() + 6000, bytes.end() - packageTrailerSize);
                writeAll(p, bytes);
            },
            {}, 0 },
        { "a name leaving the system directory",
            [](Installer& t, const fs::path& p) {
                t.editTrailer(p, [](uint8_t* trailer) {
                    char* field = reinterpret_cast<char*>(
                        trailer + trailerNamesOffset + packageNameFieldSize);
                    std::memset(field, 0, packageNameFieldSize);
                    std::strcpy(field, "..\\..\\evil.dll");
                });
            },
            {}, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path package = buildLoosePackage();
        c.damage(*this, package);
        writeAll(fs::path(prefix) / "drive_c/evil.dll", { 'k', 'e', 'e', 'p' });
        std::set<std::string> before = allFiles();
        player.packageMissing = 0;
        startAs(packagedProgramName);
        EXPECT_EQ(player.packageMissing, c.packageMissing);
        EXPECT_EQ(systemFiles(), c.installed);
        for (const std::string& name : c.installed)
            EXPECT_EQ(readAll(systemDir / name), files[name]) << name;
        std::set<std::string> after = allFiles();
        for (const std::string& name : c.installed)
            after.erase("prefix/drive_c/windows/system/" + name);
        EXPECT_EQ(after, before); // nothing else was written
        removeDriverFiles();
        EXPECT_TRUE(systemFiles().empty());
        EXPECT_TRUE(fs::exists(fs::path(prefix) / "drive_c/evil.dll"));
        EXPECT_TRUE(boxes.empty());
    }
}

// A short write ends the program with the disk-full box; no partial file stays.
TEST_F(Installer, ShortWritesEndTheProgramWithoutPartialFiles)
{
    auto expectDiskFull = [this] {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Disk FUll ???, I will exit !!!");
        EXPECT_EQ(boxes[0].caption, "ERROR");
        EXPECT_EQ(boxes[0].type, UINT(MB_OK));
        EXPECT_EQ(player.exitRequested, 1);
        boxes.clear();
        player.exitRequested = 0;
    };

    // The builder, writing to a full device, in the order of the first start: after the box,
    // nothing more is shown (no restart notice) and nothing is registered.
    writeLooseFiles();
    fs::create_symlink("/dev/full", loose / packagedProgramName);
    startAs("qxmov32.exe");
    buildPackage();
    registerMciDevice();
    char value[128] = "";
    GetPrivateProfileStringA("mci", "TeskVideo", "", value, sizeof value, systemIniPath().c_str());
    EXPECT_STREQ(value, "");
    expectDiskFull();
    EXPECT_FALSE(fs::exists(fs::symlink_status(loose / packagedProgramName)));
    EXPECT_TRUE(systemFiles().empty());

    // The installer, with files limited to fewer bytes than qxall.dll holds: it is deleted and the
    // files after it are not extracted.
    buildLoosePackage();
    std::snprintf(player.programPath, sizeof player.programPath, "%s%s", looseDos.c_str(),
        packagedProgramName);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limit = saved;
    limit.rlim_cur = 3000;
    setrlimit(RLIMIT_FSIZE, &limit);
    installDecoderDriver();
    setrlimit(RLIMIT_FSIZE, &saved);
    expectDiskFull();
    EXPECT_TRUE(systemFiles().empty());
}

} // namespace
