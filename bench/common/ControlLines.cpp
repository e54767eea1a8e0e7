/*
 * Helpers for the control channel, which carries one command per line. answerCommands reads
 * whatever standard input holds, LineBuffer keeps partial lines across reads and yields whole
 * ones, and each line's answer is written out in order. Answers are usually built with Reply as a
 * status followed by key=value fields.
 */
#include "bench/common/ControlLines.h"

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <unistd.h>

namespace bench {

// A line without its break stays buffered for a later feed. One trailing carriage return is
// dropped, so CRLF input gives the same lines.
bool LineBuffer::next(std::string& line)
{
    const size_t end = buffer_.find('\n');
    if (end == std::string::npos)
        return false;
    line.assign(buffer_, 0, end);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    buffer_.erase(0, end + 1);
    return true;
}

std::vector<std::string> splitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Each word is split at its first '=', so a value may itself contain '='. Words without one, such
// as the status, are ignored, and a repeated key keeps its last value: "ok a=1 b=x=y" gives a=1
// and b=x=y.
std::map<std::string, std::string> parseFields(const std::string& line)
{
    std::map<std::string, std::string> fields;
    for (const std::string& w : splitWords(line)) {
        const size_t eq = w.find('=');
        if (eq != std::string::npos)
            fields[w.substr(0, eq)] = w.substr(eq + 1);
    }
    return fields;
}

Reply& Reply::add(const char* key, int64_t value)
{
    line_ += ' ';
    line_ += key;
    line_ += '=';
    line_ += std::to_string(value);
    return *this;
}

Reply& Reply::add(const char* key, double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f", value);
    return add(key, std::string(buf));
}

Reply& Reply::add(const char* key, const std::string& value)
{
    line_ += ' ';
    line_ += key;
    line_ += '=';
    line_ += value;
    return *this;
}

bool writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Each call does one read of at most 4096 bytes, so a longer line is completed over several calls.
// A read error counts as the end of input.
bool answerCommands(LineBuffer& input, const std::function<std::string(const std::string&)>& answer)
{
    char buf[4096];
    const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
    if (got <= 0)
        return false;
    input.feed(buf, size_t(got));
    for (std::string line; input.next(line);)
        writeAll(STDOUT_FILENO, answer(line));
    return true;
}

} // namespace bench
