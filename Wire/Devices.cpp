// Device records, their file form and the approval rules.

#include "Wire/Devices.h"

#include "JSONFields.h"

#include "Wire/JSON.h"

#include "Base/Json.h"
#include "Base/JsonError.h"
#include "Base/JsonWriter.h"

#include <algorithm>

namespace vexo::wire {

namespace {

// The pointer refers into `devices` itself, so it holds only until that vector is changed or
// destroyed. If two records share an id, the earlier one wins.
const Device* first(std::string_view id, const std::vector<Device>& devices) {
    auto found = std::find_if(devices.begin(), devices.end(), [&](const Device& device) { return device.id == id; });
    return found == devices.end() ? nullptr : &*found;
}

// Signed: the result is negative when `to` lies before `from`, as after the clock was set back.
// `decide` and `record` then see a very recent event, because both test only an upper bound.
double secondsBetween(base::Date from, base::Date to) {
    return std::chrono::duration<double>(to - from).count();
}

// Matches the exact lower-case words that `toString` writes, so the two must change together. An
// unknown word gives nothing, which `decodeDevice` turns into a FieldError.
std::optional<Device::Kind> kindFrom(std::string_view text) {
    if (text == "tailnet") return Device::Kind::tailnet;
    if (text == "lan") return Device::Kind::lan;
    return std::nullopt;
}

std::optional<Device::State> stateFrom(std::string_view text) {
    if (text == "pending") return Device::State::pending;
    if (text == "approved") return Device::State::approved;
    if (text == "denied") return Device::State::denied;
    return std::nullopt;
}

// Throws FieldError for a missing or unreadable value.
template <class T>
T required(std::optional<T> value, std::string_view key) {
    if (!value) throw fields::FieldError(key);
    return std::move(*value);
}

std::optional<base::Date> date(const JSON::Object& object, std::string_view key) {
    std::optional<std::string> text = fields::string(object, key);
    // Absent and unreadable are kept apart: a missing or null member returns nothing, while text
    // that does not parse throws in `required`. So a record without "decided" loads, but one with
    // a garbled "decided" does not.
    if (!text) return std::nullopt;
    return required(base::parseISO8601(*text, base::FractionalSeconds::forbidden), key);
}

Device decodeDevice(const JSON& value) {
    const JSON::Object& object = fields::object(value, "device");
    Device device;
    device.id = required(fields::string(object, "id"), "id");
    // The inner `required` catches a missing member, the outer one a word that `kindFrom` does not
    // know. "state" below works the same way.
    device.kind = required(kindFrom(required(fields::string(object, "kind"), "kind")), "kind");
    device.name = required(fields::string(object, "name"), "name");
    device.os = fields::string(object, "os");
    device.address = fields::string(object, "address");
    device.state = required(stateFrom(required(fields::string(object, "state"), "state")), "state");
    device.seen = required(date(object, "seen"), "seen");
    device.decided = date(object, "decided");
    return device;
}

}  // namespace

std::string_view toString(Device::Kind kind) {
    return kind == Device::Kind::tailnet ? "tailnet" : "lan";
}

std::string_view toString(Device::State state) {
    switch (state) {
        case Device::State::pending: return "pending";
        case Device::State::approved: return "approved";
        case Device::State::denied: return "denied";
    }
    // Reached only by a value outside the enumerators; it falls back to the state that grants
    // nothing.
    return "pending";
}

std::optional<std::string> encodeDevices(const std::vector<Device>& devices) {
    base::JsonArray records;
    for (const Device& device : devices) {
        base::JsonObject record{
            {"id", device.id},
            {"kind", toString(device.kind)},
            {"name", device.name},
            {"state", toString(device.state)},
            {"seen", base::formatISO8601(device.seen)},
        };
        // Optional members are left out instead of written as null. `decodeDevice` reads both
        // forms as absent, so the record survives the round trip.
        if (device.os) record.push_back({"os", *device.os});
        if (device.address) record.push_back({"address", *device.address});
        if (device.decided) record.push_back({"decided", base::formatISO8601(*device.decided)});
        records.emplace_back(std::move(record));
    }
    base::Json file(base::JsonObject{{"devices", base::Json(std::move(records))}});
    // Keys are sorted on writing, so the order in which members were added above does not show in
    // the file.
    return base::writeJson(file, {.layout = base::JsonLayout::pretty, .keys = base::JsonKeyOrder::sorted});
}

// All or nothing: one record with a missing id or an unknown state makes the whole text
// undecodable, and no partial list is returned.
std::optional<std::vector<Device>> decodeDevices(std::string_view text) {
    try {
        const JSON value = JSON::decode(text);
        const JSON::Object& object = fields::object(value, "file");
        const JSON* list = fields::present(object, "devices");
        // An empty "devices" array passes this test and yields an empty vector, which callers can
        // tell from the nullopt of an unreadable file.
        if (!list || !list->asArray()) return std::nullopt;
        std::vector<Device> devices;
        for (const JSON& record : *list->asArray()) devices.push_back(decodeDevice(record));
        return devices;
    } catch (const fields::FieldError&) {
        return std::nullopt;
    } catch (const base::JsonError&) {
        return std::nullopt;
    }
}

namespace Approvals {

// Works on the stored state alone and changes nothing. An id not on the list counts as pending,
// the same answer as a record still waiting.
Decision decide(std::string_view id, const std::vector<Device>& devices, base::Date now) {
    const Device* device = first(id, devices);
    if (!device) return Decision::pending;
    switch (device->state) {
        case Device::State::approved: return Decision::allowed;
        case Device::State::pending: return Decision::pending;
        case Device::State::denied: {
            // A denial runs from the moment it was decided, or from `seen` when no such moment is
            // stored. The comparison is strict, so a denial exactly `denialLasts` old is already
            // pending again. The count is compared with seconds and must be in that unit.
            const double since = secondsBetween(device->decided.value_or(device->seen), now);
            return since < static_cast<double>(denialLasts.count()) ? Decision::denied : Decision::pending;
        }
    }
    return Decision::pending;
}

// Takes the list by value and returns the changed copy, or nullopt when the report brings nothing
// worth storing.
std::optional<std::vector<Device>> record(const Device& reported, std::vector<Device> devices, base::Date now) {
    auto found = std::find_if(devices.begin(), devices.end(), [&](const Device& device) { return device.id == reported.id; });
    if (found == devices.end()) {
        Device added = reported;
        // The state, time and decision in the report are overridden, so a new device starts as
        // pending whatever it claims about itself.
        added.state = Device::State::pending;
        added.seen = now;
        added.decided.reset();
        devices.push_back(std::move(added));
        return devices;
    }
    Device& stored = *found;
    // Must be worked out before `stored` is touched, since `decide` reads the same record through
    // `devices`. It finds this very element because both searches take the first match.
    const bool denialOver =
        stored.state == Device::State::denied && decide(stored.id, devices, now) == Decision::pending;
    if (denialOver) {
        // An expired denial becomes a fresh request. The old decision time goes with it, so it
        // cannot be counted against a later denial.
        stored.state = Device::State::pending;
        stored.decided.reset();
    } else if (stored.name == reported.name && stored.address == reported.address && stored.os == reported.os &&
               secondsBetween(stored.seen, now) <= 3600) {
        // An unchanged device is refreshed only after more than an hour: a report 1800 seconds
        // after `seen` gives nullopt, one after 3601 seconds updates the record.
        return std::nullopt;
    }
    stored.name = reported.name;
    stored.address = reported.address;
    // A report without an os keeps the known one, whereas the address is replaced even by an
    // absent value. Kind and, apart from an expired denial, state stay as stored.
    if (reported.os) stored.os = reported.os;
    stored.seen = now;
    return devices;
}

std::string message(Decision decision, std::string_view mac, std::string_view device) {
    switch (decision) {
        case Decision::allowed: return "";
        case Decision::pending:
            return "Waiting for approval. In VEXO on " + std::string(mac) + ", allow \u201C" + std::string(device) +
                   "\u201D.";
        case Decision::denied: return std::string(mac) + " turned this device away. It can ask again tomorrow.";
    }
    return "";
}

}  // namespace Approvals

}  // namespace vexo::wire
