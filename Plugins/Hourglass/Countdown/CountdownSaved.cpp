// The timer state's JSON form, read strictly enough that no number it holds can overflow later.

#include "Countdown/CountdownSaved.h"

#include "Kit/Coding.h"

#include <array>
#include <cmath>
#include <string_view>

namespace vexo::hourglass {

namespace {

// These must match the keys that `toJSON` writes below; a phase missing here would be counted as
// no key at all when read back.
constexpr std::array<std::string_view, 3> phaseKeys{"running", "paused", "fired"};

double seconds(const base::Json& object, std::string_view key) {
    auto value = decodeField<double>(object, key);
    // Finiteness is tested on its own because NaN compares false with everything and would slip
    // past the limit. A value such as 5e9 is finite but above the limit, so it throws.
    if (!std::isfinite(value) || std::fabs(value) > longestSeconds)
        throw DecodingError::dataCorrupted(std::string(key) + " out of range");
    return value;
}

}  // namespace

// Writes an object with a single key that names the phase; the reader depends on finding exactly
// one.
base::Json toJSON(const CountdownPhase& phase) {
    base::JsonObject object;
    if (const auto* running = std::get_if<Running>(&phase))
        object.push_back({"running", JSONObjectWriter().field("end", running->end).finish()});
    else if (const auto* paused = std::get_if<Paused>(&phase))
        object.push_back({"paused", JSONObjectWriter().field("remaining", paused->remaining).finish()});
    else
        object.push_back({"fired", base::Json(base::JsonObject{})});
    return base::Json(std::move(object));
}

void fromJSON(const base::Json& json, CountdownPhase& out) {
    if (!json.asObject()) throw DecodingError::typeMismatch("an object");
    const base::Json* found = nullptr;
    std::string_view name;
    int recognised = 0;
    // The loop counts every match instead of stopping at the first, so an object with both
    // "running" and "paused" counts 2 and is refused, just as an empty one counts 0.
    for (std::string_view key : phaseKeys)
        if (const base::Json* member = json.find(key)) {
            found = member;
            name = key;
            ++recognised;
        }
    if (recognised != 1)
        throw DecodingError(DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
    if (name == "running") {
        out = Running{decodeField<base::Date>(*found, "end")};
    } else if (name == "paused") {
        out = Paused{seconds(*found, "remaining")};
    } else {
        // A fired phase has no fields to decode, so its shape is checked here: {"fired": {}}
        // reads, {"fired": 3} does not.
        if (!found->asObject()) throw DecodingError::typeMismatch("an object");
        out = Fired{};
    }
}

base::Json toJSON(const CountdownSaved& saved) {
    return JSONObjectWriter()
        .optionalField("label", saved.label)
        .field("duration", saved.duration)
        .field("phase", saved.phase)
        .finish();
}

void fromJSON(const base::Json& json, CountdownSaved& out) {
    // Decoding fills a local value, so when a field throws, `out` is left untouched. Only the
    // label may be missing.
    CountdownSaved read;
    read.label = decodeOptionalField<std::string>(json, "label");
    read.duration = seconds(json, "duration");
    read.phase = decodeField<CountdownPhase>(json, "phase");
    out = std::move(read);
}

}  // namespace vexo::hourglass
