#pragma once

// The artifacts plug-in's principal object: its activation makes the one library, the thumbnail
// cache and the gallery model, and registers the gallery page, the "Artifacts" sidebar section, the
// command that publishes a file the user chooses, the agent tools, search results and timeline
// entries; three observers keep the library's focused thread and account in step with the host.

#include "Kit/Search.h"
#include "Kit/Timeline.h"
#include "Kit/VEXOPlugin.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexo::exhibit {

class GalleryModel;
class Library;
class Thumbnails;
struct Published;

class Exhibit final : public VEXOPlugin, public std::enable_shared_from_this<Exhibit> {
public:
    void activate(std::shared_ptr<PluginScope> scope) override;
    // The library made by the activation; nothing before it and after disposal.
    const std::shared_ptr<Library>& library() const { return library_; }

    // Lets the user choose a file or folder and publishes it from the focused thread (or the
    // workspace), showing it beside the pane; signed out, it starts the sign-in instead.
    static void publishFile(const std::shared_ptr<PluginScope>& scope, const std::shared_ptr<Library>& library);
    // One search result per record whose name or file name the query finds, in stored order.
    static std::vector<SearchResult> search(const std::shared_ptr<PluginScope>& scope, const std::shared_ptr<Library>& library,
                                            std::string_view query);
    // The records published at or after `since`, in stored order.
    static std::vector<TimelineEntry> timeline(const std::shared_ptr<PluginScope>& scope,
                                               const std::shared_ptr<Library>& library, Date since);

private:
    std::shared_ptr<Library> library_;
    std::shared_ptr<Thumbnails> thumbnails_;
    std::shared_ptr<GalleryModel> gallery_;
};

}  // namespace vexo::exhibit
