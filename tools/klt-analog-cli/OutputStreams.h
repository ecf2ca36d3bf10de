#pragma once

#include "CommandLine.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

// How the tool's two outputs reach whoever reads them: a production log through a pipe, a
// script that wants its errors as JSON.
namespace klt::cli {

// Standard output handed on line by line. The C library buffers a pipe in blocks of several
// kilobytes, so a log would see every line of a load only at its end; and Windows' runtime
// has no line buffering of its own (_IOLBF buffers fully there).
class LineFlushingBuffer : public std::streambuf {
public:
    explicit LineFlushingBuffer(std::FILE* file) : file_(file) {}

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    std::FILE* file_;
};

// What is known of the sensor a command works on, for error reports that a script reads.
struct SensorContext {
    std::string port;
    std::optional<std::int32_t> factoryNumber;
};
SensorContext& CurrentSensorContext();

// With --json, what the tool would say on the error output is held back and said as one JSON
// object on one line once the command is over (ErrorReport), so that a script can parse it.
class JsonErrorCollector : public std::streambuf {
public:
    // The lines said, without the program's name before them.
    std::vector<std::string> Lines() const;

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;

private:
    std::string text_;
};

// {"error": the last line said, "exit": N, "command": ..., "port": ..., "factoryNumber": ...,
// "file": ..., "usage": the usage line after a wrong command line, "messages": the lines said
// before the error}, one line. A command that succeeded but said something gives "exit": 0 and
// the messages; one that said nothing and succeeded, nothing.
std::string ErrorReport(const std::vector<std::string>& lines, int exitCode, const Invocation& invocation);

// Whether the command line asks for JSON: --json before any "--", even on a line that is
// otherwise wrong, so that a script gets its wrong command line as JSON too.
bool WantsJson(const std::vector<std::string>& arguments);

} // namespace klt::cli
