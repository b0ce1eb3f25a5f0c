#pragma once

// Where the host finds the engine: the engine home (VEXO_HOME when set and not empty, made
// absolute; else <data home>/VEXO, with a folder of the variant below it unless the variant is
// "release"), its control socket and port file, and the terminal core session of that home. The
// engine derives the same names from the same inputs; its hello tells the session it actually
// uses. A plain value; any thread.

#include "Base/Process.h"

#include <filesystem>
#include <string>

namespace vexo::host {

struct EngineHome {
    std::filesystem::path home;
    std::string variant;

    std::filesystem::path socket() const { return home / "engine.sock"; }
    std::filesystem::path portFile() const { return home / "engine.port"; }
    // "vexo" (release) or "vexo-<variant>" cut to 16 characters for the variant's default home;
    // for any other home "vexo-" and the FNV-1a hash of its standardised path in lower-case hex.
    std::string coreSession() const;

    static EngineHome forVariant(const std::string& variant, const base::Environment& environment);
    static std::filesystem::path defaultHome(const std::string& variant);
};

}  // namespace vexo::host
