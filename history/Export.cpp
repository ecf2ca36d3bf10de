/*
 * Turns history records into CSV or JSON text for export. RecordsCsv writes a header row and one
 * row per record with CR LF line ends, quoting fields through CsvField. RecordsJson writes an
 * array of one object per record, escaping strings through JsonString. Missing numbers and missing
 * register sets become empty cells in CSV and null in JSON.
 */
#include "history/Export.h"

#include <cstdio>

namespace klt::history {
namespace {

// Quotes only when needed: a comma, quote or line break, or a leading =, +, - or @. A field that
// starts like a formula also gets an apostrophe inside the quotes, so =SUM(A1) becomes
// "'=SUM(A1)"; quotes are doubled, so a"b becomes "a""b".
std::string CsvField(const std::string& text) {
    // A field that begins like a formula would run as one in a spreadsheet.
    const bool formula = !text.empty() && std::string("=+-@").find(text.front()) != std::string::npos;
    if (!formula && text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    if (formula)
        quoted += '\'';
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

// An absent number gives an empty cell.
std::string Number(const std::optional<std::int64_t>& number) {
    return number ? std::to_string(*number) : std::string();
}

std::string JsonString(const std::string& text) {
    std::string json = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            json += escaped;
        } else {
            json += c;
        }
    }
    return json + '"';
}

std::string JsonRegisters(const std::optional<Registers>& registers) {
    if (!registers)
        return "null";
    std::string json = "[";
    for (std::size_t index = 0; index < registers->size(); ++index)
        json += (index ? ", " : "") + std::to_string((*registers)[index]);
    return json + "]";
}

std::string JsonNumber(const std::optional<std::int64_t>& number) {
    return number ? std::to_string(*number) : std::string("null");
}

} // namespace

std::string RecordsCsv(const std::vector<Record>& records) {
    std::string csv = "id,time_utc,station,user,program,port,factory_number,firmware,action,outcome,message,"
                      "file_name,file_sha256,comment";
    // Register columns follow the fourteen fixed ones: before_0, before_1 and so on, then the same
    // run for after.
    for (const char* side : {"before", "after"})
        for (int reg = 0; reg < kRegisterCount; ++reg)
            csv += std::string(",") + side + "_" + std::to_string(reg);
    csv += "\r\n";
    for (const Record& record : records) {
        for (const std::string& field :
             {record.id, record.timeUtc, record.station, record.user, record.program, record.port,
              Number(record.factoryNumber), Number(record.firmware), std::string(ActionName(record.action)),
              std::string(OutcomeName(record.outcome)), record.message, record.fileName, record.fileSha256,
              record.comment})
            csv += CsvField(field) + ',';
        // An absent register set leaves its cells empty, so every row keeps as many cells as the
        // header.
        for (const auto* registers : {&record.before, &record.after})
            for (int reg = 0; reg < kRegisterCount; ++reg)
                csv += (*registers ? std::to_string((**registers)[static_cast<std::size_t>(reg)])
                                   : std::string()) +
                       ',';
        // Each cell ends in a comma, so the last comma is replaced by CR and LF follows, ending
        // the row with CR LF like the header.
        csv.back() = '\r';
        csv += '\n';
    }
    return csv;
}

std::string RecordsJson(const std::vector<Record>& records) {
    std::string json = "[";
    for (std::size_t index = 0; index < records.size(); ++index) {
        const Record& r = records[index];
        // Objects are separated by a comma and a line break and indented by two spaces.
        json += index ? ",\n  {" : "\n  {";
        json += "\"id\": " + JsonString(r.id) + ", \"time_utc\": " + JsonString(r.timeUtc) +
                ", \"station\": " + JsonString(r.station) + ", \"user\": " + JsonString(r.user) +
                ", \"program\": " + JsonString(r.program) + ", \"port\": " + JsonString(r.port) +
                ", \"factory_number\": " + JsonNumber(r.factoryNumber) +
                ", \"firmware\": " + JsonNumber(r.firmware) +
                ", \"action\": " + JsonString(std::string(ActionName(r.action))) +
                ", \"outcome\": " + JsonString(std::string(OutcomeName(r.outcome))) +
                ", \"message\": " + JsonString(r.message) + ", \"file_name\": " + JsonString(r.fileName) +
                ", \"file_sha256\": " + JsonString(r.fileSha256) + ", \"comment\": " + JsonString(r.comment) +
                ", \"registers_before\": " + JsonRegisters(r.before) +
                ", \"registers_after\": " + JsonRegisters(r.after) + "}";
    }
    // An empty list gives "[]" on one line; otherwise the closing bracket gets a line of its own.
    json += records.empty() ? "]\n" : "\n]\n";
    return json;
}

} // namespace klt::history
