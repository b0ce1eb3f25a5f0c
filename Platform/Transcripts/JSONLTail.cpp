// The backward and head readers of JSON-lines files.

#include "Transcripts/JSONLTail.h"

#include "LineCondenser.h"
#include "Transcripts/LineReader.h"

#include "Base/Json.h"
#include "Base/JsonError.h"
#include "Base/JsonParser.h"
#include "Base/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::transcripts::JSONLTail {
namespace {

// Reads up to `length` bytes at `offset` into the end of `into`; a failed read adds nothing.
void readTailBytes(int fd, std::uint64_t offset, std::uint64_t length, std::string& into) {
    std::size_t start = into.size();
    into.resize(start + length);
    std::size_t got = 0;
    while (got < length) {
        ssize_t n = ::pread(fd, into.data() + start + got, length - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    into.resize(start + got);
}

// Parses one piece of `buffer` as a record and visits it; false for a piece that is no record. A
// piece longer than the line reader's whole line is condensed first, as the line reader does, so a
// line of many megabytes never becomes a value tree of its size.
bool visitTailPiece(base::JsonParser& parser, std::optional<LineCondenser>& condenser, const std::string& buffer,
                    std::size_t from, std::size_t to, const Visitor& visit, bool& stop) {
    if (from == to) return false;
    std::string_view text(buffer.data() + from, to - from);
    std::size_t padding = buffer.capacity() - to;
    if (text.size() > LineReader::wholeLine) {
        if (!condenser) condenser.emplace(LineCondenser::Limits{.padding = base::kJsonPadding});
        condenser->reset();
        condenser->feed(text);
        std::optional<std::string_view> condensed = condenser->finish();
        if (!condensed) return false;  // too much of it is structure to keep
        text = *condensed;
        padding = base::kJsonPadding;
    }
    try {
        base::Json record = parser.parse(text, padding);
        if (!record.asObject()) return false;
        stop = visit(record);
        return true;
    } catch (const base::JsonError&) {
        return false;  // a broken or half-written line costs that line only
    }
}

}  // namespace

bool scan(const std::filesystem::path& path, const Visitor& visit, Windows windows) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || info.st_size <= 0) return false;
    const auto size = static_cast<std::uint64_t>(info.st_size);

    base::JsonParser parser;
    std::optional<LineCondenser> condenser;
    std::uint64_t end = size;
    std::uint64_t length = std::max<std::uint64_t>(windows.start, 1);
    std::string carried;
    std::string buffer;
    while (true) {
        const bool startsInside = end > length;  // the window begins after the start of the file
        const std::uint64_t offset = startsInside ? end - length : 0;

        buffer.clear();
        buffer.reserve(end - offset + carried.size() + base::kJsonPadding);
        readTailBytes(fd.get(), offset, end - offset, buffer);
        buffer += carried;

        // Pieces between line feeds, newest first; the first piece of a window that starts inside
        // the file may be the end of a line that began before it, so it waits for the next window.
        std::size_t firstEnd = std::min(buffer.find('\n'), buffer.size());
        std::size_t pieceEnd = buffer.size();
        while (true) {
            std::size_t cut = pieceEnd == 0 ? std::string::npos : buffer.rfind('\n', pieceEnd - 1);
            std::size_t pieceStart = cut == std::string::npos ? 0 : cut + 1;
            if (pieceStart == 0 && startsInside) break;
            bool stop = false;
            visitTailPiece(parser, condenser, buffer, pieceStart, pieceEnd, visit, stop);
            if (stop) return true;
            if (pieceStart == 0) break;
            pieceEnd = pieceStart - 1;
        }
        carried = startsInside ? buffer.substr(0, firstEnd) : std::string();

        if (size - offset >= windows.limit || !startsInside) return false;
        length *= 2;
        end = offset;
    }
}

void head(const std::filesystem::path& path, const Visitor& visit, std::size_t bytes) {
    base::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return;
    std::string buffer;
    buffer.reserve(bytes + base::kJsonPadding);
    readTailBytes(fd.get(), 0, bytes, buffer);
    // A read that filled the count may have cut its last line.
    std::size_t usable = buffer.size() >= bytes ? buffer.rfind('\n') : buffer.size();
    if (usable == std::string::npos) return;

    base::JsonParser parser;
    std::optional<LineCondenser> condenser;
    std::size_t from = 0;
    while (from <= usable) {
        std::size_t to = std::min(buffer.find('\n', from), usable);
        bool stop = false;
        visitTailPiece(parser, condenser, buffer, from, to, visit, stop);
        if (stop) return;
        from = to + 1;
    }
}

}  // namespace vexo::transcripts::JSONLTail
