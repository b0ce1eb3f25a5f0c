// The store's serial file writer, which drops requests older than the last one done for a file.

#include "Store/FileWriter.h"

#include "Base/FileIO.h"

#include "Runtime/ThreadPool.h"

#include <system_error>

namespace vexo::clockwork {

// Turns each write or removal into a numbered request and puts it through perform, either on the
// serial queue or, for writeNow, on the caller's thread. The queued tasks hold copies and the
// shared Done, not the writer itself. The mutex and the last numbers in Done keep the two paths in
// order: if queued write 5 is overtaken by writeNow 6, 5 is dropped when its turn comes.
FileWriter::FileWriter(rt::Poster poster, Failed failed)
    : poster_(std::move(poster)), failed_(std::move(failed)), queue_("clockwork.files", rt::ThreadPool::shared()) {}

FileWriter::~FileWriter() = default;

void FileWriter::write(std::filesystem::path file, Data bytes) {
    Request request{std::move(file), std::move(bytes), next_++};
    queue_.execute([done = done_, request = std::move(request), poster = poster_, failed = failed_] {
        perform(*done, request, poster, failed);
    });
}

void FileWriter::remove(std::filesystem::path file) {
    Request request{std::move(file), std::nullopt, next_++};
    queue_.execute([done = done_, request = std::move(request), poster = poster_, failed = failed_] {
        perform(*done, request, poster, failed);
    });
}

void FileWriter::writeNow(std::filesystem::path file, Data bytes) {
    perform(*done_, Request{std::move(file), std::move(bytes), next_++}, poster_, failed_);
}

void FileWriter::perform(Done& done, const Request& request, const rt::Poster& poster, const Failed& failed) {
    std::lock_guard lock(done.mutex);
    std::uint64_t& last = done.last[request.file];
    if (request.number < last) return;  // a newer request for this file is already done
    // Noted before the attempt, so even a request that fails keeps older ones for its file from
    // running. A file not seen before starts at 0, below the first number, 1.
    last = request.number;
    std::string problem;
    try {
        if (request.bytes) {
            std::error_code madeOrNot;  // a folder that could not be made fails the write itself
            std::filesystem::create_directories(request.file.parent_path(), madeOrNot);
            base::writeFileAtomically(request.file, *request.bytes);
        } else {
            std::error_code error;
            std::filesystem::remove(request.file, error);
            if (error) problem = "Cannot remove " + request.file.string() + ": " + error.message();
        }
    } catch (const std::exception& error) {
        problem = error.what();
    }
    // Posted, not called, since this may be running on the queue's thread.
    if (!problem.empty() && failed) poster.post([failed, problem] { failed(problem); });
}

}  // namespace vexo::clockwork
