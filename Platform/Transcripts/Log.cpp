// The log of a transcript: entries in shared chunks, results joined to their calls, cut texts.

#include "Transcripts/Log.h"

#include "Base/Graphemes.h"
#include "Base/TextShaping.h"

#include <atomic>

namespace vexo::transcripts {

// Stores log entries in chunks that copies of the list can share, and copies a chunk only when it
// is written while another holder still has it. Appending and replacing both get their chunk here,
// so earlier snapshots keep their content. The log on top remembers where each tool call sits,
// joins a later result to it by replacing the entry, and raises a change counter when its content
// changes.
Entries::Chunk& Entries::writable(std::size_t index) {
    std::shared_ptr<Chunk>& chunk = chunks_[index];
    if (chunk.use_count() == 1) {
        // Another holder that just let go may have read the chunk on its own thread: see its
        // reads as done before writing.
        std::atomic_thread_fence(std::memory_order_acquire);
        return *chunk;
    }
    auto copy = std::make_shared<Chunk>();
    // Assigning alone could leave no spare room, so the copy gets full chunk capacity for later
    // appends.
    copy->reserve(chunkSize);
    copy->assign(chunk->begin(), chunk->end());
    chunk = std::move(copy);
    return *chunk;
}

void Entries::push_back(Entry entry) {
    auto made = std::make_shared<const Entry>(std::move(entry));
    // A new chunk opens when the size is a multiple of chunkSize, zero included, so only the last
    // chunk can be partly filled and index / chunkSize finds the right one.
    if (size_ % chunkSize == 0) {
        chunks_.push_back(std::make_shared<Chunk>());
        chunks_.back()->reserve(chunkSize);
    }
    writable(chunks_.size() - 1).push_back(std::move(made));
    ++size_;
}

void Entries::replace(std::size_t index, Entry entry) {
    writable(index / chunkSize)[index % chunkSize] = std::make_shared<const Entry>(std::move(entry));
}

bool operator==(const Entries& a, const Entries& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t c = 0; c < a.chunks_.size(); ++c) {
        const Entries::Chunk& left = *a.chunks_[c];
        const Entries::Chunk& right = *b.chunks_[c];
        // Snapshots of one log often share chunks, and a shared chunk is equal without looking
        // inside. Equal sizes already mean equal chunk counts.
        if (&left == &right) continue;
        for (std::size_t i = 0; i < left.size(); ++i)
            if (left[i] != right[i] && !(*left[i] == *right[i])) return false;
    }
    return true;
}

void Log::append(Entry entry) {
    // The size before the append is the new entry's index, and the id must be read before the
    // entry is moved. A repeated id points to the latest call.
    if (entry.tool()) calls_[entry.id] = content_.entries.size();
    content_.entries.push_back(std::move(entry));
    ++changes_;
}

void Log::finish(std::string_view call, std::string_view result, bool failed) {
    if (calls_.empty()) return;
    auto found = calls_.find(std::string(call));
    if (found == calls_.end()) return;
    const Entry& entry = content_.entries[found->second];
    const Tool* tool = entry.tool();
    if (!tool) return;
    std::string kept = cut(result);
    // Compared in cut form, so a repeated result does not count as a change.
    if (tool->result == kept && tool->failed == failed) return;
    Tool finished = *tool;
    finished.result = std::move(kept);
    finished.failed = failed;
    content_.entries.replace(found->second, Entry{entry.id, std::move(finished), entry.at});
    ++changes_;
}

void Log::set(std::optional<std::string>& field, std::string value) {
    if (field == value) return;
    field = std::move(value);
    ++changes_;
}

void Log::setModel(std::string model) { set(content_.model, std::move(model)); }
void Log::setCwd(std::string cwd) {
    // A folder with a control character in it is not one the system can be sent to.
    if (!base::text::hasControlCharacter(cwd)) set(content_.cwd, std::move(cwd));
}
void Log::setTitle(std::string title) { set(content_.title, std::move(title)); }

std::string Log::cut(std::string_view text, std::size_t limit) {
    std::string_view kept = base::graphemePrefix(text, limit);
    // An equal size means nothing was dropped; otherwise the ellipsis goes on its own line, on top
    // of the limit.
    if (kept.size() == text.size()) return std::string(text);
    return std::string(kept) + "\n\xE2\x80\xA6";
}

}  // namespace vexo::transcripts
