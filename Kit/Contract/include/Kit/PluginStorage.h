#pragma once

// A plug-in's stored values: any JSON-codable value per key, kept by the host as JSON bytes in the
// form of Kit/Coding.h. One per root scope, shared by its child scopes; it keeps no values of its
// own. Main thread.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/StoredEntries.h"
#include "Kit/StoredParts.h"

#include <memory>
#include <optional>
#include <string>

namespace vexo {

class VEXO_EXPORT PluginStorage {
public:
    PluginStorage(std::string pluginID, std::weak_ptr<PluginHost> host);
    ~PluginStorage();

    const std::string& pluginID() const { return pluginID_; }

    // The value stored under `key` decoded as T; nothing when there is none or it does not decode
    // as T (the stored bytes stay as they are).
    template <JSONDecodable T>
    std::optional<T> value(const std::string& key) const {
        std::optional<Data> bytes = storedData(key);
        if (!bytes) return std::nullopt;
        try {
            return decodeJSON<T>(*bytes);
        } catch (const DecodingError&) {
            return std::nullopt;
        }
    }

    // What to do with the entries of a stored map that do not decode.
    enum class Unreadable {
        keptAside,    // the stored bytes are kept aside before anything is read
        writtenBack,  // the caller writes them back with its entries; only an unreadable whole goes aside
    };

    // The map or list stored under `key`, read entry by entry (empty when there is none). When
    // any of it does not read, the stored bytes are first kept aside (`keepAside`), so no later
    // `set` loses them.
    template <JSONDecodable T>
    StoredMap<T> map(const std::string& key, Unreadable rule = Unreadable::keptAside) {
        std::optional<Data> bytes = storedData(key);
        if (!bytes) return {};
        StoredMap<T> read = readStoredMap<T>(*bytes);
        if (read.unreadableWhole || (rule == Unreadable::keptAside && !read.unreadable.empty()))
            read.keptAside = keepAside(key, *bytes);
        return read;
    }
    template <JSONDecodable T>
    StoredList<T> list(const std::string& key) {
        std::optional<Data> bytes = storedData(key);
        if (!bytes) return {};
        StoredList<T> read = readStoredList<T>(*bytes);
        if (read.damaged()) read.keptAside = keepAside(key, *bytes);
        return read;
    }

    // Stores the value under `key`; nothing removes the key. Nothing when it was saved, else why
    // not: a value that could not be written to disk is kept by the host all the same, unsaved,
    // and saved with a later change; a value that cannot be written as JSON (a number that is not
    // finite) leaves what is stored as it was and is logged.
    template <JSONEncodable T>
    std::optional<std::string> set(const std::optional<T>& value, const std::string& key) {
        if (!value) return remove(key);
        Data data;
        try {
            data = encodeJSON(*value);
        } catch (const EncodingError& error) {
            return encodingFailed(key, error);
        }
        return store(std::move(data), key);
    }
    template <JSONEncodable T>
    std::optional<std::string> set(const T& value, const std::string& key) {
        return set(std::optional<T>(value), key);
    }
    std::optional<std::string> set(std::nullopt_t, const std::string& key) { return remove(key); }

    // Stores under `key` the bytes of `parts` joined in order, for a value the caller keeps already
    // encoded in pieces (a list whose entries change one at a time): the host joins them off the
    // main thread. The same answer as `set`.
    std::optional<std::string> setParts(StoredParts parts, const std::string& key);

    std::optional<std::string> remove(const std::string& key);

private:
    // Keeps `bytes`, stored under `key`, under key + ".unreadable", or ".unreadable.2", ".3" ...
    // when other bytes are kept there; bytes kept already are not kept twice. The key they are
    // under; nothing when they could not be stored.
    std::optional<std::string> keepAside(const std::string& key, const Data& bytes);
    std::optional<Data> storedData(const std::string& key) const;
    std::optional<std::string> store(Data data, const std::string& key);
    std::optional<std::string> encodingFailed(const std::string& key, const EncodingError& error);

    std::string pluginID_;
    std::weak_ptr<PluginHost> host_;
};

}  // namespace vexo
