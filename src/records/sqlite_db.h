// One SQLite connection and its statements, with failures as text instead of exceptions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace kc::records {

// A prepared statement of one connection. Text values are bound and read as bytes (internal text stays
// byte for byte what it was; nothing is re-encoded on the way).
class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, sqlite3_stmt* statement)
        : m_db(db)
        , m_statement(statement)
    {
    }
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Valid() const { return m_statement != nullptr; }

    // Parameters are 1-based, as SQLite counts them.
    Statement& Bind(int index, int64_t value);
    Statement& Bind(int index, std::string_view bytes);
    Statement& BindNull(int index);

    // One step: true while a row is there; false at the end or on an error (Failed then tells).
    bool Step();
    // Runs the statement to its end and resets it; false on an error.
    bool Run();
    bool Failed() const { return m_failed; }
    // Makes the statement ready for new values (bindings cleared).
    void Reset();

    int64_t Int(int column) const;
    std::string Bytes(int column) const;
    bool IsNull(int column) const;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool m_failed = false;
};

// The connection. Every operation reports failure by its result; LastError gives SQLite's words for it.
class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb() { Close(); }
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens path for reading and writing; create makes a missing file. False on failure.
    bool Open(const std::filesystem::path& path, bool create);
    void Close();
    bool IsOpen() const { return m_db != nullptr; }

    // Runs one or more statements without results.
    bool Exec(std::string_view sql);
    // A prepared statement; an invalid one on failure.
    Statement Prepare(std::string_view sql);

    int64_t LastInsertId() const;
    // Rows changed by the last statement.
    int64_t Changes() const;
    // SQLite's words for the last failure, and its primary result code (SQLITE_BUSY, SQLITE_CORRUPT, …).
    std::string LastError() const;
    int LastErrorCode() const;

    sqlite3* Handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

} // namespace kc::records
