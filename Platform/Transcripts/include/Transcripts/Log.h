#pragma once

// `Log`: the parsed state of one transcript (its entries in order, and the model, working folder
// and title found on the way), which a parser updates record by record. A tool's result arrives
// after its call; the log joins them by call id. Texts kept from tools are cut at `keep`
// characters.
//
// `Entries` holds the entries in shared, immutable chunks: a copy costs one pointer per chunk and
// shares every text and picture, so a reader can hand each change of a long transcript to the main
// thread without copying it. A changed entry or a new one copies only its own chunk.
//
// A log belongs to one reader and is used on one thread at a time; its copies (LogContent) may
// travel to any thread.

#include "Transcripts/Entry.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vexo::transcripts {

class Entries {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;

        Iterator() = default;
        reference operator*() const { return (*owner_)[index_]; }
        pointer operator->() const { return &(*owner_)[index_]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            ++index_;
            return was;
        }
        friend bool operator==(const Iterator& a, const Iterator& b) { return a.index_ == b.index_; }

    private:
        friend class Entries;
        Iterator(const Entries* owner, std::size_t index) : owner_(owner), index_(index) {}
        const Entries* owner_ = nullptr;
        std::size_t index_ = 0;
    };

    static constexpr std::size_t chunkSize = 256;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Entry& operator[](std::size_t index) const { return *(*chunks_[index / chunkSize])[index % chunkSize]; }
    const Entry& back() const { return (*this)[size_ - 1]; }
    // The entry at `index` as shared: views keep it without copying its texts.
    std::shared_ptr<const Entry> share(std::size_t index) const { return (*chunks_[index / chunkSize])[index % chunkSize]; }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, size_); }

    void push_back(Entry entry);
    void replace(std::size_t index, Entry entry);

    // Element by element; shared chunks and shared entries compare without looking inside.
    friend bool operator==(const Entries& a, const Entries& b);

private:
    using Chunk = std::vector<std::shared_ptr<const Entry>>;
    // The chunk at `index`, copied first unless this list is its only holder.
    Chunk& writable(std::size_t index);

    std::vector<std::shared_ptr<Chunk>> chunks_;
    std::size_t size_ = 0;
};

// What a log shows its readers: everything but the call map.
struct LogContent {
    Entries entries;
    std::optional<std::string> model;
    std::optional<std::string> cwd;
    std::optional<std::string> title;

    friend bool operator==(const LogContent&, const LogContent&) = default;
};

class Log {
public:
    // Characters kept of a tool's input or result.
    static constexpr std::size_t keep = 6000;

    const Entries& entries() const { return content_.entries; }
    const std::optional<std::string>& model() const { return content_.model; }
    const std::optional<std::string>& cwd() const { return content_.cwd; }
    const std::optional<std::string>& title() const { return content_.title; }
    const LogContent& content() const { return content_; }

    // Appends at the end; a tool entry also becomes the one its id's result goes to.
    void append(Entry entry);
    // Sets the result and failure of the tool entry of `call`, the result cut at `keep`
    // characters; a call never appended, or an id that names no tool entry, changes nothing.
    void finish(std::string_view call, std::string_view result, bool failed);
    void setModel(std::string model);
    void setCwd(std::string cwd);
    void setTitle(std::string title);

    // Raised by every change of the content: readers compare it to learn whether to deliver.
    std::uint64_t changes() const { return changes_; }

    // The text when it has at most `limit` characters; else its first `limit` characters followed
    // by a line feed and an ellipsis.
    static std::string cut(std::string_view text, std::size_t limit = keep);

private:
    void set(std::optional<std::string>& field, std::string value);

    LogContent content_;
    std::unordered_map<std::string, std::size_t> calls_;
    std::uint64_t changes_ = 0;
};

}  // namespace vexo::transcripts
