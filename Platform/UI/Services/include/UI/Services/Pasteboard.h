#pragma once

// The pasteboard: what was last copied, as items of typed data (a type name, such as
// "public.utf8-plain-text", to bytes). Writing after `clearContents` replaces what was there;
// every change counts up `changeCount` and tells the observers (the host's front mirrors the
// general pasteboard to the person's clipboard). One general pasteboard per process. Main thread.

#include "UI/Export.h"
#include "UI/PasteboardItem.h"

#include "Runtime/ObserverList.h"
#include "Runtime/Off.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::ui {

class VEXO_UI_EXPORT Pasteboard {
public:
    using Bytes = std::vector<std::uint8_t>;
    // One item: the same thing in several types.
    using Item = PasteboardItem;

    static constexpr std::string_view plainText = "public.utf8-plain-text";
    static constexpr std::string_view png = "public.png";
    static constexpr std::string_view tiff = "public.tiff";
    // A file URL's text ("file:///...").
    static constexpr std::string_view fileURL = "public.file-url";

    static Pasteboard& general();
    Pasteboard();
    ~Pasteboard();
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    // Empties it; gives the new change count.
    std::int64_t clearContents();
    // Adds the items after those there.
    void writeItems(std::vector<Item> items);
    // Puts the bytes under the type on the first item (made when there is none).
    void setData(Bytes bytes, std::string_view type);
    void setString(std::string_view text, std::string_view type = plainText);

    // The first item's bytes of the type, or of the first item that has it.
    std::optional<Bytes> data(std::string_view type) const;
    std::optional<std::string> string(std::string_view type = plainText) const;
    const std::vector<Item>& items() const { return items_; }
    // The types of every item, each once, in the order first met.
    std::vector<std::string> types() const;
    std::int64_t changeCount() const { return changeCount_; }

    rt::Off observe(std::function<void()> changed);

private:
    void changed();

    std::vector<Item> items_;
    std::int64_t changeCount_ = 0;
    rt::ObserverList<> observers_;
};

}  // namespace vexo::ui
