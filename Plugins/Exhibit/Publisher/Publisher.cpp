// One publish: stage, pack, upload, read the reply.

#include "Publisher/Publisher.h"

#include "Publisher/WorkFolders.h"

#include "Base/PercentEncoding.h"
#include "Base/TextShaping.h"
#include "Base/Utf8Repair.h"
#include "Runtime/Background.h"

#include <exception>
#include <map>
#include <system_error>

namespace vexo::exhibit {

namespace {

// Runs one publish from a path on disk to the addresses given back. Copying and packing run in the
// background and yield a work folder, whose archive is then sent as the request's body. A status
// outside 200 to 299 becomes a refusal with a readable text; otherwise the reply is decoded and
// its addresses are checked before use. The sign-in check comes before any copying, and the
// coroutine holds the work folder until the answer is in, as the body is a file inside it.
constexpr std::size_t refusalBytes = 300;

// A successful upload's reply.
struct UploadReply {
    std::string id;
    // Addresses by kind; publish needs "deployment" and takes "preview" when it is there.
    std::map<std::string, std::string> urls;
};

void fromJSON(const base::Json& json, UploadReply& out) {
    out.id = decodeField<std::string>(json, "id");
    out.urls = decodeField<std::map<std::string, std::string>>(json, "urls");
}

// The refusal's "error" text, else the first bytes of the reply.
std::string uploadRefusalText(const Data& body) {
    // A reply that isn't JSON is expected here, so a decoding failure falls through to the raw
    // bytes.
    try {
        base::Json json = readJSONBytes(body);
        if (json.asObject())
            if (std::optional<std::string> error = json.stringAt("error")) return *error;
    } catch (const DecodingError&) {
    }
    // The cut can fall inside a multi-byte character; the repair turns what is left into valid
    // UTF-8.
    std::size_t length = std::min(body.size(), refusalBytes);
    return base::repairUtf8(std::span<const std::uint8_t>(body.data(), length));
}

}  // namespace

std::string Publisher::explain(std::int64_t status, const std::string& text, const Home& home) {
    if (status == 404 || status == 500)
        return text + ". The place published pages are hosted (" + home.fullName() + ") couldn't be set up; try again.";
    return text;
}

std::string Publisher::uploadPath(const Home& home, std::string_view preview, bool isPublic) {
    // With the preview "q3-report-ab12cd" and a public page, the query is
    // "?preview=q3-report-ab12cd&public=true". A private upload leaves the second part out.
    std::string path = home.path() + "?preview=" + base::percentEncodeQuery(preview);
    if (isPublic) path += "&public=true";
    return path;
}

std::optional<URL> Publisher::servedAddress(const std::string& text) {
    if (base::text::hasControlCharacter(text) || text.find(' ') != std::string::npos) return std::nullopt;
    URL url(text);
    std::string scheme = url.scheme();
    if (scheme != "http" && scheme != "https") return std::nullopt;
    // The scheme and the three characters after it, 8 for "https". They are compared lower-cased,
    // and "https:page" fails here though its scheme is right.
    std::string prefix = text.substr(0, scheme.size() + 3);
    for (char& c : prefix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (prefix != scheme + "://" || url.host().empty()) return std::nullopt;
    return url;
}

URL Publisher::pageAddress(const URL& site, std::string_view page) {
    if (page == "index.html") return site;
    const std::string& text = site.string();
    std::size_t schemeEnd = text.find("://");
    // The search starts behind "://" and finds where a query or fragment begins, so the page goes
    // in front of it: a site ending in "/s?x=1" with the page "a.pdf" ends in "/s/a.pdf?x=1".
    std::size_t tail = text.find_first_of("?#", schemeEnd == std::string::npos ? 0 : schemeEnd + 3);
    if (tail == std::string::npos) tail = text.size();
    std::string address = text.substr(0, tail);
    if (!address.ends_with('/')) address += '/';
    // Encoding the page keeps a "?" or "#" in a file name part of the path.
    return URL(address + base::percentEncodeComponent(page) + text.substr(tail));
}

// Everything is taken by value because a coroutine outlives the call that starts it, and
// references could dangle across the waits.
rt::Task<Deployed> Publisher::publish(Publisher publisher, URL source, std::string preview, bool isPublic, Home home) {
    if (!publisher.account_.current()) throw PublishError::signedOut();
    Limits limits = publisher.limits_;
    std::filesystem::path sourcePath = source.filePath();
    // A lone file that is no page is served under its own name, not as the site's index: the
    // addresses given back name it, so that they open what was uploaded.
    std::error_code kindError;
    std::string page = std::filesystem::is_regular_file(sourcePath, kindError) ? stagedFileName(sourcePath) : "index.html";
    // Captures copies only, as it runs off the main thread. What it throws ends the publish before
    // anything is sent.
    auto staging = [sourcePath, limits]() -> std::shared_ptr<WorkFolder> {
        std::shared_ptr<WorkFolder> folder = WorkFolders::make(workFolderPrefix);
        if (!folder) throw std::runtime_error("Couldn't make a private work folder for the artifact.");
        std::filesystem::path site = stage(sourcePath, folder->path, limits);
        tar(site, folder->path / "site.tar.gz");
        return folder;
    };
    std::shared_ptr<WorkFolder> folder = co_await rt::background(std::move(staging));
    // Must be the name the staging step packed into.
    std::filesystem::path archive = folder->path / "site.tar.gz";
    // The size is only for the log, so failing to read it logs 0 and doesn't stop the publish.
    std::error_code sizeError;
    std::uintmax_t bytes = std::filesystem::file_size(archive, sizeError);

    rt::Task<HTTPAnswer> sending = publisher.account_.request(
        "POST", uploadPath(home, preview, isPublic), AccountBody::fromFile(archive.string()), "application/gzip", uploadTimeout);
    HTTPAnswer answer = co_await std::move(sending);
    std::int64_t status = answer.response.statusCode;
    // Logged before the status is judged, so refused uploads leave a line too.
    publisher.log_("artifacts.deploy", home.display() + " preview=" + preview + " bytes=" + std::to_string(sizeError ? 0 : bytes) +
                                           " status=" + std::to_string(status));
    if (status < 200 || status > 299)
        throw PublishError::refused(status, explain(status, uploadRefusalText(answer.body), home));
    UploadReply reply = decodeJSON<UploadReply>(answer.body);
    std::optional<URL> deployment;
    if (auto found = reply.urls.find("deployment"); found != reply.urls.end()) deployment = servedAddress(found->second);
    // A success without a usable deployment address still fails, because both addresses of the
    // result may rest on it.
    if (!deployment) throw PublishError::refused(status, "no deployment URL in the reply");
    std::optional<URL> viewed;
    if (auto found = reply.urls.find("preview"); found != reply.urls.end()) viewed = servedAddress(found->second);
    // An absent or unusable preview address falls back to the deployment's. For a lone "chart.png"
    // both addresses end in "/chart.png"; for a folder they stay as the reply gave them.
    co_return Deployed{reply.id, pageAddress(viewed.value_or(*deployment), page), pageAddress(*deployment, page)};
}

}  // namespace vexo::exhibit
