// The plug-in entry: kit versions, the factory, the entry pointer's ownership and the plug-in
// protocol's defaults.

#include "Kit/VEXOPlugin.h"

#include "Hashing.h"

#include <charconv>
#include <vector>

namespace vexo {

namespace {

// An optional sign, then one or more ASCII digits and nothing else.
std::optional<std::int64_t> readNumber(std::string_view piece) {
    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty()) return std::nullopt;
    // std::from_chars would accept a minus of its own, so without this check "+-5" would read as a
    // number.
    for (char c : piece)
        if (c < '0' || c > '9') return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Digits too large for 64 bits end here and give nothing.
    if (error != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace

// Takes one to three numbers and fills the rest with zeros: "1.2" becomes 1.2.0. An empty piece,
// as in "1..2" or the empty text, and a fourth number give nothing.
std::optional<Version> Version::parse(std::string_view text) {
    std::vector<std::int64_t> numbers;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        // After the last dot, dot is npos and the count stays larger than what is left, so substr
        // takes the rest.
        std::optional<std::int64_t> number = readNumber(text.substr(start, dot - start));
        if (!number || *number < 0) return std::nullopt;
        numbers.push_back(*number);
        if (numbers.size() > 3) return std::nullopt;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    numbers.resize(3, 0);
    return Version(numbers[0], numbers[1], numbers[2]);
}

std::string Version::description() const {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

base::Json toJSON(const Version& version) { return base::Json(version.description()); }

// Short forms are accepted but not kept: "1.2" is written back as "1.2.0".
void fromJSON(const base::Json& json, Version& out) {
    const std::string* text = json.asString();
    if (!text) throw DecodingError::typeMismatch("a version string");
    std::optional<Version> version = Version::parse(*text);
    if (!version) throw DecodingError::dataCorrupted("not a version: " + *text);
    out = *version;
}

VEXOPlugin::~VEXOPlugin() = default;

void VEXOPlugin::deactivate() {}

std::optional<Data> VEXOPlugin::handOff() { return std::nullopt; }

PluginFactory::PluginFactory(Version compiledVersion, Make make)
    : compiledVersion_(compiledVersion), make_(std::move(make)) {}

PluginFactory::~PluginFactory() = default;

std::shared_ptr<VEXOPlugin> PluginFactory::makePlugin() const { return make_(); }

// Puts a shared_ptr on the heap so that ownership can travel as a plain pointer. The factory stays
// alive until take() is called with that pointer.
void* PluginEntry::handOver(std::shared_ptr<PluginFactory> factory) {
    return new std::shared_ptr<PluginFactory>(std::move(factory));
}

// Accepts null or a pointer from handOver, and each such pointer only once, because the holder is
// deleted here.
std::shared_ptr<PluginFactory> PluginEntry::take(void* pointer) {
    if (!pointer) return nullptr;
    auto* holder = static_cast<std::shared_ptr<PluginFactory>*>(pointer);
    // Moved out before the delete, so the factory outlives its holder.
    std::shared_ptr<PluginFactory> factory = std::move(*holder);
    delete holder;
    return factory;
}

}  // namespace vexo

std::size_t std::hash<vexo::Version>::operator()(const vexo::Version& version) const noexcept {
    return vexo::detail::Hasher().combine(version.major).combine(version.minor).combine(version.patch).finish();
}
