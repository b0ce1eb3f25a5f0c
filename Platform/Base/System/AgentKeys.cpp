// The agents' keys: made with the kernel's random bytes, kept in a private JSON file under a lock,
// compared in constant time.

#include "Base/AgentKeys.h"

#include "Base/FileIO.h"
#include "Base/Json.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Base/SecureRandom.h"
#include "Base/UniqueFd.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <tuple>

namespace vexo::base {

namespace {

constexpr std::size_t keyBytes = 32;

std::string newKey() {
    static constexpr char digits[] = "0123456789abcdef";
    std::string key;
    for (std::uint8_t byte : secureRandomBytes(keyBytes)) {
        key += digits[byte >> 4];
        key += digits[byte & 15];
    }
    return key;
}

// Equal texts of equal length, looking at every byte whatever the first difference.
bool sameKey(std::string_view expected, std::string_view given) {
    if (expected.size() != given.size()) return false;
    unsigned char difference = 0;
    for (std::size_t at = 0; at < expected.size(); ++at)
        difference |= static_cast<unsigned char>(expected[at] ^ given[at]);
    return difference == 0;
}

// Holds the lock file beside the keys for as long as it lives.
class WriteLock {
public:
    explicit WriteLock(const std::filesystem::path& file) {
        const std::filesystem::path lock = file.string() + ".lock";
        fd_.reset(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        if (!fd_) throw FileError("lock", lock, errno);
        while (::flock(fd_.get(), LOCK_EX) != 0)
            if (errno != EINTR) throw FileError("lock", lock, errno);
    }

private:
    UniqueFd fd_;
};

}  // namespace

std::filesystem::path AgentKeys::fileIn(const std::filesystem::path& engineHome) {
    return engineHome / "agent-keys.json";
}

AgentKeys::AgentKeys(std::filesystem::path file) : file_(std::move(file)) {}

std::map<std::string, std::string> AgentKeys::readKeys() const {
    std::map<std::string, std::string> keys;
    std::string text;
    try {
        text = readTextFile(file_);
    } catch (const FileError&) {
        return keys;
    }
    try {
        const Json document = parseJson(text);
        const Json* sessions = document.find("sessions");
        if (!sessions || !sessions->asObject()) return keys;
        for (const auto& [session, key] : *sessions->asObject())
            if (key.asString() && key.asString()->size() == 2 * keyBytes) keys.emplace(session, *key.asString());
    } catch (const std::exception&) {
        // A damaged file admits no one; the next key written makes it whole again.
    }
    return keys;
}

void AgentKeys::reloadIfChanged() {
    struct stat info {};
    if (::stat(file_.c_str(), &info) != 0) {
        keys_.clear();
        readAs_.reset();
        return;
    }
    const auto seen = std::make_tuple(info.st_ino, info.st_size,
                                      static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec);
    if (readAs_ == seen) return;
    keys_ = readKeys();
    readAs_ = seen;
}

std::string AgentKeys::keyFor(const std::string& session) {
    WriteLock lock(file_);
    std::map<std::string, std::string> keys = readKeys();
    if (auto found = keys.find(session); found != keys.end()) {
        std::string key = found->second;
        keys_ = std::move(keys);
        readAs_.reset();
        return key;
    }
    std::string key = newKey();
    keys.emplace(session, key);
    JsonObject sessions;
    for (const auto& [name, value] : keys) sessions.push_back({name, value});
    const std::string text = *writeJson(Json::object({{"sessions", Json(std::move(sessions))}}),
                                        {.layout = JsonLayout::pretty}) + "\n";
    writeFileAtomically(file_, text, {.mode = 0600});
    keys_ = std::move(keys);
    readAs_.reset();
    return key;
}

bool AgentKeys::admits(const std::string& session, std::string_view key) {
    reloadIfChanged();
    auto found = keys_.find(session);
    // A session without a key is still compared, against itself, so that its absence takes as long.
    const std::string_view expected = found == keys_.end() ? std::string_view(key) : std::string_view(found->second);
    const bool same = sameKey(expected, key);
    return found != keys_.end() && !key.empty() && same;
}

}  // namespace vexo::base
