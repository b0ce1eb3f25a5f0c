// Fuzzes the transcript parsers through the incremental reader: the input is a transcript file read
// by a Claude Code reader and a Codex reader, with small chunks so that short inputs reach the
// doubling and the skipping of long lines, in one pass and again in two halves. Nothing may crash,
// and reading in two passes must give what one pass gives (ids aside).

#include "Transcripts/Reader.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Equal but for entry ids, which records without their own id get at random.
bool sameContent(const vexo::transcripts::LogContent& a, const vexo::transcripts::LogContent& b) {
    if (a.model != b.model || a.cwd != b.cwd || a.title != b.title || a.entries.size() != b.entries.size()) return false;
    for (std::size_t at = 0; at < a.entries.size(); ++at)
        if (a.entries[at].kind != b.entries[at].kind || a.entries[at].at != b.entries[at].at) return false;
    return true;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    return ::write(fd, data, size) == static_cast<ssize_t>(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vexo::transcripts::ReaderLimits limits{.chunk = 64, .longestLine = 1024};
    for (const char* agent : {"claude", "codex"}) {
        int fd = ::memfd_create("transcript", MFD_CLOEXEC);
        if (fd < 0) return 0;
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        vexo::transcripts::Reader whole(agent, limits);
        vexo::transcripts::Reader halves(agent, limits);
        if (writeAll(fd, data, size / 2)) {
            halves.fold(path);
            if (writeAll(fd, data + size / 2, size - size / 2)) {
                halves.fold(path);
                whole.fold(path);
                if (whole.offset() == halves.offset() && !sameContent(whole.log().content(), halves.log().content()))
                    std::abort();
            }
        }
        ::close(fd);
    }
    return 0;
}
