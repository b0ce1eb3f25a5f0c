#pragma once

// The notes plug-in's principal object: a plain-text note per agent thread and one for the
// workspace, kept as files in the notes folder, edited in "notes" tabs and in the sidebar's notes
// section, copied into a repository on request, and moved to the Trash when their thread is
// deleted. The host keeps it; its registrations hold it weakly. Main thread.

#include "Kit/Forward.h"
#include "Kit/VEXOPlugin.h"

#include "Base/Uuid.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace jotter {

class NotesEditor;
class NotesSectionModel;

class Jotter final : public vexo::VEXOPlugin, public std::enable_shared_from_this<Jotter> {
public:
    void activate(std::shared_ptr<vexo::PluginScope> scope) override;

    // The editor of each open notes tab whose view was built and whose scope is not yet disposed.
    const std::map<vexo::UUID, std::shared_ptr<NotesEditor>>& editors() const { return editors_; }
    const std::shared_ptr<NotesSectionModel>& section() const { return section_; }

private:
    vexo::PluginView notesTab(const std::shared_ptr<vexo::TabContext>& tab);
    void threadsDeleted(const std::vector<std::string>& threads);
    std::shared_ptr<NotesEditor> focusedEditor();

    std::shared_ptr<vexo::PluginScope> scope_;
    std::filesystem::path folder_;
    std::shared_ptr<vexo::WorkspaceAccess> workspace_;
    std::shared_ptr<NotesSectionModel> section_;
    std::map<vexo::UUID, std::shared_ptr<NotesEditor>> editors_;
};

}  // namespace jotter
