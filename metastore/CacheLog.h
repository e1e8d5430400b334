#pragma once
// The log lines every cache class writes about its SQLite file: a failed statement, an unexpected
// failure and a change made, under the class's module and "<Class>::<operation>" as the function.
#include <string>

class CppSQLite3Exception;

namespace Metastore {

class CacheLog {
public:
    // Both texts must outlive the object; the caches pass literals.
    constexpr CacheLog(const char* module, const char* owner) : module_(module), owner_(owner) {}

    const char* module() const { return module_; }
    // "<owner>::<operation>", the function named in the cache's log lines.
    std::string function(const char* operation) const;

    void failure(const char* operation, const CppSQLite3Exception& e) const;
    void unknown(const char* operation) const;
    // A statement that changed rows, with the count and the statement itself.
    void modify(const char* operation, int changed, const std::string& sql) const;

private:
    const char* module_;
    const char* owner_;
};

}  // namespace Metastore
