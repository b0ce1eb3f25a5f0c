// The drafts store: unsent composer text kept by key and written to one JSON file after a quiet
// half second.

#include "Kit/Drafts.h"

#include "Kit/MainThread.h"
#include "Kit/StoredEntries.h"

#include "Base/TextCase.h"

#include "Base/Dates.h"
#include "Base/FileIO.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace vexo {

namespace fs = std::filesystem;

namespace {

// Keeps drafts in a map by key and mirrors the whole map to one file. open() merges the file into
// memory, set() and clear() change the map and restart a timer, and save() writes at once. Until
// open() has named a file, changes stay in memory only. When any part of the file could not be
// read, keepAside_ makes the next save move that file away before writing a new one.
constexpr auto saveDelay = std::chrono::milliseconds(500);

bool hasContent(const Draft& draft) {
    // Decides what is stored. A chosen mode alone is enough here, though Draft::isEmpty() calls
    // such a draft empty; a selection alone is not.
    return !base::isBlank(draft.text) || draft.mode || !draft.attachments.empty();
}

// A free name beside the file: "drafts.json.unreadable-2026-01-01T00-00-00Z", numbered when taken.
fs::path asideName(const fs::path& file) {
    std::string stamp = base::formatISO8601(MainThread::loop().clock().wallNow());
    for (char& c : stamp)
        if (c == ':') c = '-';
    fs::path candidate = file;
    candidate += ".unreadable-" + stamp;
    std::error_code error;
    // symlink_status looks at the link itself, so a dangling link also counts as taken. The second
    // file with the same stamp ends in "-2".
    for (int n = 2; fs::exists(fs::symlink_status(candidate, error)); ++n) {
        candidate = file;
        candidate += ".unreadable-" + stamp + "-" + std::to_string(n);
    }
    return candidate;
}

}  // namespace

bool Draft::isEmpty() const { return base::isBlank(text) && attachments.empty(); }

base::Json toJSON(const Draft::Selection& selection) {
    return JSONObjectWriter().field("location", selection.location).field("length", selection.length).finish();
}

void fromJSON(const base::Json& json, Draft::Selection& out) {
    out.location = decodeField<std::int64_t>(json, "location");
    out.length = decodeField<std::int64_t>(json, "length");
}

base::Json toJSON(const Draft& draft) {
    return JSONObjectWriter()
        .field("text", draft.text)
        .field("attachments", draft.attachments)
        .optionalField("selection", draft.selection)
        .optionalField("mode", draft.mode)
        .finish();
}

void fromJSON(const base::Json& json, Draft& out) {
    // Text and attachments are required, and an entry without them is skipped by open(); selection
    // and mode may be absent.
    out.text = decodeField<std::string>(json, "text");
    out.attachments = decodeField<std::vector<std::string>>(json, "attachments");
    out.selection = decodeOptionalField<Draft::Selection>(json, "selection");
    out.mode = decodeOptionalField<std::string>(json, "mode");
}

std::shared_ptr<Drafts> Drafts::shared() {
    // The object must be owned by a shared_ptr: scheduleSave relies on weak_from_this(), and
    // without an owner the timer would find nothing to save.
    static const std::shared_ptr<Drafts> instance = std::make_shared<Drafts>();
    return instance;
}

Drafts::~Drafts() {
    // Only cancels the timer. Whoever needs the last changes on disk calls save() first.
    if (pendingSave_) pendingSave_();
}

void Drafts::open(const URL& file, Log log) {
    url_ = file;
    log_ = std::move(log);
    keepAside_ = false;

    Data bytes;
    try {
        bytes = base::readFile(file.filePath());
    } catch (const base::FileError& error) {
        // No file yet is the normal first start: nothing to report and nothing to keep aside.
        if (error.code().value() == ENOENT) return;
        // It is there but cannot be read now: never overwrite it unseen.
        keepAside_ = true;
        report("drafts.unreadable", error.what());
        return;
    }

    base::Json document;
    try {
        document = readJSONBytes(bytes);
    } catch (const DecodingError& error) {
        keepAside_ = true;
        report("drafts.unreadable", fs::path(file.filePath()).string() + ": " + error.debugDescription());
        return;
    }
    StoredMap<Draft> read = readStoredMap<Draft>(document);
    if (read.unreadableWhole) {
        keepAside_ = true;
        report("drafts.unreadable", fs::path(file.filePath()).string() + ": not a JSON object");
        return;
    }
    for (const base::JsonMember& entry : read.unreadable) {
        // One bad entry is enough to keep the whole file aside: the good ones load, but the next
        // save writes only those and would lose the rest.
        keepAside_ = true;
        try {  // decoded again for the reason the log names
            decodeValue<Draft>(entry.value);
        } catch (const DecodingError& error) {
            report("drafts.entry.skipped", entry.key + ": " + error.what());
        }
    }
    for (auto& [key, draft] : read.entries) {
        // A draft set before the file was opened wins over the stored one.
        if (drafts_.contains(key)) continue;
        // Attachments whose files are gone are dropped first, so a draft that held nothing else
        // then fails the content check and isn't loaded.
        std::erase_if(draft.attachments, [](const std::string& path) {
            std::error_code error;
            return !fs::exists(path, error);
        });
        if (!hasContent(draft)) continue;
        drafts_.emplace(key, std::move(draft));
    }
}

Draft Drafts::operator[](const std::string& key) const {
    // Looks up without inserting, so asking for an unknown key adds no entry and returns an empty
    // draft.
    auto found = drafts_.find(key);
    return found == drafts_.end() ? Draft() : found->second;
}

void Drafts::set(const Draft& draft, const std::string& key) {
    auto found = drafts_.find(key);
    if (hasContent(draft)) {
        // An unchanged draft neither restarts the timer nor causes a write.
        if (found != drafts_.end() && found->second == draft) return;
        drafts_.insert_or_assign(key, draft);
    } else {
        if (found == drafts_.end()) return;
        drafts_.erase(found);
    }
    scheduleSave();
}

void Drafts::clear(const std::string& key) { set(Draft(), key); }

void Drafts::scheduleSave() {
    if (!url_) return;
    // Each change cancels the previous timer: changes at 0, 300 and 400 ms lead to one save at
    // about 900 ms.
    if (pendingSave_) std::exchange(pendingSave_, nullptr)();
    pendingSave_ = MainThread::loop().after(saveDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) self->save();
    });
}

void Drafts::save() {
    // A direct call replaces the waiting save, which would otherwise write the same drafts again.
    if (pendingSave_) std::exchange(pendingSave_, nullptr)();
    if (!url_) return;
    Data bytes;
    try {
        bytes = encodeJSON(drafts_);
    } catch (const EncodingError&) {
        // Encoding comes before any file is touched, so a failure here leaves the old file in
        // place.
        return;
    }
    fs::path file = fs::path(url_->filePath());
    std::error_code error;
    fs::create_directories(file.parent_path(), error);

    if (keepAside_) {
        fs::path aside = asideName(file);
        fs::rename(file, aside, error);
        // A file that is already gone needs no keeping. After any other error keepAside_ stays
        // set, so the next save tries the move again.
        if (error && error != std::errc::no_such_file_or_directory) {
            report("drafts.keepAside.failed", file.string() + ": " + error.message());
            return;  // never overwrite what could not be kept
        }
        if (!error) report("drafts.keptAside", file.string() + " was kept as " + aside.string());
        keepAside_ = false;
    }

    try {
        base::writeFileAtomically(file, bytes);
    } catch (const base::FileError&) {
        // The drafts stay in memory; the next change tries again.
    }
}

void Drafts::report(const std::string& event, const std::string& message) const {
    if (log_) log_(event, message);
}

}  // namespace vexo
