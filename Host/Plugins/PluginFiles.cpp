// Per-plug-in JSON files of key to value, written in order off the main thread.

#include "Plugins/PluginFiles.h"

#include "Storage/StoredBytes.h"

#include "Host/HostFolders.h"

#include "Runtime/SerialQueue.h"

#include <condition_variable>
#include <mutex>

namespace vexo::host {

// What the writer hands back: the outcomes of finished writes, waiting for the main thread.
struct PluginFiles::Shared {
    struct Done {
        std::string plugin;
        PluginChanges written;
        PluginFileWritten outcome;
    };

    std::mutex mutex;
    std::condition_variable finished;
    int running = 0;  // writes queued or under way
    std::vector<Done> done;
    PluginFiles* owner = nullptr;  // main thread only; none once the store is gone
    // What the writer keeps of each file it wrote, by file; the writer's thread only.
    std::map<std::filesystem::path, std::optional<PluginFileKept>> kept;
};

PluginFiles::PluginFiles(std::filesystem::path folder, std::string kind, rt::MainLoop& loop, Report report,
                         Written written)
    : folder_(std::move(folder)), kind_(std::move(kind)), loop_(loop), report_(std::move(report)),
      written_(std::move(written)), shared_(std::make_shared<Shared>()),
      writer_(std::make_unique<rt::SerialQueue>("vexo." + kind_)) {
    shared_->owner = this;
}

PluginFiles::~PluginFiles() {
    flush();
    shared_->owner = nullptr;
    writer_.reset();
}

std::filesystem::path PluginFiles::file(const std::string& plugin) const {
    return folder_ / (fileNameFor(plugin) + ".json");
}

PluginFiles::Values& PluginFiles::current(const std::string& plugin) {
    Values& values = values_[plugin];
    if (values.writing && values.read) return values;
    std::optional<PluginFileStamp> now = PluginFileStamp::of(file(plugin));
    if (values.read && *values.read == now) return values;
    std::vector<std::string> setAside;
    values.onDisk = readPluginFile(file(plugin), loop_.clock().wallNow(), setAside);
    for (const std::string& aside : setAside) report_(kind_ + ".corrupt", aside);
    // A file set aside is gone, so what was read is the missing file; one that could not be moved
    // is not read again until it changes.
    values.read = PluginFileStamp::of(file(plugin));
    return values;
}

const base::Json* PluginFiles::find(const std::string& plugin, const std::string& key) {
    Values& values = current(plugin);
    if (auto change = values.unsaved.find(key); change != values.unsaved.end())
        return std::get_if<base::Json>(change->second.get());
    auto found = values.onDisk.find(key);
    return found == values.onDisk.end() ? nullptr : found->second.get();
}

std::optional<std::vector<std::uint8_t>> PluginFiles::bytes(const std::string& plugin, const std::string& key) {
    Values& values = current(plugin);
    if (auto change = values.unsaved.find(key); change != values.unsaved.end()) {
        if (const auto* bytes = std::get_if<std::vector<std::uint8_t>>(change->second.get())) return *bytes;
        if (const auto* parts = std::get_if<StoredParts>(change->second.get())) return joinParts(*parts);
        if (const auto* json = std::get_if<base::Json>(change->second.get())) return bytesFromStored(*json);
        return std::nullopt;
    }
    auto found = values.onDisk.find(key);
    if (found == values.onDisk.end()) return std::nullopt;
    return bytesFromStored(*found->second);
}

std::optional<std::string> PluginFiles::put(const std::string& plugin, const std::string& key,
                                            std::optional<base::Json> value) {
    if (value) return change(plugin, key, PluginValue(std::move(*value)));
    return change(plugin, key, PluginValue());
}

std::optional<std::string> PluginFiles::putBytes(const std::string& plugin, const std::string& key,
                                                 std::optional<std::vector<std::uint8_t>> value) {
    if (value) return change(plugin, key, PluginValue(std::move(*value)));
    return change(plugin, key, PluginValue());
}

std::optional<std::string> PluginFiles::putParts(const std::string& plugin, const std::string& key, StoredParts parts) {
    return change(plugin, key, PluginValue(std::move(parts)));
}

std::optional<std::string> PluginFiles::change(const std::string& plugin, const std::string& key, PluginValue value) {
    Values& values = values_[plugin];
    values.unsaved.insert_or_assign(key, std::make_shared<const PluginValue>(std::move(value)));
    if (values.writing) values.again = true;
    else write(plugin);
    return values.failure;
}

bool PluginFiles::unsaved(const std::string& plugin) const {
    auto found = values_.find(plugin);
    return found != values_.end() && !found->second.unsaved.empty();
}

bool PluginFiles::writing(const std::string& plugin) const {
    auto found = values_.find(plugin);
    return found != values_.end() && found->second.writing;
}

void PluginFiles::whenWritten(const std::string& plugin, std::function<void()> done) {
    auto found = values_.find(plugin);
    if (found == values_.end() || !found->second.writing) return done();
    found->second.whenWritten.push_back(std::move(done));
}

void PluginFiles::whenSaved(const std::string& plugin, std::function<void(std::optional<std::string> failure)> done) {
    // Called by this store alone, at once or when it takes in a write's outcome.
    whenWritten(plugin, [this, plugin, done = std::move(done)] {
        auto found = values_.find(plugin);
        done(found == values_.end() ? std::nullopt : found->second.failure);
    });
}

void PluginFiles::retry() {
    for (auto& [plugin, values] : values_)
        if (!values.unsaved.empty() && !values.writing) write(plugin);
}

void PluginFiles::flush() {
    retry();
    for (;;) {
        waitForWrites();
        deliver();
        bool any = false;
        for (const auto& [plugin, values] : values_) any = any || values.writing;
        if (!any) return;
    }
}

void PluginFiles::waitForWrites() {
    std::unique_lock lock(shared_->mutex);
    shared_->finished.wait(lock, [&] { return shared_->running == 0; });
}

void PluginFiles::write(const std::string& plugin) {
    Values& values = values_[plugin];
    values.writing = true;
    values.again = false;
    {
        std::lock_guard lock(shared_->mutex);
        ++shared_->running;
    }
    writer_->execute([shared = shared_, poster = loop_.poster(), plugin, folder = folder_, file = file(plugin),
                      now = loop_.clock().wallNow(), changes = values.unsaved] {
        PluginFileWritten outcome = writePluginFile(folder, file, now, changes, shared->kept[file]);
        {
            std::lock_guard lock(shared->mutex);
            shared->done.push_back({plugin, changes, std::move(outcome)});
            --shared->running;
        }
        shared->finished.notify_all();
        poster.post([weak = std::weak_ptr<Shared>(shared)] {
            if (auto shared = weak.lock(); shared && shared->owner) shared->owner->deliver();
        });
    });
}

void PluginFiles::deliver() {
    std::vector<Shared::Done> done;
    {
        std::lock_guard lock(shared_->mutex);
        done.swap(shared_->done);
    }
    if (done.empty()) return;
    for (Shared::Done& each : done) apply(each.plugin, each.written, each.outcome);
    // What is left of them, the written changes and the values the files held before, grows with
    // the values: the writer frees it, not the main thread.
    writer_->execute([retired = std::make_shared<std::vector<Shared::Done>>(std::move(done))] {});
}

void PluginFiles::apply(const std::string& plugin, const PluginChanges& written, PluginFileWritten& outcome) {
    for (const std::string& aside : outcome.setAside) report_(kind_ + ".corrupt", aside);
    Values& values = values_[plugin];
    values.writing = false;
    if (!outcome.failure) {
        // Changes made while the file was written are newer than what was written, and stay.
        for (const auto& [key, change] : written)
            if (auto still = values.unsaved.find(key); still != values.unsaved.end() && still->second == change)
                values.unsaved.erase(still);
        // The copy replaced goes back with the outcome, to be freed off the main thread.
        values.onDisk.swap(outcome.values);
        values.read = outcome.stamp;
        values.failure.reset();
    } else {
        values.failure = outcome.failure;
    }
    if (written_) written_(plugin, outcome.failure);
    Values& after = values_[plugin];
    if (after.again && !after.writing) return write(plugin);
    if (after.writing) return;
    std::vector<std::function<void()>> waiting = std::move(after.whenWritten);
    after.whenWritten.clear();
    for (auto& done : waiting) done();
}

}  // namespace vexo::host
