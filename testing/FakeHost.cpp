// An in-memory host that records every call.

#include "Testing/FakeHost.h"

namespace vexo::testing {

// Plays the host for plugins, keeping settings, stored values, registrations and notices in memory
// where a test can read them. Calls that plugins make leave their name in `calls`; the test's
// helpers, such as changeSetting and sendMachineLoad, don't. Scopes made here hold the host
// through shared_from_this, so it must already be owned by a shared_ptr. Services the test hasn't
// set fall back to what PluginHost itself gives.
std::shared_ptr<PluginScope> FakeHost::makeScope(const std::string& pluginID, std::optional<Data> handedOff) {
    return PluginScope::make(pluginID, shared_from_this(), std::move(handedOff));
}

// Searches in registration order and skips ended entries, so of two active contributions with one
// id the earlier wins until it is unregistered. The pointer leads into `registrations`, not to a
// copy; null means no active match.
const FakeHost::Registration* FakeHost::registration(const std::string& id) const {
    for (const Registration& entry : registrations)
        if (entry.active && entry.contribution.id() == id) return &entry;
    return nullptr;
}

std::vector<const FakeHost::Registration*> FakeHost::active() const {
    std::vector<const Registration*> found;
    for (const Registration& entry : registrations)
        if (entry.active) found.push_back(&entry);
    return found;
}

// The map changes before observers hear of it, because they get only the key and read the value
// back through setting(). No value removes the setting. Observers are told even when the new value
// equals the old one.
void FakeHost::changeSetting(const std::string& plugin, const std::string& key, std::optional<SettingValue> value) {
    if (value) settings.insert_or_assign({plugin, key}, *value);
    else settings.erase({plugin, key});
    auto observers = settingsObservers_.find(plugin);
    if (observers != settingsObservers_.end()) observers->second.fire(key);
}

std::size_t FakeHost::settingsObserverCount(const std::string& plugin) const {
    // Looked up with find, so asking about a plugin nobody observes gives 0 without creating an
    // entry for it.
    auto observers = settingsObservers_.find(plugin);
    return observers == settingsObservers_.end() ? 0 : observers->second.size();
}

void FakeHost::sendMachineLoad(const MachineLoadSample& sample) { machineLoad_.fire(sample); }

Off FakeHost::registerContribution(Contribution contribution, const std::string& plugin) {
    calls.push_back("registerContribution");
    // The size before the push is the new entry's position: with two entries present, the third
    // gets index 2. Entries are marked inactive rather than erased, which keeps the positions held
    // by earlier Offs right.
    std::size_t index = registrations.size();
    registrations.push_back({std::move(contribution), plugin, true});
    // The weak pointer lets the host be destroyed while an Off is still held; calling it then does
    // nothing. A second call stops at the inactive entry, so `unregistered` lists the id once.
    return [weak = weak_from_this(), index] {
        auto self = weak.lock();
        if (!self || !self->registrations[index].active) return;
        self->registrations[index].active = false;
        self->unregistered.push_back(self->registrations[index].contribution.id());
    };
}

std::shared_ptr<WorkspaceAccess> FakeHost::workspace() {
    calls.push_back("workspace");
    return fakeWorkspace;
}

std::optional<SettingValue> FakeHost::setting(const std::string& plugin, const std::string& key) {
    calls.push_back("setting");
    auto found = settings.find({plugin, key});
    return found == settings.end() ? std::nullopt : std::optional<SettingValue>(found->second);
}

Off FakeHost::observeSettings(const std::string& plugin, std::function<void(const std::string&)> handler) {
    calls.push_back("observeSettings");
    // The first observer of a plugin creates its list here.
    return settingsObservers_[plugin].add(std::move(handler));
}

std::optional<Data> FakeHost::storedValue(const std::string& plugin, const std::string& key) {
    calls.push_back("storedValue");
    auto found = storage.find({plugin, key});
    return found == storage.end() ? std::nullopt : std::optional<Data>(found->second);
}

// Returns the error text, or nothing on success. The attempt goes into `stores` before the failure
// check, so a refused write is listed there while `storage` stays as it was. Absent data removes
// the key.
std::optional<std::string> FakeHost::store(const std::optional<Data>& data, const std::string& plugin,
                                           const std::string& key) {
    calls.push_back("store");
    stores.push_back({data, plugin, key});
    if (storeFailure) return storeFailure;
    if (data) storage.set({plugin, key}, *data);
    else storage.remove({plugin, key});
    return std::nullopt;
}

std::optional<std::string> FakeHost::storeParts(StoredParts parts, const std::string& plugin, const std::string& key) {
    calls.push_back("storeParts");
    // `parts` is copied here because the original is moved into `storage` below. The data slot
    // stays empty, which tells this entry from a plain store of a value.
    stores.push_back({std::nullopt, plugin, key, parts});
    if (storeFailure) return storeFailure;
    storage.setParts({plugin, key}, std::move(parts));
    return std::nullopt;
}

void FakeHost::log(const std::string& plugin, const std::string& event, const std::string& message) {
    calls.push_back("log");
    logLines.push_back({plugin, event, message});
}

std::shared_ptr<TerminalBackend> FakeHost::makeTerminal(const TerminalSource& source) {
    calls.push_back("makeTerminal");
    // The host keeps a share of each terminal, so a test can still inspect it after the caller
    // lets go.
    terminals.push_back(std::make_shared<FakeTerminal>(source));
    return terminals.back();
}

std::optional<URL> FakeHost::dataFolder(const std::string& plugin) {
    calls.push_back("dataFolder");
    auto found = dataFolders.find(plugin);
    // Only plugins listed in `dataFolders` get a folder of the test's choosing; others get the
    // base class's answer.
    return found == dataFolders.end() ? PluginHost::dataFolder(plugin) : std::optional<URL>(found->second);
}

std::shared_ptr<SessionsAccess> FakeHost::sessions() {
    calls.push_back("sessions");
    return fakeSessions;
}

std::string FakeHost::urlScheme() {
    calls.push_back("urlScheme");
    // Tests whether a scheme was set, not whether it has text, so an empty one is returned as it
    // is.
    return scheme ? *scheme : PluginHost::urlScheme();
}

void FakeHost::showSettings(const std::string& plugin) {
    calls.push_back("showSettings");
    settingsShown.push_back(plugin);
}

std::shared_ptr<ProjectsAccess> FakeHost::projects() {
    calls.push_back("projects");
    return projectsService ? projectsService : PluginHost::projects();
}

Off FakeHost::observeMachineLoad(std::function<void(const MachineLoadSample&)> handler) {
    calls.push_back("observeMachineLoad");
    return machineLoad_.add(std::move(handler));
}

std::shared_ptr<PagesAccess> FakeHost::pages() {
    calls.push_back("pages");
    return pagesService ? pagesService : PluginHost::pages();
}

std::shared_ptr<ThreadsAccess> FakeHost::threads() {
    calls.push_back("threads");
    return threadsService ? threadsService : PluginHost::threads();
}

void FakeHost::refreshAppearance() {
    calls.push_back("refreshAppearance");
    ++appearanceRefreshes;
}

std::shared_ptr<ModelsAccess> FakeHost::models() {
    calls.push_back("models");
    return modelsService ? modelsService : PluginHost::models();
}

std::shared_ptr<AccountAccess> FakeHost::account() {
    calls.push_back("account");
    return accountService ? accountService : PluginHost::account();
}

bool FakeHost::playSound(const std::string& name) {
    calls.push_back("playSound");
    soundsAsked.push_back(name);
    // The name is noted above whether or not it can be played, so refused sounds show up in
    // `soundsAsked` too.
    return playableSounds.contains(name);
}

void FakeHost::beep() {
    calls.push_back("beep");
    ++beeps;
}

// The plugin's name is dropped; only the text is kept.
void FakeHost::notice(const std::string&, const std::string& text) {
    calls.push_back("notice");
    notices.push_back(text);
}

}  // namespace vexo::testing
