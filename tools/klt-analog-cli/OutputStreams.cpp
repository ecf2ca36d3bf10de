/*
 * Sends the tool's two outputs through stream buffers and builds the JSON error report from what
 * was held back. LineFlushingBuffer writes straight to a C FILE and flushes whenever a newline
 * passes through it. JsonErrorCollector only accumulates text; once the command is over, Lines
 * splits that text and ErrorReport turns the lines, the exit code and the shared SensorContext
 * into one JSON line. CurrentSensorContext is the single process-wide context that SensorLink
 * fills in and ErrorReport reads.
 */
#include "OutputStreams.h"

#include "CellValues.h"

#include <algorithm>
#include <cstring>

namespace klt::cli {

// An EOF here is a flush request that carries no character, and not_eof tells the stream that
// nothing failed.
int LineFlushingBuffer::overflow(int c) {
    if (c == traits_type::eof())
        return traits_type::not_eof(c);
    if (std::fputc(c, file_) == EOF)
        return traits_type::eof();
    if (c == '\n')
        std::fflush(file_);
    return c;
}

// A block goes out in one fwrite and is flushed if it holds any newline, so for "a\nb" the
// trailing "b" is flushed too; returning fwrite's count lets the stream see a short write.
std::streamsize LineFlushingBuffer::xsputn(const char* text, std::streamsize count) {
    const std::size_t size = static_cast<std::size_t>(count);
    const std::size_t written = std::fwrite(text, 1, size, file_);
    if (std::memchr(text, '\n', size))
        std::fflush(file_);
    return static_cast<std::streamsize>(written);
}

int LineFlushingBuffer::sync() {
    return std::fflush(file_) == 0 ? 0 : -1;
}

SensorContext& CurrentSensorContext() {
    static SensorContext context;
    return context;
}

int JsonErrorCollector::overflow(int c) {
    if (c != traits_type::eof())
        text_ += static_cast<char>(c);
    return traits_type::not_eof(c);
}

std::streamsize JsonErrorCollector::xsputn(const char* text, std::streamsize count) {
    text_.append(text, static_cast<std::size_t>(count));
    return count;
}

// Text is split on '\n' and a last line without a newline is kept. Empty lines are dropped, and
// the program prefix is removed only at a line's start.
std::vector<std::string> JsonErrorCollector::Lines() const {
    const std::string prefix = std::string(kProgramName) + ": ";
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text_.size()) {
        std::size_t end = text_.find('\n', start);
        if (end == std::string::npos)
            end = text_.size();
        std::string line = text_.substr(start, end - start);
        if (line.starts_with(prefix))
            line.erase(0, prefix.size());
        if (!line.empty())
            lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

// Only the last usage line is kept. On failure, the last other message becomes "error" and is
// popped, so it is not repeated under "messages".
std::string ErrorReport(const std::vector<std::string>& lines, int exitCode, const Invocation& invocation) {
    std::vector<std::string> messages;
    std::string usage;
    for (const std::string& line : lines) {
        if (line.starts_with("usage: "))
            usage = line;
        else
            messages.push_back(line);
    }
    if (exitCode == ExitSuccess && messages.empty())
        return {};
    Json report = Json::object();
    if (exitCode != ExitSuccess) {
        // A failure that said nothing on its own still gets its line: verify's differences are
        // its result, listed on standard output.
        std::string error = "the command ended with exit code " + std::to_string(exitCode);
        if (invocation.entry && invocation.entry->command == Command::Verify && !invocation.arguments.empty())
            error = "the sensor differs from " + invocation.arguments.front();
        report["error"] = messages.empty() ? error : messages.back();
        if (!messages.empty())
            messages.pop_back();
    }
    report["exit"] = exitCode;
    if (invocation.entry)
        report["command"] = std::string(invocation.entry->name);
    const SensorContext& sensor = CurrentSensorContext();
    // The name the link opened wins over the typed one, so "com 3" is reported as COM3.
    if (!sensor.port.empty())
        report["port"] = sensor.port;
    else if (invocation.port)
        report["port"] = *invocation.port;
    if (sensor.factoryNumber)
        report["factoryNumber"] = *sensor.factoryNumber;
    if (invocation.entry && invocation.entry->arguments == "FILE" && !invocation.arguments.empty())
        report["file"] = invocation.arguments.front();
    if (!usage.empty())
        report["usage"] = usage;
    if (!messages.empty())
        report["messages"] = messages;
    return JsonLine(report);
}

// The scan runs left to right, so ["--", "--json"] gives false.
bool WantsJson(const std::vector<std::string>& arguments) {
    for (const std::string& word : arguments) {
        if (word == "--")
            return false;
        if (word == "--json")
            return true;
    }
    return false;
}

} // namespace klt::cli
