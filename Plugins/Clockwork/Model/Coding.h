#pragma once

// The pieces this plug-in's JSON records are read and written with: dates as ISO 8601 text in UTC
// with whole seconds, UUIDs as upper-case text (read in either case), typed reads of members, and
// decoding errors that name where in a record they arose ("nodes[1].values.at: No value").
// Pure functions, any thread.

#include "Kit/Coding.h"

#include "Base/Json.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vexo::clockwork {

class RecordError : public DecodingError {
public:
    RecordError(Kind kind, std::string reason, std::string path);
    ~RecordError() override;

    // Why, without where: "No value".
    const std::string& reason() const { return reason_; }
    // Where, from the record's top: "nodes[1].values.at"; empty at the top.
    const std::string& path() const { return path_; }

private:
    std::string reason_;
    std::string path_;
};

// The error thrown by `read`, its path led by `component` (a key, or "[index]").
RecordError within(std::string_view component, const DecodingError& error);

// Runs `read` and names `component` in the path of a DecodingError it throws.
template <class Read>
auto reading(std::string_view component, Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const DecodingError& error) {
        throw within(component, error);
    }
}

// How a record writes its dates: ISO 8601 text (the files), or seconds since 1 January 2001 UTC as
// a number (the steps on the pasteboard).
enum class DateForm { text, referenceSeconds };

base::Json dateJSON(Date date, DateForm form = DateForm::text);
base::Json uuidJSON(const UUID& id);

// The member under the key: keyNotFound when missing, valueNotFound when null, typeMismatch when
// `object` is no object. Callers name the key in the path (`reading`).
const base::Json& requiredMember(const base::Json& object, std::string_view key);
// The member under the key; null when missing or null.
const base::Json* presentMember(const base::Json& object, std::string_view key);

std::string readText(const base::Json& json);
bool readBool(const base::Json& json);
// A JSON integer that fits a signed 64-bit integer; a fraction or exponent, or a larger integer,
// fails.
std::int64_t readInteger(const base::Json& json);
// Any JSON number that fits a double.
double readNumber(const base::Json& json);
Date readDate(const base::Json& json, DateForm form = DateForm::text);
UUID readUUID(const base::Json& json);

}  // namespace vexo::clockwork
