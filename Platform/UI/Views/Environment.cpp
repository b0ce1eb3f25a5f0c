// Environment values: keyed entries shared between copies until written, and the environment of
// the body being evaluated.

#include "UI/Environment.h"

#include <cstdio>
#include <cstdlib>

namespace vexo::ui {

namespace {
// Holds environment entries in a vector that copies share until one is written; put then swaps in
// a new vector, so the other copies keep what they had. Both comparisons run through sameValues,
// which tries the plain fields first and the entries last. The environment that env() returns is a
// thread-local pointer, set and put back by CurrentEnvironment, and reading it while none is set
// aborts the program.
thread_local const EnvironmentValues* current = nullptr;
}

const void* EnvironmentValues::find(std::string_view name) const {
    if (!entries_) return nullptr;
    for (const auto& entry : *entries_)
        if (entry.name == name) return entry.value.get();
    return nullptr;
}

void EnvironmentValues::put(std::string_view name, std::shared_ptr<const void> value,
                            bool (*equal)(const void*, const void*), bool drawn) {
    auto entries = entries_ ? std::make_shared<std::vector<Entry>>(*entries_) : std::make_shared<std::vector<Entry>>();
    for (auto& entry : *entries)
        if (entry.name == name) {
            entry.value = std::move(value);
            entry.equal = equal;
            entry.drawn = drawn;
            entries_ = std::move(entries);
            return;
        }
    entries->push_back(Entry{name, std::move(value), equal, drawn});
    entries_ = std::move(entries);
}

bool operator==(const EnvironmentValues& a, const EnvironmentValues& b) {
    return EnvironmentValues::sameValues(a, b, false);
}

bool sameLook(const EnvironmentValues& a, const EnvironmentValues& b) { return EnvironmentValues::sameValues(a, b, true); }

bool EnvironmentValues::sameValues(const EnvironmentValues& a, const EnvironmentValues& b, bool lookOnly) {
    if (a.colorScheme != b.colorScheme || a.colorSchemeContrast != b.colorSchemeContrast ||
        a.accessibilityReduceMotion != b.accessibilityReduceMotion || a.isEnabled != b.isEnabled ||
        a.font != b.font || a.foregroundColor != b.foregroundColor || a.tint != b.tint ||
        a.lineLimit != b.lineLimit || a.multilineTextAlignment != b.multilineTextAlignment)
        return false;
    // Copies not written since they were made still share a vector, or both have none, so their
    // entries need no comparing.
    if (a.entries_ == b.entries_) return true;
    std::size_t countA = a.entries_ ? a.entries_->size() : 0;
    std::size_t countB = b.entries_ ? b.entries_->size() : 0;
    if (countA != countB) return false;
    // The order of entries does not matter, since each is looked up by name. put keeps names
    // unique, so with equal counts, finding every name of a in b proves that b has no others.
    for (std::size_t i = 0; i < countA; ++i) {
        const auto& entry = (*a.entries_)[i];
        const void* other = b.find(entry.name);
        if (!other) return false;
        // A shared value passes without calling equal. When only the look counts, an entry not
        // marked drawn passes whatever its value, but its name must still be present in b.
        if (other != entry.value.get() && !(lookOnly && !entry.drawn) && !entry.equal(entry.value.get(), other)) return false;
    }
    return true;
}

EnvironmentWrite::~EnvironmentWrite() = default;

const EnvironmentValues& env() {
    if (!current) {
        std::fputs("vexo ui: env() read outside a view body; read it inside a component's body(), a Lazy "
                   "closure, or the builder given to render()\n",
                   stderr);
        std::abort();
    }
    return *current;
}

namespace detail {

// Saving the previous pointer lets scopes nest, provided they end in reverse order on the same
// thread. Only the pointer is kept, so the values must outlive the scope.
CurrentEnvironment::CurrentEnvironment(const EnvironmentValues* values) : previous_(current) { current = values; }

CurrentEnvironment::~CurrentEnvironment() { current = previous_; }

}  // namespace detail

}  // namespace vexo::ui
