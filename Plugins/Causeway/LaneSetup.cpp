// Starting and ending a check for `lane`, and the two pure rules the model answers.

#include "LaneSetup.h"

#include "Kit/PluginScope.h"
#include "Kit/PluginSettings.h"

#include "Base/UserFolders.h"

#include <filesystem>
#include <system_error>

namespace vexo::causeway {

namespace {

// Runs one check for `lane` as a coroutine and publishes its outcome through two observables,
// state_ and found_. check marks the state and hands runCheck to the scope; runCheck looks with
// find, may run the installer and look again, and gives a successful look to settle. A failed
// installation leaves found_ as it was, while a failed look without installing clears it.
// protocolSection and inRepository touch none of this state.
std::string_view trimmed(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

LaneSetup::LaneSetup(std::shared_ptr<PluginScope> scope, Options options)
    : scope_(std::move(scope)), options_(options), installDir_((base::homeFolder() / ".local/bin").string()) {}

std::optional<std::string> LaneSetup::setting(const std::string& key) const {
    std::optional<std::string> value = scope_->settings()->string(key);
    // An empty value counts as unset, so installerSet is false for an address of "".
    if (!value || value->empty()) return std::nullopt;
    return value;
}

void LaneSetup::check(bool install) {
    if (std::holds_alternative<Installing>(state_.peek())) return;
    state_.set(Checking{});
    // The task holds a weak pointer until it starts: if the model is gone by then, runCheck ends
    // at its lock. After that, self keeps the model alive across each co_await.
    scope_->task([weak = weak_from_this(), install] { return runCheck(weak, install); });
}

rt::Task<void> LaneSetup::runCheck(std::weak_ptr<LaneSetup> weak, bool install) {
    std::shared_ptr<LaneSetup> self = weak.lock();
    if (!self) co_return;
    if (std::optional<Look> look = co_await self->find()) {
        self->settle(*look);
        co_return;
    }
    if (!install) {
        self->found_.set(std::nullopt);
        self->state_.set(Failed{"lane isn't installed."});
        co_return;
    }
    self->state_.set(Installing{});
    self->scope_->log("install.start", "");
    if (std::optional<std::string> failure = co_await self->runInstaller()) {
        self->scope_->log("install.fail", *failure);
        self->state_.set(Failed{*failure});
        co_return;
    }
    // A clean exit of the installer proves nothing about where it put the program, so only a
    // second look leads to Installed.
    if (std::optional<Look> look = co_await self->find()) {
        self->scope_->log("install.done", look->version);
        self->settle(*look);
        co_return;
    }
    self->scope_->log("install.fail", "not found after install");
    self->state_.set(Failed{"The installer finished, but lane isn't in " + self->installDir_ + "."});
}

void LaneSetup::settle(const Look& look) {
    state_.set(Installed{look.program, look.version});
    if (look.protocolText) {
        found_.set(Found{look.program, look.version, *look.protocolText});
    } else {
        found_.set(std::nullopt);
        scope_->log("protocol.missing", look.program + " " + look.version);
    }
}

std::optional<std::string> LaneSetup::protocolSection(std::string_view text) {
    std::size_t start = text.find(protocolStart);
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t from = start + protocolStart.size();
    // Searching from behind the start marker passes over an end marker that stands before it.
    std::size_t end = text.find(protocolEnd, from);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view section = trimmed(text.substr(from, end - from));
    if (section.empty()) return std::nullopt;
    return std::string(section);
}

bool LaneSetup::inRepository(const std::string& folder) {
    std::error_code error;
    std::filesystem::path current = std::filesystem::absolute(base::expandingTilde(folder), error).lexically_normal();
    if (error) return false;
    // "/a/b/" has an empty last component and the parent "/a/b", so this drops just the slash. The
    // root has no file name either and stays as it is.
    if (!current.has_filename() && current != current.root_path()) current = current.parent_path();
    for (;;) {
        // Any entry named ".git" counts, a file as well as a folder, and a link is not followed.
        if (std::filesystem::exists(std::filesystem::symlink_status(current / ".git", error))) return true;
        std::filesystem::path parent = current.parent_path();
        // The root is its own parent, which ends the climb.
        if (parent == current) return false;
        current = std::move(parent);
    }
}

}  // namespace vexo::causeway
