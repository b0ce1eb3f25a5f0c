// Log pages: read straight from simdjson's cursor when the page is as the service writes it, else
// through the parser's tree, which decides what the cursor leaves.

#include "API/LogPage.h"

#include "Kit/Coding.h"

#include "Base/JsonParser.h"

#include <simdjson.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace vexo::conveyor {

namespace od = simdjson::ondemand;

namespace {

// Copies the page's texts one after the other into a buffer as long as the answer, which holds
// them all: no text is longer unescaped than written.
class PageTexts {
public:
    explicit PageTexts(std::size_t size) : buffer_(std::make_unique_for_overwrite<char[]>(size + 1)), end_(buffer_.get()) {}

    std::string_view keep(std::string_view text) {
        std::memcpy(end_, text.data(), text.size());
        std::string_view kept(end_, text.size());
        end_ += text.size();
        return kept;
    }
    void clear() { end_ = buffer_.get(); }
    std::unique_ptr<char[]> take() { return std::move(buffer_); }

private:
    std::unique_ptr<char[]> buffer_;
    char* end_;
};

// Reading through the cursor: false for anything that is not plainly a page (a missing, repeated,
// unknown or null member, another kind of value, a number the tree holds otherwise, invalid JSON),
// leaving the page unspecified. Every value is read as the tree reads it.
class CursorReader {
public:
    explicit CursorReader(PageTexts& texts) : texts_(texts) {}

    bool page(std::string_view json, LogPage& page) {
        thread_local Buffers buffers;
        buffers.padded.reserve(json.size() + simdjson::SIMDJSON_PADDING);
        buffers.padded.assign(json);
        const bool read = this->read(buffers, page);
        if (buffers.padded.capacity() > Buffers::kept) buffers = Buffers();
        return read;
    }

private:
    // The parser and the padded copy of the page it reads, kept between a thread's pages; after
    // a page over 16 MiB they are given back, as the tree parser's are.
    struct Buffers {
        static constexpr std::size_t kept = 16 << 20;
        od::parser parser;
        std::string padded;
    };

    bool read(Buffers& buffers, LogPage& page) {
        od::document document;
        od::object object;
        if (buffers.parser.iterate(buffers.padded.data(), buffers.padded.size(), buffers.padded.capacity()).get(document) ||
            document.get_object().get(object))
            return false;
        bool lines = false, next = false, more = false, truncated = false;
        for (auto entry : object) {
            od::field field;
            std::string_view key;
            if (std::move(entry).get(field) || field.unescaped_key().get(key)) return false;
            od::value value = field.value();
            const bool read = key == "lines"       ? once(lines) && this->lines(value, page.lines)
                              : key == "next"      ? once(next) && integer(value, page.next)
                              : key == "more"      ? once(more) && !value.get_bool().get(page.more)
                              : key == "truncated" ? once(truncated) && !value.get_bool().get(page.truncated)
                                                   : false;
            if (!read) return false;
        }
        const char* rest = nullptr;
        return lines && next && more && truncated && document.current_location().get(rest) == simdjson::OUT_OF_BOUNDS;
    }

    static bool once(bool& seen) { return !std::exchange(seen, true); }

    bool lines(od::value& value, std::vector<LogPage::Line>& lines) {
        od::array array;
        if (value.get_array().get(array)) return false;
        for (auto element : array) {
            od::object object;
            if (element.get_object().get(object)) return false;
            LogPage::Line line;
            bool job = false, at = false, data = false;
            for (auto entry : object) {
                od::field field;
                std::string_view key;
                if (std::move(entry).get(field) || field.unescaped_key().get(key)) return false;
                od::value member = field.value();
                const bool read = key == "job"    ? once(job) && optionalText(member, line.job)
                                  : key == "at"   ? once(at) && number(member, line.at)
                                  : key == "data" ? once(data) && text(member, line.data)
                                                  : false;
                if (!read) return false;
            }
            if (!at || !data) return false;
            lines.push_back(line);
        }
        return true;
    }

    bool text(od::value& value, std::string_view& out) {
        std::string_view text;
        if (value.get_string().get(text)) return false;
        out = texts_.keep(text);
        return true;
    }

    bool optionalText(od::value& value, std::optional<std::string_view>& out) {
        od::json_type type;
        if (value.type().get(type)) return false;
        if (type == od::json_type::null) {
            bool null = false;
            return !value.is_null().get(null) && null;
        }
        std::string_view kept;
        if (!text(value, kept)) return false;
        out = kept;
        return true;
    }

    static bool number(od::value& value, double& out) {
        od::number number;
        if (value.get_number().get(number)) return false;
        switch (number.get_number_type()) {
        case od::number_type::signed_integer: out = static_cast<double>(number.get_int64()); return true;
        case od::number_type::unsigned_integer: out = static_cast<double>(number.get_uint64()); return true;
        case od::number_type::floating_point_number: out = number.get_double(); return std::isfinite(out);
        }
        return false;
    }

    static bool integer(od::value& value, std::int64_t& out) {
        od::number number;
        if (value.get_number().get(number) || number.get_number_type() != od::number_type::signed_integer) return false;
        out = number.get_int64();
        return true;
    }

    PageTexts& texts_;
};

// The member `key` of an object, which must be there and not null.
const base::Json& member(const base::Json& object, std::string_view key) {
    const base::Json& found = requireMember(object, key);
    if (found.isNull()) throw DecodingError::valueNotFound(key);
    return found;
}

std::string_view text(const base::Json& value, PageTexts& texts) {
    const std::string* text = value.asString();
    if (!text) throw DecodingError::typeMismatch("a string");
    return texts.keep(*text);
}

LogPage decodeTree(std::string_view json, PageTexts& texts) {
    thread_local base::JsonParser parser;
    base::Json tree;
    try {
        tree = parser.parse(json);
    } catch (const base::JsonError& error) {
        throw DecodingError::dataCorrupted(std::string("not valid JSON: ") + error.what());
    }
    LogPage page;
    const base::JsonArray* lines = member(tree, "lines").asArray();
    if (!lines) throw DecodingError::typeMismatch("an array");
    page.lines.reserve(lines->size());
    for (const base::Json& entry : *lines) {
        LogPage::Line line;
        const base::Json* job = optionalMember(entry, "job");
        if (job && !job->isNull()) line.job = text(*job, texts);
        line.at = decodeField<double>(entry, "at");
        line.data = text(member(entry, "data"), texts);
        page.lines.push_back(line);
    }
    page.next = decodeField<std::int64_t>(tree, "next");
    page.more = decodeField<bool>(tree, "more");
    page.truncated = decodeField<bool>(tree, "truncated");
    return page;
}

}  // namespace

LogPage LogPage::decode(std::span<const std::uint8_t> bytes) {
    const std::string_view json(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    PageTexts texts(json.size());
    LogPage page;
    if (!CursorReader(texts).page(json, page)) {
        texts.clear();
        page = decodeTree(json, texts);
    }
    page.texts_ = texts.take();
    return page;
}

}  // namespace vexo::conveyor
