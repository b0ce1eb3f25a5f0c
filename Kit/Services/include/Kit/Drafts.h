#pragma once

// The one shared store of unsent text typed into composers: draft key to `Draft`, kept in memory
// and written as one JSON file half a second after the last change. The host chooses the file and
// opens the store with it; plug-ins read and write drafts by key. Main thread.
//
// Reading is tolerant: an entry that does not decode is skipped and logged, and the file that held
// it is kept aside (renamed beside itself) before the next save overwrites it, so nothing that was
// in it is lost and the other drafts load as usual.

#include "Kit/Coding.h"
#include "Kit/Export.h"
#include "Kit/Forward.h"
#include "Kit/URL.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo {

// A selected range in UTF-16 code units, as the text view counts them. Defined outside `Draft`:
// clang does not see a nested struct's member initializers while the enclosing one is incomplete,
// so `std::optional` of it would count it as not default-constructible.
struct DraftSelection {
    std::int64_t location = 0;
    std::int64_t length = 0;

    friend bool operator==(const DraftSelection&, const DraftSelection&) = default;
};

struct Draft {
    using Selection = DraftSelection;

    std::string text;
    std::vector<std::string> attachments;  // absolute paths of attached files, in order
    std::optional<Selection> selection;
    // How an answer on a card is given, as the card names it ("reply", "option:2"); nothing for a
    // thread composer.
    std::optional<std::string> mode;

    // Blank text and no attachments (the mode is not considered).
    bool isEmpty() const;

    friend bool operator==(const Draft&, const Draft&) = default;
};

VEXO_EXPORT base::Json toJSON(const Draft::Selection& selection);
VEXO_EXPORT void fromJSON(const base::Json& json, Draft::Selection& out);
VEXO_EXPORT base::Json toJSON(const Draft& draft);
VEXO_EXPORT void fromJSON(const base::Json& json, Draft& out);

class VEXO_EXPORT Drafts : public std::enable_shared_from_this<Drafts> {
public:
    // Receives what the store has to report: a short event name and a message.
    using Log = std::function<void(const std::string& event, const std::string& message)>;

    static std::shared_ptr<Drafts> shared();
    Drafts() = default;
    ~Drafts();

    // Draft keys.
    static std::string thread(std::string_view id) { return "thread:" + std::string(id); }
    static std::string lead(std::string_view id) { return "lead:" + std::string(id); }
    static constexpr std::string_view newThread = "new";
    static std::string reply(std::string_view id) { return "reply:" + std::string(id); }

    // Binds the store to its file and merges the file's drafts into memory: a draft already in
    // memory wins, attachments whose files are gone are dropped, drafts left without content are
    // skipped. Writes nothing. The host calls it; `log` receives what could not be read.
    void open(const URL& file, Log log = {});
    // The stored draft, or the empty draft.
    Draft operator[](const std::string& key) const;
    // Stores a draft with content (text that is not blank, a mode, or an attachment), or removes
    // the key for one without; a change schedules a save 0.5 s later, replacing a pending one.
    void set(const Draft& draft, const std::string& key);
    // Removes the key.
    void clear(const std::string& key);
    // Writes the file now. Failures leave the drafts in memory for the next change to try again.
    void save();

    const std::optional<URL>& file() const { return url_; }
    bool hasPendingSave() const { return static_cast<bool>(pendingSave_); }

private:
    void scheduleSave();
    void report(const std::string& event, const std::string& message) const;

    std::map<std::string, Draft> drafts_;
    std::optional<URL> url_;
    Off pendingSave_;
    Log log_;
    // The file could not be read in full: it is kept aside before it is overwritten.
    bool keepAside_ = false;
};

}  // namespace vexo
