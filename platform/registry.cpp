// The registry over SQLite. Layout (schema version 1, PRAGMA user_version):
//   reg_keys(id, parent_id, name, name_key)  -- one row per key; name_key is the name with ASCII
//                                               letters upper-cased, UNIQUE per parent
//   reg_values(key_id, name, name_key, type, data)  -- primary key (key_id, name_key)
//   reg_view                                 -- every value with its key path, for reading
// The predefined keys are the rows 1 (HKEY_CLASSES_ROOT) and 2 (HKEY_CURRENT_USER) with parent 0.
// The database runs in WAL mode with a busy timeout, so a second program reading or writing at the
// same time waits briefly instead of failing, and readers never see a half-written value.
// A file that is not a sound database (random bytes, a truncated file, a directory of that name)
// is moved aside under a dated name and a fresh database takes its place.
#include "platform/registry.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dos_path.h"

namespace {

constexpr int schemaVersion = 1;
constexpr int busyTimeoutMs = 500;
constexpr size_t maxKeyNameLength = 255; // Win32 limit of one key name
constexpr int64_t classesRootId = 1;
constexpr int64_t currentUserId = 2;

struct OpenKey {
    int64_t keyId;
    REGSAM access;
    bool used;
};

struct Registry {
    std::mutex lock;
    sqlite3* db = nullptr;
    std::string path;
    pid_t pid = 0;
    std::vector<OpenKey> handles;

    // A clean close checkpoints the write-ahead log into the database file and removes it.
    ~Registry()
    {
        if (db && pid == getpid())
            sqlite3_close(db);
    }
};

Registry& registry()
{
    static Registry r;
    return r;
}

// A prepared statement that finalizes itself; every value from a caller is bound, never spliced.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt != nullptr; }
    void bindInt(int index, int64_t value) { sqlite3_bind_int64(stmt, index, value); }
    void bindText(int index, std::string_view text)
    {
        sqlite3_bind_text(stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    }
    void bindBlob(int index, const void* data, size_t size)
    {
        // A zero-length blob must still be a blob, not NULL.
        if (size == 0)
            sqlite3_bind_zeroblob(stmt, index, 0);
        else
            sqlite3_bind_blob(stmt, index, data, int(size), SQLITE_TRANSIENT);
    }
    int step() { return stmt ? sqlite3_step(stmt) : SQLITE_ERROR; }
    int64_t columnInt(int index) { return sqlite3_column_int64(stmt, index); }
    const void* columnBlob(int index) { return sqlite3_column_blob(stmt, index); }
    int columnBytes(int index) { return sqlite3_column_bytes(stmt, index); }

private:
    sqlite3_stmt* stmt = nullptr;
};

bool execute(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

constexpr const char* schemaSql
    = "CREATE TABLE reg_keys ("
      " id INTEGER PRIMARY KEY,"
      " parent_id INTEGER NOT NULL,"
      " name TEXT NOT NULL,"
      " name_key TEXT NOT NULL,"
      " UNIQUE (parent_id, name_key));"
      "CREATE TABLE reg_values ("
      " key_id INTEGER NOT NULL REFERENCES reg_keys(id),"
      " name TEXT NOT NULL,"
      " name_key TEXT NOT NULL,"
      " type INTEGER NOT NULL,"
      " data BLOB NOT NULL,"
      " PRIMARY KEY (key_id, name_key)) WITHOUT ROWID;"
      "INSERT INTO reg_keys VALUES (1, 0, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT');"
      "INSERT INTO reg_keys VALUES (2, 0, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER');"
      // For people reading the file: every value with its full key path, texts as text.
      "CREATE VIEW reg_view AS"
      " WITH RECURSIVE path (id, full) AS ("
      "  SELECT id, name FROM reg_keys WHERE parent_id = 0"
      "  UNION ALL SELECT k.id, path.full || '\\' || k.name"
      "  FROM reg_keys k JOIN path ON k.parent_id = path.id)"
      " SELECT path.full AS key_path, v.name AS value_name, v.type AS type,"
      "  CASE WHEN v.type IN (1, 2) THEN CAST(rtrim(v.data, x'00') AS TEXT)"
      "  ELSE hex(v.data) END AS value"
      " FROM path JOIN reg_values v ON v.key_id = path.id;"
      "PRAGMA user_version=1;";

// Reads the schema version; -1 when the file cannot be read as a database, with the SQLite
// result in error.
int readSchemaVersion(sqlite3* db, int* error = nullptr)
{
    Statement st(db, "PRAGMA user_version");
    int rc = st.ok() ? st.step() : sqlite3_errcode(db);
    if (error)
        *error = rc == SQLITE_ROW ? SQLITE_OK : sqlite3_extended_errcode(db) & 0xFF;
    if (rc != SQLITE_ROW)
        return -1;
    return int(st.columnInt(0));
}

enum class Opened { ready, damaged, failed };

bool isDamageCode(int rc)
{
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT || rc == SQLITE_FORMAT;
}

// Every page of a database of ours is readable and its structure is whole; a busy database is not
// judged.
Opened checkPages(sqlite3* db)
{
    Statement st(db, "PRAGMA quick_check(1)");
    int rc = st.ok() ? st.step() : sqlite3_errcode(db);
    if (rc != SQLITE_ROW)
        return isDamageCode(sqlite3_errcode(db) & 0xFF) ? Opened::damaged : Opened::failed;
    const void* text = st.columnBlob(0);
    bool whole = st.columnBytes(0) == 2 && std::memcmp(text, "ok", 2) == 0;
    return whole ? Opened::ready : Opened::damaged;
}

// Creates the tables in a fresh database. Another program may be doing the same, so the version
// is read again inside the write transaction. A file that cannot be read as a database, or whose
// pages are damaged, is reported as damaged; one of another schema version only fails.
Opened prepareSchema(sqlite3* db)
{
    int error = SQLITE_OK;
    int version = readSchemaVersion(db, &error);
    if (version < 0)
        return isDamageCode(error) ? Opened::damaged : Opened::failed;
    if (version == schemaVersion)
        return checkPages(db);
    if (version != 0)
        return Opened::failed;
    Opened pages = checkPages(db);
    if (pages != Opened::ready)
        return pages;
    execute(db, "PRAGMA journal_mode=WAL");
    if (!execute(db, "BEGIN IMMEDIATE"))
        return Opened::failed;
    version = readSchemaVersion(db);
    if (version == 0) {
        bool ok = execute(db, schemaSql) && execute(db, "COMMIT");
        if (!ok)
            execute(db, "ROLLBACK");
        return ok ? Opened::ready : Opened::failed;
    }
    execute(db, "COMMIT");
    return version == schemaVersion ? Opened::ready : Opened::failed;
}

// Opens (creating when missing) the database at path; judged receives what was at path before.
Opened openDatabase(const std::string& path, sqlite3*& db, struct stat& judged)
{
    db = nullptr;
    std::memset(&judged, 0, sizeof judged);
    if (stat(path.c_str(), &judged) == 0 && !S_ISREG(judged.st_mode))
        return Opened::damaged; // a directory or other non-file where the database belongs
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        int rc = sqlite3_errcode(db) & 0xFF;
        sqlite3_close(db);
        db = nullptr;
        return isDamageCode(rc) ? Opened::damaged : Opened::failed;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    Opened result = prepareSchema(db);
    if (result != Opened::ready) {
        sqlite3_close(db);
        db = nullptr;
    }
    return result;
}

// Moves a damaged database (and its write-ahead log) aside under a name with the date and time,
// "registry.sqlite3.damaged-20260314-093000" (a number is added when that name is taken), so that
// nothing of it is lost. Only the file that was judged is moved: when another program has already
// put a fresh database in its place, that one stays. False when nothing was moved.
bool moveAside(const std::string& path, const struct stat& judged)
{
    struct stat current;
    if (lstat(path.c_str(), &current) != 0 || current.st_dev != judged.st_dev
        || current.st_ino != judged.st_ino)
        return false;
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string target;
    for (int n = 0; n < 1000; ++n) {
        target = path + ".damaged-" + stamp + (n ? "-" + std::to_string(n) : std::string());
        struct stat info;
        if (lstat(target.c_str(), &info) != 0)
            break;
        target.clear();
    }
    if (target.empty() || std::rename(path.c_str(), target.c_str()) != 0)
        return false;
    std::rename((path + "-wal").c_str(), (target + "-wal").c_str());
    unlink((path + "-shm").c_str()); // the log's index, rebuilt from the log
    return true;
}

// Opens the database of the current prefix, following a change of prefix (tests) and a fork
// (a connection must not be used across fork, so the child's copy is abandoned, not closed).
sqlite3* database(Registry& r)
{
    std::string path = prefixDirectory() + "/" + registryDatabaseName();
    if (r.db && r.pid != getpid()) {
        r.db = nullptr;
        r.handles.clear();
    }
    if (r.db && r.path != path) {
        sqlite3_close(r.db);
        r.db = nullptr;
        r.handles.clear();
    }
    if (r.db)
        return r.db;
    sqlite3* db = nullptr;
    struct stat judged;
    Opened opened = openDatabase(path, db, judged);
    if (opened == Opened::damaged) {
        moveAside(path, judged);
        opened = openDatabase(path, db, judged);
    }
    if (opened != Opened::ready)
        return nullptr;
    // In WAL mode NORMAL keeps every commit atomic (a crash of the program loses nothing); only an
    // operating system crash may lose the last commits, never tear one.
    execute(db, "PRAGMA synchronous=NORMAL");
    r.db = db;
    r.path = path;
    r.pid = getpid();
    return db;
}

std::string nameKey(std::string_view name)
{
    std::string key(name);
    for (char& c : key) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return key;
}

HKEY handleFromSlot(size_t slot)
{
    return (HKEY)(uintptr_t)((slot + 1) * 4);
}

// The key row and access rights behind a handle; false for an unknown handle.
bool lookUpHandle(Registry& r, HKEY key, OpenKey& out)
{
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER) {
        out = { key == HKEY_CLASSES_ROOT ? classesRootId : currentUserId, KEY_ALL_ACCESS, true };
        return true;
    }
    uintptr_t value = (uintptr_t)key;
    if (value == 0 || value % 4 != 0)
        return false;
    size_t slot = value / 4 - 1;
    if (slot >= r.handles.size() || !r.handles[slot].used)
        return false;
    out = r.handles[slot];
    return true;
}

HKEY addHandle(Registry& r, int64_t keyId, REGSAM access)
{
    for (size_t slot = 0; slot < r.handles.size(); ++slot) {
        if (!r.handles[slot].used) {
            r.handles[slot] = { keyId, access, true };
            return handleFromSlot(slot);
        }
    }
    r.handles.push_back({ keyId, access, true });
    return handleFromSlot(r.handles.size() - 1);
}

// Splits "A\B\C" into its names. Null and "" give none; a trailing backslash is ignored; a leading
// or doubled backslash and an over-long name are invalid.
bool splitKeyPath(LPCSTR subKey, std::vector<std::string_view>& parts)
{
    parts.clear();
    if (!subKey || !*subKey)
        return true;
    std::string_view rest(subKey);
    if (rest.back() == '\\')
        rest.remove_suffix(1);
    while (true) {
        size_t cut = rest.find('\\');
        std::string_view part = rest.substr(0, cut);
        if (part.empty() || part.size() > maxKeyNameLength)
            return false;
        parts.push_back(part);
        if (cut == std::string_view::npos)
            return true;
        rest.remove_prefix(cut + 1);
    }
}

enum class Lookup { found, missing, failed };

Lookup findChild(sqlite3* db, int64_t parentId, std::string_view name, int64_t& childId)
{
    Statement st(db, "SELECT id FROM reg_keys WHERE parent_id = ?1 AND name_key = ?2");
    if (!st.ok())
        return Lookup::failed;
    st.bindInt(1, parentId);
    st.bindText(2, nameKey(name));
    int rc = st.step();
    if (rc == SQLITE_ROW) {
        childId = st.columnInt(0);
        return Lookup::found;
    }
    return rc == SQLITE_DONE ? Lookup::missing : Lookup::failed;
}

Lookup findPath(
    sqlite3* db, int64_t startId, const std::vector<std::string_view>& parts, int64_t& keyId)
{
    keyId = startId;
    for (std::string_view part : parts) {
        Lookup found = findChild(db, keyId, part, keyId);
        if (found != Lookup::found)
            return found;
    }
    return Lookup::found;
}

// Inserts the missing keys of the path; the caller holds a write transaction. created tells
// whether the last key was inserted by this call.
bool insertPath(sqlite3* db, int64_t startId, const std::vector<std::string_view>& parts,
    int64_t& keyId, bool& created)
{
    keyId = startId;
    created = false;
    for (std::string_view part : parts) {
        Statement insert(db,
            "INSERT INTO reg_keys (parent_id, name, name_key) VALUES (?1, ?2, ?3)"
            " ON CONFLICT (parent_id, name_key) DO NOTHING");
        if (!insert.ok())
            return false;
        insert.bindInt(1, keyId);
        insert.bindText(2, part);
        insert.bindText(3, nameKey(part));
        if (insert.step() != SQLITE_DONE)
            return false;
        created = sqlite3_changes(db) > 0;
        if (findChild(db, keyId, part, keyId) != Lookup::found)
            return false;
    }
    return true;
}

bool upsertValue(
    sqlite3* db, int64_t keyId, std::string_view name, DWORD type, const BYTE* data, DWORD size)
{
    Statement st(db,
        "INSERT INTO reg_values (key_id, name, name_key, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
        " ON CONFLICT (key_id, name_key) DO UPDATE SET type = excluded.type, data = excluded.data");
    if (!st.ok())
        return false;
    st.bindInt(1, keyId);
    st.bindText(2, name);
    st.bindText(3, nameKey(name));
    st.bindInt(4, type);
    st.bindBlob(5, data, size);
    return st.step() == SQLITE_DONE;
}

// Finds or creates the key; writes only when some key on the path is missing.
LONG createKey(sqlite3* db, int64_t startId, const std::vector<std::string_view>& parts,
    int64_t& keyId, bool& created)
{
    created = false;
    Lookup found = findPath(db, startId, parts, keyId);
    if (found == Lookup::found)
        return ERROR_SUCCESS;
    if (found == Lookup::failed)
        return ERROR_REGISTRY_CORRUPT;
    if (!execute(db, "BEGIN IMMEDIATE"))
        return ERROR_CANTWRITE;
    if (!insertPath(db, startId, parts, keyId, created) || !execute(db, "COMMIT")) {
        execute(db, "ROLLBACK");
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}

std::string_view valueNameOf(LPCSTR valueName)
{
    return valueName ? valueName : "";
}

} // namespace

const char* registryDatabaseName()
{
    return "registry.sqlite3";
}

LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM access, LPVOID,
    HKEY* result, LPDWORD disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    sqlite3* db = database(r);
    if (!db)
        return ERROR_REGISTRY_CORRUPT;
    OpenKey parent;
    if (!lookUpHandle(r, key, parent))
        return ERROR_INVALID_HANDLE;
    std::vector<std::string_view> parts;
    if (!splitKeyPath(subKey, parts))
        return ERROR_INVALID_PARAMETER;
    int64_t keyId = 0;
    bool created = false;
    LONG rc = createKey(db, parent.keyId, parts, keyId, created);
    if (rc != ERROR_SUCCESS)
        return rc;
    *result = addHandle(r, keyId, access);
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM access, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    sqlite3* db = database(r);
    if (!db)
        return ERROR_REGISTRY_CORRUPT;
    OpenKey parent;
    if (!lookUpHandle(r, key, parent))
        return ERROR_INVALID_HANDLE;
    std::vector<std::string_view> parts;
    if (!splitKeyPath(subKey, parts))
        return ERROR_INVALID_PARAMETER;
    int64_t keyId = 0;
    switch (findPath(db, parent.keyId, parts, keyId)) {
    case Lookup::found:
        *result = addHandle(r, keyId, access);
        return ERROR_SUCCESS;
    case Lookup::missing:
        return ERROR_FILE_NOT_FOUND;
    case Lookup::failed:
        break;
    }
    return ERROR_REGISTRY_CORRUPT;
}

LONG RegOpenKeyA(HKEY key, LPCSTR subKey, HKEY* result)
{
    return RegOpenKeyExA(key, subKey, 0, KEY_ALL_ACCESS, result);
}

LONG RegCreateKeyA(HKEY key, LPCSTR subKey, HKEY* result)
{
    return RegCreateKeyExA(
        key, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, result, nullptr);
}

LONG RegCloseKey(HKEY key)
{
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER)
        return ERROR_SUCCESS;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    OpenKey open;
    if (!lookUpHandle(r, key, open))
        return ERROR_INVALID_HANDLE;
    r.handles[(uintptr_t)key / 4 - 1].used = false;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(
    HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (data && !dataSize)
        return ERROR_INVALID_PARAMETER;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    sqlite3* db = database(r);
    if (!db)
        return ERROR_REGISTRY_CORRUPT;
    OpenKey open;
    if (!lookUpHandle(r, key, open))
        return ERROR_INVALID_HANDLE;
    if (!(open.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    Statement st(db, "SELECT type, data FROM reg_values WHERE key_id = ?1 AND name_key = ?2");
    if (!st.ok())
        return ERROR_REGISTRY_CORRUPT;
    st.bindInt(1, open.keyId);
    st.bindText(2, nameKey(valueNameOf(valueName)));
    int rc = st.step();
    if (rc == SQLITE_DONE)
        return ERROR_FILE_NOT_FOUND;
    if (rc != SQLITE_ROW)
        return ERROR_REGISTRY_CORRUPT;
    if (type)
        *type = DWORD(st.columnInt(0));
    const void* stored = st.columnBlob(1);
    DWORD size = DWORD(st.columnBytes(1));
    if (!dataSize)
        return ERROR_SUCCESS;
    DWORD room = *dataSize;
    *dataSize = size;
    if (!data)
        return ERROR_SUCCESS;
    if (size > room)
        return ERROR_MORE_DATA;
    if (size)
        std::memcpy(data, stored, size);
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize)
{
    if (!data && dataSize)
        return ERROR_INVALID_PARAMETER;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    sqlite3* db = database(r);
    if (!db)
        return ERROR_REGISTRY_CORRUPT;
    OpenKey open;
    if (!lookUpHandle(r, key, open))
        return ERROR_INVALID_HANDLE;
    if (!(open.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    // One statement in autocommit mode: the value is written whole or not at all.
    if (!upsertValue(db, open.keyId, valueNameOf(valueName), type, data, dataSize))
        return ERROR_CANTWRITE;
    return ERROR_SUCCESS;
}

LONG RegSetValueA(HKEY key, LPCSTR subKey, DWORD type, LPCSTR data, DWORD)
{
    if (type != REG_SZ || !data)
        return ERROR_INVALID_PARAMETER;
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    sqlite3* db = database(r);
    if (!db)
        return ERROR_REGISTRY_CORRUPT;
    OpenKey parent;
    if (!lookUpHandle(r, key, parent))
        return ERROR_INVALID_HANDLE;
    std::vector<std::string_view> parts;
    if (!splitKeyPath(subKey, parts))
        return ERROR_INVALID_PARAMETER;
    if (!execute(db, "BEGIN IMMEDIATE"))
        return ERROR_CANTWRITE;
    int64_t keyId = 0;
    bool created = false;
    bool ok = insertPath(db, parent.keyId, parts, keyId, created)
        && upsertValue(db, keyId, "", REG_SZ, reinterpret_cast<const BYTE*>(data),
            DWORD(std::strlen(data) + 1))
        && execute(db, "COMMIT");
    if (!ok) {
        execute(db, "ROLLBACK");
        return ERROR_CANTWRITE;
    }
    return ERROR_SUCCESS;
}
