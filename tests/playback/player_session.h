// A player started in-process on the real platform (offscreen, 640 x 480, a fresh prefix), with
// the scripted test driver installed under chosen device types: commands to the device are logged
// and answered from a script, so the program's MCI traffic can be checked command by command.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/player_state.h"
#include "app/startup.h"
#include "platform/dos_path.h"
#include "platform/profile.h"
#include "platform/testing.h"
#include "platform/win32_gdi.h"
#include "platform/win32_window.h"
#include "playback/opening.h"
#include "resources/program_resources.h"

struct ShownBox {
    std::string text;
    std::string caption;
    UINT type;
};

class PlayerSession : public ::testing::Test {
protected:
    static void TearDownTestSuite() { std::filesystem::remove(screenConfig()); }
    static std::string& screenConfig()
    {
        static std::string config;
        return config;
    }
    static void SetUpTestSuite()
    {
        std::string& config = screenConfig();
        config = std::filesystem::temp_directory_path()
            / ("tovalinder-screen-" + std::to_string(::getpid()) + ".json");
        std::ofstream(config)
            << "{\"screens\":[{\"name\":\"s\",\"x\":0,\"y\":0,\"width\":640,"
               "\"height\":480,\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
        setenv("TOVALINDER_AUDIO", "null", 1);
    }

    void SetUp() override
    {
        prefix = std::filesystem::temp_directory_path()
            / ("tovalinder-play-" + std::to_string(::getpid()));
        std::filesystem::remove_all(prefix);
        std::filesystem::create_directories(prefix);
        setenv("TOVALINDER_PREFIX", prefix.c_str(), 1);
        // Outputs go to the prefix: it is the user's home for the videos directory's lookup.
        setenv("HOME", prefix.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (prefix / "config").c_str(), 1);
        resetPrefixForTesting();
        prefixDirectory();
        // The decoder device is registered already, so start-up shows no restart notice.
        WritePrivateProfileStringA("mci", "TeskVideo", "QXTESK.DLL", "system.ini");
        scriptFile = prefix / "script.txt";
        logFile = prefix / "commands.log";
        setenv("TOVALINDER_SCRIPT", scriptFile.c_str(), 1);
        setenv("TOVALINDER_SCRIPT_LOG", logFile.c_str(), 1);
        registerProgramResources();
        setMessageBoxHook([this](HWND, const char* text, const char* caption, UINT type) {
            boxes.push_back({ text, caption, type });
            return IDOK;
        });
        int code = 0;
        ASSERT_TRUE(startPlayer(
            GetModuleHandleA(nullptr), nullptr, const_cast<char*>(""), SW_SHOWNORMAL, code));
    }

    void TearDown() override
    {
        setMessageBoxHook(nullptr);
        std::filesystem::remove_all(prefix);
    }

    // The [mci] section of system.ini, replaced by the given device = driver file lines.
    void setMciDevices(const std::vector<std::pair<std::string, std::string>>& devices)
    {
        std::ofstream ini(prefix / "drive_c/windows/system.ini", std::ios::trunc);
        ini << "[drivers]\r\n[mci]\r\n";
        for (const auto& [name, file] : devices)
            ini << name << "=" << file << "\r\n";
    }

    // Copies the scripted driver into the system directory as `fileName`.
    void installScriptedDriver(const char* fileName)
    {
        std::filesystem::copy_file(TOVALINDER_SCRIPTED_DRIVER,
            prefix / "drive_c/windows/system" / fileName,
            std::filesystem::copy_options::overwrite_existing);
    }

    void setScript(const std::string& text) { std::ofstream(scriptFile, std::ios::trunc) << text; }

    std::vector<std::string> loggedCommands() const
    {
        std::vector<std::string> lines;
        std::ifstream log(logFile);
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

    void clearLog() const { std::filesystem::remove(logFile); }

    // The scripted driver as the only decoder device "TeskVideo", answering from `script`.
    void useScriptedDecoder(const std::string& script)
    {
        installScriptedDriver("qxtesk.dll");
        setMciDevices({ { "TeskVideo", "qxtesk.dll" } });
        setScript(script);
    }

    // Opens the media list on "TeskVideo" as the Open dialog's choice would.
    static void openScriptedList(const char* list)
    {
        std::strcpy(player.deviceType, "TeskVideo");
        player.deviceIsCompound = 1;
        player.isMpegMedium = 1;
        std::snprintf(player.fileList, sizeof player.fileList, "%s", list);
        countListEntries();
        openNextEntry();
    }

    // The pixels of the display panel's text line as the main window shows them now.
    static std::vector<COLORREF> textLinePixels()
    {
        std::vector<COLORREF> pixels;
        HDC dc = GetDC(player.mainWindow);
        for (int y = 19; y < 25; ++y)
            for (int x = 148; x < 148 + 21 * 5; ++x)
                pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(player.mainWindow, dc);
        return pixels;
    }

    // A file under drive C: of the prefix, made with some bytes.
    std::string makeFile(const std::string& relative)
    {
        std::filesystem::path path = prefix / "drive_c" / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "data";
        return path.string();
    }

    std::filesystem::path prefix;
    std::filesystem::path scriptFile;
    std::filesystem::path logFile;
    std::vector<ShownBox> boxes;
};
