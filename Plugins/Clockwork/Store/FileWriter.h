#pragma once

// The store's one writer of its files: writes and removals run in the order they are asked for, one
// at a time, off the main thread, each file replaced atomically. Every request takes a number when
// it is made; a request older than the last one done for its file is dropped, so a write made now
// (`writeNow`, on the calling thread, for the last save on the way out) is never undone by an
// older one still queued. Failures are handed to `failed` on the main loop. Owned by the store;
// destroying the writer waits for what is queued. Requests from the main thread only.

#include "Kit/Forward.h"

#include "Runtime/MainLoop.h"
#include "Runtime/SerialQueue.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vexo::clockwork {

class FileWriter {
public:
    using Failed = std::function<void(const std::string& message)>;

    FileWriter(rt::Poster poster, Failed failed);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Writes the bytes to the file, making its folder (and the folders above) first.
    void write(std::filesystem::path file, Data bytes);
    // Removes the file; a missing file is no failure.
    void remove(std::filesystem::path file);
    // Writes the bytes on the calling thread before it returns.
    void writeNow(std::filesystem::path file, Data bytes);

private:
    struct Request {
        std::filesystem::path file;
        std::optional<Data> bytes;  // nothing: remove
        std::uint64_t number = 0;
    };
    struct Done {
        std::mutex mutex;  // held for the whole of each request, so two never overlap
        std::map<std::filesystem::path, std::uint64_t> last;
    };
    static void perform(Done& done, const Request& request, const rt::Poster& poster, const Failed& failed);

    rt::Poster poster_;
    Failed failed_;
    std::shared_ptr<Done> done_ = std::make_shared<Done>();
    std::uint64_t next_ = 1;
    rt::SerialQueue queue_;
};

}  // namespace vexo::clockwork
