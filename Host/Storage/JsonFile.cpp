// Tolerant reading and atomic writing of the host's JSON files.

#include "Storage/JsonFile.h"

#include "Base/FileIO.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include <cstring>
#include <stdexcept>

namespace vexo::host {

namespace {

// The time as a file name part: "2026-01-01T000000Z".
std::string stamp(base::Date now) {
    std::string text = base::formatISO8601(now);
    std::erase(text, ':');
    return text;
}

// Tries the plain name first, then "-2" up to "-999": a second "a.json.corrupt-2026-01-01T000000Z"
// in the same second becomes "a.json.corrupt-2026-01-01T000000Z-2". A false result from the rename
// moves on to the next number, while a FileError ends the search at once.
std::optional<std::filesystem::path> moveAside(const std::filesystem::path& file, base::Date now) {
    const std::string base = file.filename().string() + ".corrupt-" + stamp(now);
    for (int attempt = 1; attempt < 1000; ++attempt) {
        std::filesystem::path target = file.parent_path() / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
        try {
            if (base::renameWithoutReplacing(file, target)) return target;
        } catch (const base::FileError&) {
            return std::nullopt;  // the caller reports the file as not moved
        }
    }
    return std::nullopt;
}

}  // namespace

std::string SetAside::describe(const std::filesystem::path& file) const {
    return file.string() + ": " + reason + "; " +
           (movedTo ? "kept as " + movedTo->string() : std::string("could not be moved"));
}

std::optional<base::Json> readJsonFile(const std::filesystem::path& file, base::Date now,
                                       const std::function<bool(const base::Json&)>& accept,
                                       const std::function<void(const SetAside&)>& setAside) {
    std::string reason;
    try {
        // Reading, parsing and the `accept` test share one try block, so each way to fail only has
        // to fill in `reason` and reach the common ending below.
        base::Json value = base::parseJson(base::readTextFile(file));
        if (accept(value)) return value;
        reason = "not the expected kind of JSON value";
    } catch (const base::FileError& error) {
        // Tested before a reason is set: a missing file returns here, so nothing is renamed and
        // `setAside` is not called.
        if (error.code() == std::errc::no_such_file_or_directory) return std::nullopt;
        reason = error.what();
    } catch (const std::exception& error) {
        reason = std::string("not JSON (") + error.what() + ")";
    }
    // The move is made while the argument is built, so `setAside` already learns where the file
    // went, or that it stayed.
    setAside(SetAside{reason, moveAside(file, now)});
    return std::nullopt;
}

void writeJsonFile(const std::filesystem::path& file, const base::Json& value) {
    std::optional<std::string> text = base::writeJson(value);
    // Thrown before the file is touched, so the earlier contents stay.
    if (!text) throw std::invalid_argument("a number that is not finite cannot be written to " + file.string());
    writeJsonText(file, *text);
}

void writeJsonText(const std::filesystem::path& file, std::string_view text) {
    std::error_code error;
    // The error is not examined here; when the folder is still missing, the write below is the
    // step that fails.
    std::filesystem::create_directories(file.parent_path(), error);
    base::writeFileAtomically(file, text);
}

}  // namespace vexo::host
