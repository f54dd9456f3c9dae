// The SQLite connection wrapper.
#include "records/sqlite_db.h"

#include "text/redaction.h"

#include <sqlite3.h>

#include <utility>

namespace kc::records {

// Finalizes the statement it owns. A moved-from or invalid statement holds null and finalizes
// nothing.
Statement::~Statement()
{
    if (m_statement != nullptr)
        sqlite3_finalize(m_statement);
}

// Takes both handles and leaves other holding nulls, so exactly one object finalizes the
// statement.
Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_statement(std::exchange(other.m_statement, nullptr))
    , m_failed(other.m_failed)
{
}

// The statement held now is finalized before the new one is taken. The self-assignment check keeps
// it from finalizing the statement it is about to keep.
Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other) {
        if (m_statement != nullptr)
            sqlite3_finalize(m_statement);
        m_db = std::exchange(other.m_db, nullptr);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_failed = other.m_failed;
    }
    return *this;
}

Statement& Statement::Bind(int index, int64_t value)
{
    if (m_statement != nullptr)
        sqlite3_bind_int64(m_statement, index, value);
    return *this;
}

// Text is bound as a blob so SQLite keeps the bytes unconverted. SQLITE_TRANSIENT makes SQLite
// copy them, since the redacted string is freed when this returns.
Statement& Statement::Bind(int index, std::string_view given)
{
    // Every text the database keeps (shops' reasons, addresses, titles) passes here: a password or key a shop
    // echoed never reaches the file. A lookup binds its text the same way, so it finds what was stored.
    const std::string bytes = text::RedactSecrets(given);
    // A zero-length blob still binds as a value, not as NULL.
    if (m_statement != nullptr)
        sqlite3_bind_blob64(m_statement, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT);
    return *this;
}

Statement& Statement::BindNull(int index)
{
    if (m_statement != nullptr)
        sqlite3_bind_null(m_statement, index);
    return *this;
}

// Only the end of stepping sets m_failed. SQLITE_DONE clears it and any other code sets it, while
// a row leaves it untouched.
bool Statement::Step()
{
    if (m_statement == nullptr) {
        m_failed = true;
        return false;
    }
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    m_failed = result != SQLITE_DONE;
    return false;
}

// Clearing m_failed first keeps an earlier query's failure from being reported here. Rows are
// stepped through and discarded. The reset and cleared bindings leave a cached statement ready for
// its next use.
bool Statement::Run()
{
    m_failed = false;
    while (Step()) { }
    const bool ok = !m_failed;
    if (m_statement != nullptr) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    return ok;
}

// The same cleanup as Run, without stepping. A query that stopped reading rows early must end with
// this so the statement can run again.
void Statement::Reset()
{
    m_failed = false;
    if (m_statement != nullptr) {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
}

int64_t Statement::Int(int column) const
{
    return m_statement != nullptr ? sqlite3_column_int64(m_statement, column) : 0;
}

// The bytes are copied out because SQLite's pointer is only valid until the next step or reset.
// NULL and zero-length values both give empty text.
std::string Statement::Bytes(int column) const
{
    if (m_statement == nullptr)
        return {};
    const void* data = sqlite3_column_blob(m_statement, column);
    const int size = sqlite3_column_bytes(m_statement, column);
    return data != nullptr && size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                                       : std::string();
}

// An invalid statement reads as NULL in every column.
bool Statement::IsNull(int column) const
{
    return m_statement == nullptr || sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

// NOMUTEX leaves the connection without locks of its own, so callers must serialize its use. On
// failure the handle is kept so LastError can give SQLite's reason.
bool SqliteDb::Open(const std::filesystem::path& path, bool create)
{
    Close();
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    sqlite3* db = nullptr;
    const int result = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    m_db = db;
    if (result != SQLITE_OK)
        return false;
    // Extended codes off: LastErrorCode then compares directly against primary codes such as
    // SQLITE_BUSY.
    sqlite3_extended_result_codes(m_db, 0);
    return true;
}

void SqliteDb::Close()
{
    if (m_db != nullptr) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

bool SqliteDb::Exec(std::string_view sql)
{
    if (m_db == nullptr)
        return false;
    const std::string text(sql);
    return sqlite3_exec(m_db, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// PERSISTENT tells SQLite the statement is kept and reused for a long time. Any failure gives a
// default Statement whose Valid is false.
Statement SqliteDb::Prepare(std::string_view sql)
{
    if (m_db == nullptr)
        return {};
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(
            m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
        != SQLITE_OK)
        return {};
    return {m_db, statement};
}

int64_t SqliteDb::LastInsertId() const
{
    return m_db != nullptr ? sqlite3_last_insert_rowid(m_db) : 0;
}

int64_t SqliteDb::Changes() const
{
    return m_db != nullptr ? sqlite3_changes64(m_db) : 0;
}

std::string SqliteDb::LastError() const
{
    return m_db != nullptr ? sqlite3_errmsg(m_db) : "out of memory";
}

int SqliteDb::LastErrorCode() const
{
    // Masking with 0xFF reduces an extended code to its primary code. With no connection, out of
    // memory is reported, matching LastError.
    return m_db != nullptr ? (sqlite3_errcode(m_db) & 0xFF) : SQLITE_NOMEM;
}

} // namespace kc::records
