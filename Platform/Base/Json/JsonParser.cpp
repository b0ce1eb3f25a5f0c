// Parsing JSON text into a Json tree with simdjson's on-demand API, which (unlike its DOM
// parser) lets a number that fits no machine type be kept with its text instead of failing the
// whole document.

#include "Base/JsonParser.h"

#include "JsonNumberText.h"
#include "JsonTextScan.h"

#include <simdjson.h>

#include <cstring>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace vexo::base {

namespace od = simdjson::ondemand;

namespace {

constexpr std::size_t kMaxDepth = 1024;  // arrays and objects nested in each other

std::string reasonFor(simdjson::error_code error) {
    switch (error) {
    case simdjson::UTF8_ERROR: return "invalid UTF-8";
    case simdjson::UNESCAPED_CHARS: return "control character in a string";
    case simdjson::UNCLOSED_STRING: return "unterminated string";
    case simdjson::STRING_ERROR: return "invalid string escape";
    case simdjson::EMPTY: return "no value";
    case simdjson::TRAILING_CONTENT: return "text after the value";
    case simdjson::NUMBER_ERROR: return "invalid number";
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR: return "invalid literal";
    case simdjson::DEPTH_ERROR: return "nesting too deep";
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT: return "unterminated array or object";
    case simdjson::CAPACITY: return "text too large";
    case simdjson::MEMALLOC: return "out of memory";
    case simdjson::TAPE_ERROR:
    case simdjson::INCORRECT_TYPE: return "unexpected character";
    default: return simdjson::error_message(error);
    }
}

struct Scratch {
    std::vector<Json> elements;
    std::vector<JsonMember> members;

    // Empty after a failed parse too; a huge container's room is not kept for later ones.
    void reset() {
        constexpr std::size_t kKeep = 1 << 16;
        elements.clear();
        members.clear();
        if (elements.capacity() > kKeep) elements = {};
        if (members.capacity() > kKeep) members = {};
    }
};

// Walks one document and builds the tree; any failure throws JsonError.
class TreeBuilder {
public:
    TreeBuilder(std::string_view text, od::document& doc, Scratch& scratch)
        : text_(text), doc_(doc), scratch_(scratch) {}

    Json document() {
        od::json_type type;
        if (auto error = doc_.type().get(type)) fail(error, doc_.current_location());
        if (type == od::json_type::array || type == od::json_type::object) {
            Json root = type == od::json_type::array ? rootArray() : rootObject();
            const char* rest = nullptr;
            if (doc_.current_location().get(rest) != simdjson::OUT_OF_BOUNDS) {
                fail(simdjson::TRAILING_CONTENT, rest);
            }
            return root;
        }
        return rootScalar(type);
    }

private:
    Json rootArray() {
        od::array array;
        if (auto error = doc_.get_array().get(array)) fail(error, doc_.current_location());
        return arrayValue(array, 1);
    }

    Json rootObject() {
        od::object object;
        if (auto error = doc_.get_object().get(object)) fail(error, doc_.current_location());
        return objectValue(object, 1);
    }

    // simdjson's root-scalar readers differ in how they treat what follows the value, so the
    // token is checked here: it runs up to the next token, and must run to the end.
    Json rootScalar(od::json_type type) {
        std::string_view token;
        if (auto error = doc_.raw_json_token().get(token)) fail(error, doc_.current_location());
        const char* end = token.data() + token.size();
        if (end != text_.data() + text_.size()) fail(simdjson::TRAILING_CONTENT, end);
        std::string_view text = trimJsonWhitespace(token);
        switch (type) {
        case od::json_type::string: {
            std::string_view string;
            if (auto error = doc_.get_string().get(string)) fail(error, token.data());
            return Json(string);
        }
        case od::json_type::number: {
            od::number number;
            if (doc_.get_number().get(number) == simdjson::SUCCESS) return numberValue(number);
            return outOfRangeNumber(text);
        }
        case od::json_type::boolean:
        case od::json_type::null:
            if (text == "true") return Json(true);
            if (text == "false") return Json(false);
            if (text == "null") return Json();
            fail(simdjson::N_ATOM_ERROR, token.data());
        case od::json_type::array:
        case od::json_type::object: break;
        }
        fail(simdjson::TAPE_ERROR, token.data());
    }

    // `depth` counts the containers around `value`; ours is checked before simdjson descends
    // (its own check is a debug-build assertion).
    Json value(od::value value, std::size_t depth) {
        od::json_type type;
        if (auto error = value.type().get(type)) fail(error, doc_.current_location());
        if ((type == od::json_type::array || type == od::json_type::object) && depth >= kMaxDepth) {
            fail(simdjson::DEPTH_ERROR, value.raw_json_token().data());
        }
        switch (type) {
        case od::json_type::array: {
            od::array array;
            if (auto error = value.get_array().get(array)) fail(error, doc_.current_location());
            return arrayValue(array, depth + 1);
        }
        case od::json_type::object: {
            od::object object;
            if (auto error = value.get_object().get(object)) fail(error, doc_.current_location());
            return objectValue(object, depth + 1);
        }
        case od::json_type::string: {
            // The token runs from the opening quote to the next token. Without a backslash the
            // bytes between the quotes are the string itself (stage one has checked their UTF-8
            // and control characters), which spares simdjson's copy; the unread value is
            // skipped by the iteration.
            std::string_view token = value.raw_json_token();
            if (std::optional<std::string_view> plain = unescapedString(token)) return Json(*plain);
            std::string_view string;
            if (auto error = value.get_string().get(string)) fail(error, token.data());
            return Json(string);
        }
        case od::json_type::boolean: {
            bool flag = false;
            if (value.get_bool().get(flag)) fail(simdjson::T_ATOM_ERROR, value.raw_json_token().data());
            return Json(flag);
        }
        case od::json_type::null: {
            bool isNull = false;
            if (value.is_null().get(isNull) || !isNull) {
                fail(simdjson::N_ATOM_ERROR, value.raw_json_token().data());
            }
            return Json();
        }
        case od::json_type::number: {
            od::number number;
            if (value.get_number().get(number) == simdjson::SUCCESS) return numberValue(number);
            return outOfRangeNumber(value.raw_json_token());
        }
        }
        fail(simdjson::TAPE_ERROR, doc_.current_location());
    }

    // Elements and members gather on the parser's scratch stacks (nested containers above
    // their parent's), so each container is allocated once at its final size.
    Json arrayValue(od::array& array, std::size_t depth) {
        std::size_t mark = scratch_.elements.size();
        for (auto element : array) {
            od::value item;
            if (auto error = std::move(element).get(item)) fail(error, doc_.current_location());
            Json json = value(item, depth);
            scratch_.elements.push_back(std::move(json));
        }
        auto first = scratch_.elements.begin() + static_cast<std::ptrdiff_t>(mark);
        JsonArray elements(std::make_move_iterator(first), std::make_move_iterator(scratch_.elements.end()));
        scratch_.elements.erase(first, scratch_.elements.end());
        return Json(std::move(elements));
    }

    Json objectValue(od::object& object, std::size_t depth) {
        std::size_t mark = scratch_.members.size();
        for (auto entry : object) {
            od::field field;
            if (auto error = std::move(entry).get(field)) fail(error, doc_.current_location());
            // A braced list runs key() before value(), and their results go straight into the member.
            scratch_.members.push_back({key(field), value(field.value(), depth)});
        }
        auto first = scratch_.members.begin() + static_cast<std::ptrdiff_t>(mark);
        JsonObject members(std::make_move_iterator(first), std::make_move_iterator(scratch_.members.end()));
        scratch_.members.erase(first, scratch_.members.end());
        return Json(std::move(members));
    }

    // The text between the quotes of a string token that holds no backslash.
    static std::optional<std::string_view> unescapedString(std::string_view token) {
        const char* first = token.data() + 1;
        const char* end = token.data() + token.size();
        while (end > first && *(end - 1) != '"') --end;  // white space up to the next token
        if (end == first) return std::nullopt;
        std::size_t length = static_cast<std::size_t>(end - 1 - first);
        if (length < 32) {
            for (const char* at = first; at < end - 1; ++at) {
                if (*at == '\\') return std::nullopt;
            }
        } else if (std::memchr(first, '\\', length)) {
            return std::nullopt;
        }
        return std::string_view(first, length);
    }

    // Keys are short and seldom escaped: read them in place like strings (see value()).
    std::string key(od::field& field) {
        const char* start = field.key().raw();  // just past the opening quote
        const char* limit = field.value().raw_json_token().data();
        for (const char* at = start; at < limit; ++at) {
            if (*at == '"') return std::string(start, at);
            if (*at == '\\') break;
        }
        std::string_view key;
        if (auto error = field.unescaped_key().get(key)) fail(error, start - 1);
        return std::string(key);
    }

    static Json numberValue(od::number& number) {
        switch (number.get_number_type()) {
        case od::number_type::signed_integer: return Json(number.get_int64());
        case od::number_type::unsigned_integer: return Json(number.get_uint64());
        case od::number_type::floating_point_number: break;
        }
        return Json(number.get_double());
    }

    // simdjson refuses integers beyond 64 bits and doubles beyond the double range; when the
    // token is still a well-formed JSON number it is kept, with its text.
    Json outOfRangeNumber(std::string_view token) {
        std::string_view text = trimJsonWhitespace(token);
        std::optional<double> value = readOutOfRangeNumber(text);
        if (!value) fail(simdjson::NUMBER_ERROR, token.data());
        return Json::bigNumber(*value, std::string(text));
    }

    [[noreturn]] void fail(simdjson::error_code error, simdjson::simdjson_result<const char*> location) {
        const char* at = nullptr;
        if (std::move(location).get(at) != simdjson::SUCCESS) at = text_.data() + text_.size();
        fail(error, at);
    }

    [[noreturn]] void fail(simdjson::error_code error, const char* at) {
        if (error == simdjson::INCOMPLETE_ARRAY_OR_OBJECT) failUnbalanced();
        std::size_t position = text_.size();
        if (at >= text_.data() && at <= text_.data() + text_.size()) {
            position = static_cast<std::size_t>(at - text_.data());
        }
        if (std::optional<std::size_t> comma = trailingComma(text_, position)) {
            throw JsonError(*comma, "trailing comma");
        }
        throw JsonError(position, reasonFor(error));
    }

    // simdjson only sees that the last token does not close the first: either a bracket is
    // missing (its place is the end) or something follows the closed value.
    [[noreturn]] void failUnbalanced() {
        if (std::optional<std::size_t> end = endOfFirstContainer(text_)) {
            std::string_view rest = trimJsonWhitespace(text_.substr(*end));
            if (!rest.empty()) {
                throw JsonError(rest.data() - text_.data(), reasonFor(simdjson::TRAILING_CONTENT));
            }
        }
        throw JsonError(text_.size(), reasonFor(simdjson::INCOMPLETE_ARRAY_OR_OBJECT));
    }

    std::string_view text_;
    od::document& doc_;
    Scratch& scratch_;
};

// Stage one of simdjson (run by iterate) reports what it found, not where: find it ourselves.
[[noreturn]] void failScan(simdjson::error_code error, std::string_view text) {
    std::size_t position = 0;
    switch (error) {
    case simdjson::UTF8_ERROR: position = firstInvalidUtf8(text); break;
    case simdjson::UNESCAPED_CHARS: position = firstControlInString(text); break;
    case simdjson::UNCLOSED_STRING: position = unclosedStringStart(text); break;
    case simdjson::EMPTY: position = text.size(); break;
    default: break;
    }
    throw JsonError(position, reasonFor(error));
}

}  // namespace

struct JsonParser::State {
    od::parser parser;
    std::string padded;  // a copy of texts that come without slack
    Scratch scratch;

    // simdjson keeps about seven bytes per byte of the largest text it has seen; after a
    // huge one, a long-lived parser gives that back instead of holding it for small texts.
    bool reserve(std::size_t capacity) {
        // Room for one level more than we descend, so our own depth check is the one that fires.
        return parser.allocate(capacity, kMaxDepth + 1) == simdjson::SUCCESS;
    }
    void releaseAfter(std::size_t size) noexcept {
        constexpr std::size_t kKeep = 16 << 20;
        if (size <= kKeep) return;
        padded = {};
        static_cast<void>(reserve(kInitialCapacity));  // on failure the next parse allocates anew
    }

    static constexpr std::size_t kInitialCapacity = 4096;
};

JsonParser::JsonParser() : state_(std::make_unique<State>()) {
    if (!state_->reserve(State::kInitialCapacity)) throw std::bad_alloc();
}
JsonParser::~JsonParser() = default;
JsonParser::JsonParser(JsonParser&&) noexcept = default;
JsonParser& JsonParser::operator=(JsonParser&&) noexcept = default;

Json JsonParser::parse(std::string_view text, std::size_t slack) {
    if (text.starts_with("\xEF\xBB\xBF")) throw JsonError(0, "byte-order mark");
    const char* data = text.data();
    std::size_t capacity = text.size() + slack;
    if (slack < kJsonPadding) {
        std::string& padded = state_->padded;
        if (padded.capacity() < text.size() + kJsonPadding) padded.reserve(text.size() + kJsonPadding);
        padded.assign(text);
        data = padded.data();
        capacity = padded.capacity();
    }
    struct Release {
        State& state;
        std::size_t size;
        ~Release() { state.releaseAfter(size); }
    } release{*state_, text.size()};
    std::string_view parsed(data, text.size());
    od::document doc;
    if (auto error = state_->parser.iterate(data, text.size(), capacity).get(doc)) failScan(error, parsed);
    state_->scratch.reset();
    return TreeBuilder(parsed, doc, state_->scratch).document();
}

Json parseJson(std::string_view text, std::size_t slack) {
    JsonParser parser;
    return parser.parse(text, slack);
}

}  // namespace vexo::base
