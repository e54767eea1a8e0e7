#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The runner drives each server through its standard input and output, one
// line per command and one line per answer:
//     stats
//     ok t_ns=123 data=4567 ...
// An answer starts with "ok" or "error", followed by key=value fields.

// Collects bytes and hands out whole lines (without the line break).
class LineBuffer {
public:
    void feed(const char* data, size_t size) { buffer_.append(data, size); }
    bool next(std::string& line);

private:
    std::string buffer_;
};

std::vector<std::string> splitWords(const std::string& line);

// The key=value fields of an answer line.
std::map<std::string, std::string> parseFields(const std::string& line);

// Builds one answer line.
class Reply {
public:
    explicit Reply(const char* status = "ok") : line_(status) {}
    Reply& add(const char* key, int64_t value);
    Reply& add(const char* key, double value);
    Reply& add(const char* key, const std::string& value);
    // The line with its line break.
    std::string text() const { return line_ + '\n'; }

private:
    std::string line_;
};

// Writes the whole string to a descriptor (blocking).
bool writeAll(int fd, const std::string& text);

// Reads what standard input holds now and writes to standard output what
// `answer` says to each whole command line; false once the input ended.
bool answerCommands(LineBuffer& input, const std::function<std::string(const std::string&)>& answer);

} // namespace bench
