#pragma once
// A thin wrapper over SQLite 3: open, close, update with bound arguments, query with a
// row cursor, last inserted row id. Every value reaches SQL as a bound argument.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

using WQSqlArg = std::variant<int64_t, std::string>;
using WQSqlArgs = std::vector<WQSqlArg>;

class WQResultSet {
public:
    ~WQResultSet();
    WQResultSet(const WQResultSet&) = delete;
    WQResultSet& operator=(const WQResultSet&) = delete;

    bool next();
    int64_t intForColumnIndex(int index) const;
    int64_t intForColumn(const std::string& name) const;
    std::string stringForColumn(const std::string& name) const;

private:
    friend class WQDatabase;
    explicit WQResultSet(sqlite3_stmt* statement) : _statement(statement) {}
    int columnIndex(const std::string& name) const;
    sqlite3_stmt* _statement;
};

class WQDatabase {
public:
    explicit WQDatabase(std::string path);
    ~WQDatabase();

    bool open();  // true when open, also when it already was
    void close();
    bool isOpen() const { return _db != nullptr; }

    bool executeUpdate(const std::string& sql, const WQSqlArgs& args = {});
    // Null when the statement cannot be prepared or bound.
    std::unique_ptr<WQResultSet> executeQuery(const std::string& sql, const WQSqlArgs& args = {});
    int64_t lastInsertRowId() const;
    // Rows changed by the last update.
    int changes() const;
    const std::string& path() const { return _path; }

private:
    sqlite3_stmt* prepare(const std::string& sql, const WQSqlArgs& args);

    std::string _path;
    sqlite3* _db = nullptr;
};
