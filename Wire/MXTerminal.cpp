// Decoding terminal records and stream lines of the terminal core, and merging a record's update.

#include "Wire/MXTerminal.h"

#include "JSONFields.h"

#include "Base/JsonError.h"

namespace vexo::wire {

namespace {

// A field missing from the update keeps its old value, so an update can replace a field but not
// empty it.
template <class T>
void take(std::optional<T>& field, const std::optional<T>& update) {
    if (update) field = update;
}

MXTerminal::Foreground decodeForeground(const JSON& value) {
    const JSON::Object& object = fields::object(value, "foreground");
    return {fields::strings(object, "argv"), fields::string(object, "cwd"), fields::integer(object, "pid")};
}

// Throws FieldError when the record does not decode.
MXTerminal decodeTerminal(const JSON& value) {
    const JSON::Object& object = fields::object(value, "terminal");
    MXTerminal terminal;
    terminal.address = fields::string(object, "address");
    terminal.name = fields::string(object, "name");
    terminal.state = fields::string(object, "state");
    terminal.labels = fields::stringMap(object, "labels");
    terminal.agent = fields::string(object, "agent");
    terminal.argv = fields::strings(object, "argv");
    // An absent status is fine, but one that is present and does not decode fails the whole
    // record.
    if (const JSON* status = fields::present(object, "status")) {
        terminal.status = TerminalStatus::fromJSON(*status);
        if (!terminal.status) throw fields::FieldError("status");
    }
    if (const JSON* foreground = fields::present(object, "foreground")) terminal.foreground = decodeForeground(*foreground);
    terminal.status_ms = fields::number(object, "status_ms");
    terminal.created_ms = fields::number(object, "created_ms");
    terminal.title = fields::string(object, "title");
    terminal.cwd = fields::string(object, "cwd");
    return terminal;
}

}  // namespace

// Each field is replaced as a whole. Labels are not joined key by key: "a" and "b" updated with
// just "a" leaves "a" alone.
void MXTerminal::merge(const MXTerminal& other) {
    take(address, other.address);
    take(name, other.name);
    take(state, other.state);
    take(labels, other.labels);
    take(agent, other.agent);
    take(argv, other.argv);
    take(status, other.status);
    take(foreground, other.foreground);
    take(status_ms, other.status_ms);
    take(created_ms, other.created_ms);
    take(title, other.title);
    take(cwd, other.cwd);
}

// Turns the exception of a record that does not decode into an empty result.
std::optional<MXTerminal> MXTerminal::fromJSON(const JSON& value) {
    try {
        return decodeTerminal(value);
    } catch (const fields::FieldError&) {
        return std::nullopt;
    }
}

// Recognises two kinds of content: a "result" with the full list of terminals becomes the
// snapshot, and "method" with "params" becomes an event. Broken JSON and wrongly shaped fields
// both give nothing, and the watch skips such a line.
std::optional<MXMessage> MXMessage::decode(std::string_view line) {
    try {
        const JSON value = JSON::decode(line);
        const JSON::Object& object = fields::object(value, "message");
        MXMessage message;
        if (const JSON* result = fields::present(object, "result")) {
            const JSON* terminals = fields::present(fields::object(*result, "result"), "terminals");
            // A result without an array of terminals rejects the line, so it cannot be taken for
            // an empty snapshot, which would clear the table.
            if (!terminals || !terminals->asArray()) return std::nullopt;
            std::vector<MXTerminal> records;
            records.reserve(terminals->asArray()->size());
            // One record that does not decode throws and so rejects the whole snapshot; the table
            // then keeps its previous content.
            for (const JSON& record : *terminals->asArray()) records.push_back(decodeTerminal(record));
            message.snapshot = std::move(records);
        }
        message.method = fields::string(object, "method");
        if (const JSON* params = fields::present(object, "params")) {
            const JSON::Object& members = fields::object(*params, "params");
            std::optional<std::string> type = fields::string(members, "type");
            if (!type) return std::nullopt;
            // The terminal may be absent, as in a "missed" event, which concerns the connection
            // and not one terminal.
            Event event{*type, fields::string(members, "terminal"), std::nullopt};
            // The record may be partial, since its plain fields are optional; MXTable::apply()
            // merges it into the known one for status, title and label events.
            if (const JSON* data = fields::present(members, "data")) event.data = decodeTerminal(*data);
            message.params = std::move(event);
        }
        return message;
    } catch (const fields::FieldError&) {
        return std::nullopt;
    } catch (const base::JsonError&) {
        return std::nullopt;
    }
}

}  // namespace vexo::wire
