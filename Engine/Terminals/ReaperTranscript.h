#pragma once

// What the reaper reads of an agent session's Claude Code transcript: where it lies, when the
// session last wrote to it (the file or anything in its companion folder), and whether the
// session scheduled its own wake-up. Any thread; the reaper calls these on its own.

#include "Base/Dates.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vexo::engine {

// <config>/projects/<folder key>/<id>.jsonl, the configuration folder being CLAUDE_CONFIG_DIR (the
// engine's own, else the login shell's), else ~/.claude. Nothing when the id could leave the
// folder (empty, ".", "..", or holding "/" or a zero byte) or no configuration folder is known.
std::optional<std::filesystem::path> transcriptPath(std::string_view id, std::string_view cwd);

// The latest modification date of the file and of everything below its companion folder (the
// path without ".jsonl"); nothing when none can be read.
std::optional<base::Date> lastWrite(const std::filesystem::path& transcript);

// Whether the tail of the transcript (its last 512 KiB) shows a wake-up the session scheduled and
// did not stop, or a cron rule created after the last one deleted. False when it cannot be read.
bool loops(const std::filesystem::path& transcript);

}  // namespace vexo::engine
