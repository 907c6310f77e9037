// The registry on a real SQLite database in a fresh prefix: keys and values, Win32 results and
// sizes, case-insensitive names, a locked or damaged database, and two processes writing at once.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sqlite3.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/dos_path.h"
#include "platform/registry.h"
#include "tests/test_directory.h"

namespace fs = std::filesystem;

namespace {

// Runs the registry calls on a SQLite file in a prefix made for each test and checks result codes,
// sizes and what a later opening finds. create, setText and queryText wrap the calls that the
// tests repeat, and resetPrefixForTesting in the middle of a test plays the part of a restart.
// Some tests go around the registry and use the file directly, to plant a damaged one, read its
// rows or hold a lock. The last test forks two writers and compares what they report with what is
// stored.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeTestDirectory("registry");
        setenv("TOVALINDER_PREFIX", (root / "prefix").c_str(), 1);
        // The reset follows setenv, so that the next registry call looks in the new prefix and not
        // in that of the test before.
        resetPrefixForTesting();
    }
    void TearDown() override
    {
        // Reset comes first, so that no database is held open in a directory that is being
        // removed.
        resetPrefixForTesting();
        fs::remove_all(root);
    }
    fs::path databasePath() const { return root / "prefix" / registryDatabaseName(); }

    // Creates HKCU\<path> and returns its handle (test failure when it cannot).
    HKEY create(const char* path, DWORD* disposition = nullptr)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, disposition),
            ERROR_SUCCESS);
        return key;
    }
    // The stored size includes the closing zero, as REG_SZ data should: "one" takes 4 bytes.
    static LONG setText(HKEY key, const char* name, const char* text)
    {
        return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
            DWORD(std::strlen(text) + 1));
    }
    static std::string queryText(HKEY key, const char* name)
    {
        char buffer[256];
        DWORD size = sizeof buffer;
        if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size)
            != ERROR_SUCCESS)
            return "<none>";
        return std::string(buffer, size ? size - 1 : 0);
    }

    fs::path root;
};

TEST_F(RegistryTest, DispositionTellsWhetherTheKeyExistedBefore)
{
    DWORD disposition = 0;
    // The missing parents are made along with the leaf. The last step below relies on it:
    // "Software\\Tesk" was not created by a call of its own, yet it is reported as existing.
    HKEY key = create("Software\\Tesk\\Tesk\\Settings", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);

    key = create("SOFTWARE\\tesk\\TESK\\settings", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);

    // A new leaf under existing parents is new; its parent, asked for again, is not.
    key = create("Software\\Tesk\\Other", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(key);
    key = create("Software\\Tesk", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(key);
}

TEST_F(RegistryTest, EmptyKeySurvivesAReopenOfTheDatabase)
{
    RegCloseKey(create("Software\\Empty"));
    resetPrefixForTesting(); // the next call opens the database afresh
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "software\\EMPTY", &key), ERROR_SUCCESS);
    DWORD size = 0;
    // The key was opened, so this error speaks of the value: an empty key is kept although it
    // holds none.
    EXPECT_EQ(RegQueryValueExA(key, "AT", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, OpenFailsForMissingKeysAndBadArguments)
{
    // Starts as something other than null, so that the check below can show that a failed open
    // clears it.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Missing", 0, KEY_READ, &key),
        ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    // The two roots are separate trees.
    RegCloseKey(create("Software\\OnlyUser"));
    EXPECT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, "Software\\OnlyUser", &key), ERROR_FILE_NOT_FOUND);

    // One character more than the 255 that a Win32 key name may have.
    const std::string tooLong(256, 'k');
    // A leading or a doubled backslash would mean a key with an empty name.
    const char* badPaths[] = { "\\Software", "Software\\\\Tesk", tooLong.c_str() };
    for (const char* path : badPaths)
        EXPECT_EQ(RegCreateKeyA(HKEY_CURRENT_USER, path, &key), ERROR_INVALID_PARAMETER) << path;

    EXPECT_EQ(
        RegOpenKeyA(reinterpret_cast<HKEY>(uintptr_t(0x4000)), "x", &key), ERROR_INVALID_HANDLE);
    HKEY closed = create("Software\\Closed");
    EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // Once closed, the handle must stay dead for a second close and for writes alike, although the
    // key itself still exists.
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(setText(closed, "AT", "1"), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, QueryReportsSizesAsWin32Does)
{
    HKEY key = create("Software\\Sizes");
    ASSERT_EQ(setText(key, "WD", "C:\\MOVIES\\"), ERROR_SUCCESS); // 10 characters and the zero

    DWORD type = 0, size = 0;
    // Without a buffer the call just asks for type and size, so it succeeds where too small a
    // buffer would give ERROR_MORE_DATA.
    EXPECT_EQ(RegQueryValueExA(key, "WD", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 11u);

    // The value takes 11 bytes: a room of 10 is one short, 11 fits exactly and 64 leaves space
    // over.
    struct Case {
        DWORD room;
        LONG result;
    } cases[] = { { 10, ERROR_MORE_DATA }, { 11, ERROR_SUCCESS }, { 64, ERROR_SUCCESS } };
    for (const Case& c : cases) {
        char buffer[64];
        // The argument goes both ways, room in and size out, so it has to be set again for each
        // case.
        size = c.room;
        EXPECT_EQ(
            RegQueryValueExA(key, "wd", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
            c.result)
            << c.room;
        EXPECT_EQ(size, 11u) << "the size needed or stored, for room " << c.room;
        // After ERROR_MORE_DATA the contents of the buffer are not defined, so they are compared
        // on success alone.
        if (c.result == ERROR_SUCCESS) {
            EXPECT_STREQ(buffer, "C:\\MOVIES\\");
        }
    }
    char buffer[4];
    // A buffer without a size is refused, since the call could not know how much fits.
    EXPECT_EQ(
        RegQueryValueExA(key, "WD", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
        ERROR_INVALID_PARAMETER);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ValuesKeepTheirTypesBytesAndFirstSpelling)
{
    HKEY key = create("Software\\Values");
    const DWORD number = 0x12345678;
    ASSERT_EQ(RegSetValueExA(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                  sizeof number),
        ERROR_SUCCESS);
    // The data begins with a zero and has more inside, so it comes back whole only if it is stored
    // by length and not as text.
    const BYTE binary[] = { 0, 1, 0, 0xFF, '\'', ';', 0 };
    // The quote and the SQL words must be taken as a plain name; below, the value is found again
    // under it in lower case.
    ASSERT_EQ(RegSetValueExA(
                  key, "Odd'; DROP TABLE reg_values; --", 0, REG_BINARY, binary, sizeof binary),
        ERROR_SUCCESS);
    // No bytes at all is still a value: the query below succeeds with size 0 instead of
    // ERROR_FILE_NOT_FOUND.
    ASSERT_EQ(RegSetValueExA(key, "Empty", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);
    ASSERT_EQ(setText(key, "MixedCase", "one"), ERROR_SUCCESS);
    ASSERT_EQ(setText(key, "MIXEDCASE", "two"), ERROR_SUCCESS); // same value, new data

    DWORD type = 0, got = 0, size = sizeof got;
    EXPECT_EQ(RegQueryValueExA(key, "COUNT", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(got, number);
    BYTE back[16] = {};
    size = sizeof back;
    EXPECT_EQ(RegQueryValueExA(key, "odd'; drop table reg_values; --", nullptr, &type, back, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(
        std::vector<BYTE>(back, back + size), std::vector<BYTE>(binary, binary + sizeof binary));
    // Set to something other than 0, so that the 0 checked below must come from the call.
    size = 8;
    EXPECT_EQ(RegQueryValueExA(key, "Empty", nullptr, nullptr, back, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(queryText(key, "mixedcase"), "two");
    RegCloseKey(key);

    // The database holds the first spelling of the name beside its upper-cased lookup key.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(db, "SELECT name, name_key FROM reg_values WHERE name_key = 'MIXEDCASE'",
            -1, &st, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "MixedCase");
    // A single row shows that writing "MIXEDCASE" replaced the data of "MixedCase" and did not add
    // a second value.
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST_F(RegistryTest, SetValueWritesASubKeysDefaultValue)
{
    HKEY tesk = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "Software\\Tesk\\Tesk", &tesk), ERROR_SUCCESS);
    // The size argument is ignored: the text and its zero are stored.
    ASSERT_EQ(
        RegSetValueA(tesk, "CDTAll", REG_SZ, "C:\\WINDOWS\\system\\qxall.dll", 3), ERROR_SUCCESS);
    // This call takes REG_SZ alone, and the refusal leaves the text stored before, as the queries
    // below show.
    EXPECT_EQ(RegSetValueA(tesk, "CDTAll", REG_DWORD, "x", 2), ERROR_INVALID_PARAMETER);
    HKEY entry = nullptr;
    // Nothing else has created "CDTAll": the write above made the subkey itself.
    ASSERT_EQ(RegOpenKeyA(tesk, "cdtall", &entry), ERROR_SUCCESS);
    // A null name and an empty one both mean the key's default value.
    EXPECT_EQ(queryText(entry, nullptr), "C:\\WINDOWS\\system\\qxall.dll");
    EXPECT_EQ(queryText(entry, ""), "C:\\WINDOWS\\system\\qxall.dll");
    RegCloseKey(entry);
    RegCloseKey(tesk);
}

TEST_F(RegistryTest, AccessRightsOfTheHandleAreHonoured)
{
    RegCloseKey(create("Software\\Rights"));
    HKEY writeOnly = nullptr, readOnly = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rights", 0, KEY_SET_VALUE, &writeOnly),
        ERROR_SUCCESS);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Rights", 0, KEY_READ, &readOnly),
        ERROR_SUCCESS);
    EXPECT_EQ(setText(writeOnly, "AT", "1"), ERROR_SUCCESS);
    EXPECT_EQ(setText(readOnly, "AT", "0"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(queryText(writeOnly, "AT"), "<none>");
    EXPECT_EQ(queryText(readOnly, "AT"), "1");
    RegCloseKey(writeOnly);
    RegCloseKey(readOnly);
}

// A database file of SQLite's own making with rows enough for many pages, closed cleanly.
void writeSqliteFile(const fs::path& path, int userVersion)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The recursive query counts from 1 to 400 and stores 500 random bytes for each number, about
    // 200000 bytes in all, so that cutting the file in half takes away many pages.
    std::string sql = "CREATE TABLE t (x BLOB); PRAGMA user_version=" + std::to_string(userVersion)
        + "; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
          " INSERT INTO t SELECT randomblob(500) FROM n;";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Random bytes, a truncated database and a directory in the database's place: each is kept under
// a dated name beside it, and a fresh database takes its place and keeps what is written to it.
TEST_F(RegistryTest, DamagedDatabaseIsMovedAsideAndAFreshOneStarted)
{
    enum Damage { randomBytes, truncated, directory };
    for (Damage damage : { randomBytes, truncated, directory }) {
        SCOPED_TRACE(damage);
        // A new prefix for each kind of damage; otherwise the files moved aside in earlier rounds
        // would be counted again below.
        TearDown();
        SetUp();
        // The prefix directory is made by hand, because the damaged file must be there before the
        // first registry call.
        fs::create_directories(root / "prefix");
        std::string kept;
        switch (damage) {
        case randomBytes: {
            // The bytes follow a formula, so they are the same in each run, and they start with 0
            // where a SQLite file starts with its header text.
            std::string bytes(4096, '\0');
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = char(i * 131 + (i >> 3));
            std::ofstream(databasePath(), std::ios::binary) << bytes;
            kept = bytes;
            break;
        }
        case truncated:
            writeSqliteFile(databasePath(), 1);
            // The cut leaves the header at the front as it was, while half of the pages are gone.
            fs::resize_file(databasePath(), fs::file_size(databasePath()) / 2);
            break;
        case directory:
            fs::create_directory(databasePath());
            // With a file inside, the directory cannot simply be removed as empty, and the check
            // below can tell that it was moved with its contents.
            std::ofstream(databasePath() / "inside") << "x";
            break;
        }
        DWORD disposition = 0;
        HKEY key = create("Software\\Tesk", &disposition);
        EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
        EXPECT_EQ(setText(key, "AT", "0"), ERROR_SUCCESS);
        RegCloseKey(key);

        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(root / "prefix")) {
            // The start of the name is compared, since the rest depends on the date.
            if (entry.path().filename().string().starts_with(
                    std::string(registryDatabaseName()) + ".damaged-2"))
                aside.push_back(entry.path());
        }
        ASSERT_EQ(aside.size(), 1u);
        // The exact bytes were remembered for this case alone; for the truncated file it is enough
        // that one file was put aside.
        if (damage == randomBytes) {
            std::ifstream in(aside[0], std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kept);
        }
        if (damage == directory) {
            EXPECT_TRUE(fs::exists(aside[0] / "inside"));
        }

        resetPrefixForTesting(); // a restart opens the fresh database
        ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Tesk", &key), ERROR_SUCCESS);
        EXPECT_EQ(queryText(key, "AT"), "0");
        RegCloseKey(key);
    }
}

// A sound database of some other schema version is left alone: the calls fail, nothing moves.
TEST_F(RegistryTest, DatabaseOfAnotherVersionIsKeptAndRefused)
{
    fs::create_directories(root / "prefix");
    writeSqliteFile(databasePath(), 7);
    const auto size = fs::file_size(databasePath());
    HKEY key = nullptr;
    EXPECT_NE(RegCreateKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_SUCCESS);
    EXPECT_EQ(key, nullptr);
    // The refusal must hold for later calls too, not just for the one that first met the file.
    EXPECT_NE(RegOpenKeyA(HKEY_CURRENT_USER, "Software", &key), ERROR_SUCCESS);
    EXPECT_NE(RegSetValueA(HKEY_CLASSES_ROOT, "Software", REG_SZ, "x", 0), ERROR_SUCCESS);
    EXPECT_NE(setText(HKEY_CURRENT_USER, "AT", "1"), ERROR_SUCCESS);
    EXPECT_EQ(fs::file_size(databasePath()), size);
    // Counts the database and whatever has a name built on it, so a copy moved aside would make
    // two.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(root / "prefix"))
        files += entry.path().filename().string().starts_with(registryDatabaseName());
    EXPECT_EQ(files, 1u);
}

TEST_F(RegistryTest, LockedDatabaseRefusesWritesAndStillReads)
{
    HKEY key = create("Software\\Locked");
    ASSERT_EQ(setText(key, "AT", "1"), ERROR_SUCCESS);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &other), SQLITE_OK);
    // A second connection holds the lock, as another process could, so the writes below have to
    // give up with an error and not wait without end.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(setText(key, "AT", "0"), ERROR_CANTWRITE);
    HKEY created = nullptr;
    EXPECT_EQ(RegCreateKeyA(key, "New", &created), ERROR_CANTWRITE);
    EXPECT_EQ(queryText(key, "AT"), "1");
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // The same handle works again once the lock is gone; the failed write has not spoiled it.
    EXPECT_EQ(setText(key, "AT", "0"), ERROR_SUCCESS);
    EXPECT_EQ(queryText(key, "AT"), "0");
    RegCloseKey(key);
}

// Writes from a child process; reports results through the pipe as bytes.
void writeFromChild(int child, int rounds, int pipeFd)
{
    HKEY key = nullptr;
    if (RegCreateKeyA(HKEY_CURRENT_USER, "Software\\Race", &key) != ERROR_SUCCESS)
        _exit(2);
    bool allWritten = true;
    for (int round = 0; round < rounds; ++round) {
        // Both children write the same names; each text is long and tells who wrote it.
        char name[16], text[200];
        // 150 rounds share the names V0 to V19, so each child writes each of them seven or eight
        // times.
        std::snprintf(name, sizeof name, "V%d", round % 20);
        std::memset(text, 'a' + child, sizeof text - 1);
        text[sizeof text - 1] = '\0';
        if (RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<BYTE*>(text), sizeof text)
            != ERROR_SUCCESS)
            allWritten = false;
        // Each child also writes names of its own, which must all survive.
        std::snprintf(name, sizeof name, "C%dR%d", child, round);
        if (RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<BYTE*>(text), sizeof text)
            != ERROR_SUCCESS)
            allWritten = false;
        // And both race to create the same new keys: exactly one may see it as new.
        std::snprintf(name, sizeof name, "K%d", round);
        HKEY made = nullptr;
        DWORD disposition = 0;
        // Stays 0 when the call fails, and is sent all the same, so that byte number n in the pipe
        // belongs to round n.
        char created = 0;
        if (RegCreateKeyExA(key, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &made, &disposition)
            == ERROR_SUCCESS) {
            created = disposition == REG_CREATED_NEW_KEY ? 1 : 0;
            RegCloseKey(made);
        } else {
            allWritten = false;
        }
        if (write(pipeFd, &created, 1) != 1)
            _exit(3);
    }
    _exit(allWritten ? 0 : 1);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseAndTearNothing)
{
    constexpr int rounds = 150;
    RegCloseKey(create("Software")); // the database exists before the children start
    int pipes[2][2];
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        ASSERT_EQ(pipe(pipes[child]), 0);
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            close(pipes[child][0]);
            // Does not return, so the child never gets to the next turn of the loop and starts no
            // processes of its own.
            writeFromChild(child, rounds, pipes[child][1]);
        }
        // The parent must give up its write end, or the read loop below would never see the end of
        // the pipe. Doing it before the next fork also keeps the second child from inheriting it.
        close(pipes[child][1]);
    }
    std::vector<char> created[2];
    for (int child = 0; child < 2; ++child) {
        char flag;
        // Ends when the child exits and its write end closes. The other child need not wait
        // meanwhile, as its 150 bytes fit in its own pipe.
        while (read(pipes[child][0], &flag, 1) == 1)
            created[child].push_back(flag);
        close(pipes[child][0]);
        int status = 0;
        ASSERT_EQ(waitpid(children[child], &status, 0), children[child]);
        // A child ended by a signal has no exit code, so this is checked before the code is read.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "child " << child << " had a failed write";
        // Stops the test here if bytes are missing, since the loop below reads created at each
        // round.
        ASSERT_EQ(created[child].size(), size_t(rounds));
    }

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "Software\\Race", &key), ERROR_SUCCESS);
    for (int round = 0; round < rounds; ++round) {
        // 1 + 0 in either order is right; 2 would mean that both children were told the key was
        // new, 0 that neither was.
        EXPECT_EQ(created[0][round] + created[1][round], 1) << "key K" << round;
        for (int child = 0; child < 2; ++child) {
            char name[16];
            std::snprintf(name, sizeof name, "C%dR%d", child, round);
            // Of the 200 bytes written the last is the zero, which queryText takes off, leaving
            // 199 letters.
            EXPECT_EQ(queryText(key, name), std::string(199, char('a' + child))) << name;
        }
    }
    // Which child wrote last is not fixed, so either text will do, but a mixture of both letters
    // would mean a torn write.
    for (int shared = 0; shared < 20; ++shared) {
        char name[16];
        std::snprintf(name, sizeof name, "V%d", shared);
        std::string text = queryText(key, name);
        EXPECT_TRUE(text == std::string(199, 'a') || text == std::string(199, 'b')) << name;
    }
    RegCloseKey(key);
}

} // namespace
