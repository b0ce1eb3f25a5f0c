// The transcript fold: what each record of a transcript adds to the thread's summary.

#include "TranscriptFold.h"

#include "Base/Base64.h"
#include "Base/ContentHash.h"
#include "Base/FileIO.h"
#include "Base/JsonError.h"
#include "Base/JsonParser.h"
#include "Base/PrivateFolder.h"
#include "Base/Regex.h"
#include "Base/Uuid.h"

#include <algorithm>
#include <array>
#include <limits>
#include <system_error>

namespace vexo::dossier {
namespace {

// Turns transcript lines one by one into running state, from which transcript() can build a sorted
// summary at any moment. Bytes are parsed and decoded, then feed(Line) takes the fields a record
// may carry whatever its type and passes user and assistant records to their own handlers. A
// task's call and its result arrive in separate records, so the subject waits in
// pendingTaskSubjects_ under the call's id until the result gives the number. Links and tasks live
// in a map plus an order vector, which must change together because transcript() looks the ordered
// keys up with at().
constexpr std::array<std::string_view, 7> foldImageExtensions = {"png", "jpg", "jpeg", "gif", "webp", "heic", "tiff"};

// Links found in text that only name a schema, an example or the agent's own product pages.
constexpr std::array<std::string_view, 5> foldDullHosts = {"www.w3.org", "json-schema.org", "example.com",
                                                          "anthropic.com/claude-code", "github.com/anthropics"};

// Compiled once, on first use. A match ends before whitespace, a closing parenthesis or bracket,
// '>', a quote or a backtick, so the parenthesis that closes a Markdown link stays out; a full
// stop stays in and is cut by addLink.
const base::Regex& foldUrlPattern() {
    static const base::Regex pattern(R"(https?://[^\s)\]>"'`]+)");
    return pattern;
}

const base::Regex& foldTaskNumberPattern() {
    static const base::Regex pattern(R"(#?(\d+))");
    return pattern;
}

bool foldContains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool foldIsImagePath(std::string_view path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // A name such as ".png" also ends here: its leading dot begins the file name, so it has no
    // extension.
    if (extension.empty()) return false;
    extension.erase(0, 1);
    // Only ASCII capitals are changed, independent of the locale: in "PNG", 'P' is 80 and becomes
    // 112, 'p', so "shot.PNG" counts as a picture.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return std::find(foldImageExtensions.begin(), foldImageExtensions.end(), extension) != foldImageExtensions.end();
}

// Sums saturate at the 64-bit limits instead of wrapping.
void foldAdd(std::int64_t& sum, std::int64_t value) {
    // The builtin stores the wrapped sum even when it reports an overflow, so the limit has to be
    // written over it. Only a positive value can overflow upwards, which is why its sign picks the
    // limit.
    if (__builtin_add_overflow(sum, value, &sum)) {
        sum = value > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    }
}

Transcript::Link::Kind foldLinkKind(std::string_view url) {
    using Kind = Transcript::Link::Kind;
    // The checks look for parts anywhere in the address and the first match wins, so a pull
    // request is recognised before the local and artifact checks are tried.
    if (foldContains(url, "github.com") && foldContains(url, "/pull/")) return Kind::pr;
    if (foldContains(url, "github.com") && foldContains(url, "/issues/")) return Kind::issue;
    if (foldContains(url, "claude.ai/") && foldContains(url, "artifact")) return Kind::artifact;
    if (foldContains(url, "localhost") || foldContains(url, "127.0.0.1")) return Kind::local;
    return Kind::web;
}

// The name of a picture whose record has no usable id, in the form of one: made from the
// picture's data, so every later fold finds the file saved and neither decodes nor writes it again.
std::string foldPictureName(const Line::ImageSource& source) {
    // A source without data still gets a name here, made from empty text, but savePasted turns it
    // away.
    base::Uuid::Bytes bytes = base::contentHash(source.data.value_or(""));
    // Only the high bits are replaced and the rest of the hash stays: 0x3C in byte 6 becomes 0x8C,
    // and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x80);  // version 8: made by this program
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // the standard variant
    return base::Uuid(bytes).toString();
}

std::string_view foldTrimmed(std::string_view text) {
    constexpr std::string_view space = " \t\n\r\v\f";
    const std::size_t begin = text.find_first_not_of(space);
    if (begin == std::string_view::npos) return {};
    // Since a first non-space was found, a last one exists too and the length is at least 1. For "
    // hi " begin is 2, the last is at 3, and the length is 2.
    return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

}  // namespace

TranscriptFold::TranscriptFold(std::filesystem::path pasted) : pasted_(std::move(pasted)) {}

std::optional<Date> TranscriptFold::date(std::string_view text) {
    return base::parseISO8601(text, base::FractionalSeconds::optional);
}

bool TranscriptFold::interesting(std::string_view url) {
    if (foldContains(url, "schemas.")) return false;
    // The dull parts are looked for in the whole address, not just its host, since some of them
    // include a path.
    return std::none_of(foldDullHosts.begin(), foldDullHosts.end(),
                        [&](std::string_view host) { return foldContains(url, host); });
}

bool TranscriptFold::isPrompt(const Line& line) {
    // The flags may be missing; comparing with true makes a missing one count as false.
    if (line.isMeta == true || line.isSidechain == true || line.isCompactSummary == true) return false;
    if (!line.message || !line.message->content) return false;
    const std::string* text = std::get_if<std::string>(&*line.message->content);
    if (text == nullptr) {
        const auto& blocks = std::get<std::vector<Line::Block>>(*line.message->content);
        const auto block = std::find_if(blocks.begin(), blocks.end(), [](const Line::Block& b) { return b.type == "text"; });
        // The first text block alone decides: when it carries no text, later ones are not looked
        // at.
        if (block == blocks.end() || !block->text) return false;
        text = &*block->text;
    }
    const std::string_view trimmed = foldTrimmed(*text);
    return !trimmed.empty() && trimmed.front() != '<';
}

void TranscriptFold::feed(std::string_view bytes, base::JsonParser& parser, std::size_t slack) {
    base::Json json;
    try {
        json = parser.parse(bytes, slack);
    } catch (const base::JsonError&) {
        return;
    }
    if (std::optional<Line> line = Line::decode(json)) feed(std::move(*line));
}

void TranscriptFold::feed(Line line) {
    if (line.timestamp) {
        // Tried again on each stamped line until one parses, so this is the first readable time in
        // file order, side-chain lines included.
        if (!t_.started) t_.started = date(*line.timestamp);
        // Only the text is kept here and transcript() parses it, so the date costs one parse per
        // summary instead of one per record.
        if (line.type == "user" || line.type == "assistant") updatedStamp_ = line.timestamp;
    }
    if (line.version) t_.version = std::move(line.version);
    if (line.gitBranch && !line.gitBranch->empty()) t_.branch = std::move(line.gitBranch);
    if (line.cwd) t_.cwd = std::move(line.cwd);
    // Side-chain records stop here: they may set the times, version, branch and folder above, but
    // add no prompts, tools, tokens, links or tasks.
    if (line.isSidechain == true || !line.type) return;

    const std::string& type = *line.type;
    if (type == "permission-mode") {
        if (line.permissionMode) t_.permissionMode = std::move(line.permissionMode);
    } else if (type == "pr-link") {
        if (line.prUrl) {
            // Repository "a/b" and number 12 give "a/b#12"; a missing part is left empty around
            // the '#'.
            std::string label = line.prRepository.value_or("") + "#" + (line.prNumber ? line.prNumber->text : "");
            addLink(*line.prUrl, std::move(label), Transcript::Link::Kind::pr);
        }
    } else if (type == "cost-state") {
        // The latest cost record replaces the earlier totals; adding them up would count the same
        // spending again.
        t_.costUSD = line.totalCostUSD;
        t_.linesAdded = line.totalLinesAdded;
        t_.linesRemoved = line.totalLinesRemoved;
    } else if (type == "user") {
        user(line);
    } else if (type == "assistant") {
        assistant(line);
    }
}

void TranscriptFold::user(Line& line) {
    if (isPrompt(line)) foldAdd(t_.prompts, 1);
    if (!line.message || !line.message->content) return;
    auto* blocks = std::get_if<std::vector<Line::Block>>(&*line.message->content);
    // A plain-string message is finished here: its prompt is already counted, and pictures and
    // tool results come only as blocks.
    if (blocks == nullptr) return;
    const bool takesPictures = line.isMeta != true && line.isCompactSummary != true;
    for (std::size_t i = 0; i < blocks->size(); ++i) {
        Line::Block& block = (*blocks)[i];
        if (!block.type) continue;
        if (*block.type == "image") {
            if (!takesPictures || !block.source) continue;
            // The record's id names the file; only an id shaped like one may reach a path.
            const bool named = line.uuid && base::Uuid::fromString(*line.uuid);
            // The index counts all blocks of the record, so text, image, image gives the endings
            // "-1" and "-2". It keeps pictures of one record apart and comes out the same in a
            // later fold.
            const std::string name = (named ? *line.uuid : foldPictureName(*block.source)) + "-" + std::to_string(i);
            if (auto path = savePasted(*block.source, name); path && foldIsImagePath(path->string())) {
                addImage(path->string());
            }
        } else if (*block.type == "tool_result") {
            const std::string text = block.content && block.content->text ? *block.content->text : std::string();
            scanLinks(text);
            if (!block.tool_use_id) continue;
            const auto pending = pendingTaskSubjects_.find(*block.tool_use_id);
            if (pending == pendingTaskSubjects_.end()) continue;
            std::string subject = std::move(pending->second);
            // The waiting entry goes before the number is looked for, so a repeated result cannot
            // create the task again, and a result without a number leaves nothing behind.
            pendingTaskSubjects_.erase(pending);
            const auto number = foldTaskNumberPattern().firstMatch(text);
            if (!number) continue;
            // The match includes the '#', so "Task #12 created" gives "#12" here and the key "12"
            // after both loops, the form in which a TaskUpdate can find it.
            std::string_view id = number->text();
            while (!id.empty() && id.front() == '#') id.remove_prefix(1);
            while (!id.empty() && id.back() == '#') id.remove_suffix(1);
            const std::string key(id);
            // Only a new key joins the order; pushing a known one again would list its task twice.
            if (!tasks_.contains(key)) taskOrder_.push_back(key);
            tasks_[key] = Transcript::Task{key, std::move(subject), "pending"};
        }
    }
}

void TranscriptFold::assistant(Line& line) {
    if (!line.message) return;
    Line::Message& message = *line.message;
    // A message marked "<synthetic>" leaves the model named before it in place.
    if (message.model && *message.model != "<synthetic>") t_.model = std::move(message.model);
    // Several records may share a message id, and tokens are added only for the first that also
    // has usage. The insert stands last in the condition, so an id met without usage is not used
    // up and can still count later.
    if (message.id && message.usage && seenMessages_.insert(*message.id).second) {
        const Line::Usage& usage = *message.usage;
        foldAdd(t_.inputTokens, usage.input_tokens.value_or(0));
        foldAdd(t_.inputTokens, usage.cache_creation_input_tokens.value_or(0));
        foldAdd(t_.cacheReadTokens, usage.cache_read_input_tokens.value_or(0));
        foldAdd(t_.outputTokens, usage.output_tokens.value_or(0));
    }
    if (!message.content) return;
    auto* blocks = std::get_if<std::vector<Line::Block>>(&*message.content);
    if (blocks == nullptr) return;
    const std::optional<Date> when = line.timestamp ? date(*line.timestamp) : std::nullopt;

    for (Line::Block& block : *blocks) {
        if (!block.type) continue;
        if (*block.type == "text") {
            if (block.text) scanLinks(*block.text);
            continue;
        }
        if (*block.type != "tool_use") continue;
        const std::string name = block.name.value_or("?");
        foldAdd(t_.toolCalls, 1);
        foldAdd(tools_[name], 1);
        std::optional<Line::Input>& input = block.input;
        if (name == "Write" || name == "Edit" || name == "MultiEdit" || name == "NotebookEdit") {
            if (!input) continue;
            const std::optional<std::string>& path = input->file_path ? input->file_path : input->notebook_path;
            if (!path) continue;
            // try_emplace leaves an existing entry as it is, so edits and wrote build up over the
            // calls, and the File given here matters only for a new path.
            auto [entry, fresh] = files_.try_emplace(*path, Transcript::File{*path, 0, false, when.value_or(distantPast)});
            Transcript::File& file = entry->second;
            foldAdd(file.edits, 1);
            if (name == "Write") file.wrote = true;
            // An edit without a readable time keeps the time already stored; for a new file that
            // is distantPast, which sorts it after the dated ones.
            if (when) file.last = *when;
            if (foldIsImagePath(*path)) addImage(*path);
        } else if (name == "Read") {
            if (input && input->file_path && foldIsImagePath(*input->file_path)) addImage(*input->file_path);
        } else if (name == "TaskCreate") {
            // The call does not carry the task's number, so the task is not listed until user()
            // meets the result with the same call id.
            if (block.id && input && input->subject) pendingTaskSubjects_[*block.id] = std::move(*input->subject);
        } else if (name == "TaskUpdate") {
            if (!input || !input->taskId || !input->status) continue;
            const std::string& id = input->taskId->text;
            if (auto task = tasks_.find(id); task != tasks_.end()) {
                task->second.status = std::move(*input->status);
            } else {
                // An update may name a task whose creation was never folded in. It still gets an
                // entry, with "Task 7" as the subject for id 7 when the update brings none.
                taskOrder_.push_back(id);
                std::string subject = input->subject ? std::move(*input->subject) : "Task " + id;
                tasks_.emplace(id, Transcript::Task{id, std::move(subject), std::move(*input->status)});
            }
        } else if (name == "TodoWrite") {
            if (!input || !input->todos) continue;
            tasks_.clear();
            taskOrder_.clear();
            for (std::size_t i = 0; i < input->todos->size(); ++i) {
                Line::Todo& todo = (*input->todos)[i];
                std::string id = "todo-" + std::to_string(i);
                taskOrder_.push_back(id);
                tasks_[id] = Transcript::Task{id, todo.content.value_or(""), todo.status.value_or("pending")};
            }
        } else if (input && input->command) {
            // Tools without a branch of their own, such as a shell, are searched for links in
            // their command.
            scanLinks(*input->command);
        }
    }
}

void TranscriptFold::scanLinks(std::string_view text) {
    // A cheap test first, so that long tool output without any link is not run through the
    // pattern.
    if (!foldContains(text, "http")) return;
    for (const base::RegexMatch& match : foldUrlPattern().allMatches(text)) {
        if (interesting(match.text())) addLink(match.text(), std::nullopt, std::nullopt);
    }
}

void TranscriptFold::addLink(std::string_view url, std::optional<std::string> label,
                             std::optional<Transcript::Link::Kind> kind) {
    // Sentence punctuation is cut before the address becomes the key, so one ending in "/a" and
    // one ending in "/a.," share an entry.
    while (!url.empty() && (url.back() == '.' || url.back() == ',' || url.back() == ';' || url.back() == ':')) {
        url.remove_suffix(1);
    }
    const std::string key(url);
    auto existing = links_.find(key);
    if (existing == links_.end()) linkOrder_.push_back(key);
    // A given label wins, then the stored one, then the address itself, so meeting a labelled link
    // again in plain text does not lose its label.
    std::string shown = label ? std::move(*label) : existing != links_.end() ? existing->second.label : key;
    const Transcript::Link::Kind chosen = kind ? *kind : foldLinkKind(key);
    links_[key] = Transcript::Link{key, std::move(shown), chosen};
}

void TranscriptFold::addImage(const std::string& path) {
    // Removing the path before adding it moves it to the end, which keeps the list free of
    // duplicates and ordered by last sighting.
    std::erase(images_, path);
    images_.push_back(path);
}

std::optional<std::filesystem::path> TranscriptFold::savePasted(const Line::ImageSource& source, const std::string& name) {
    if (source.type != "base64" || !source.data) return std::nullopt;
    // A missing or other media type falls back to png.
    std::string_view extension = "png";
    if (source.media_type == "image/jpeg") extension = "jpg";
    else if (source.media_type == "image/gif") extension = "gif";
    else if (source.media_type == "image/webp") extension = "webp";
    std::filesystem::path file = pasted_ / (name + "." + std::string(extension));
    std::error_code error;
    // With an error code, exists gives false instead of throwing when the check fails, and the
    // picture is then handled as one not yet saved.
    if (std::filesystem::exists(file, error)) return file;
    std::optional<std::vector<std::uint8_t>> bytes = base::base64Decode(*source.data);
    if (!bytes) return std::nullopt;
    // The person's pictures are theirs alone, like the pasted ones: a private folder, private files.
    if (!base::makePrivateFolder(pasted_)) return std::nullopt;
    // Atomically: a half-written picture would be taken for a saved one by every later fold.
    try {
        base::writeFileAtomically(file, std::span<const std::uint8_t>(*bytes), {.mode = 0600});
    } catch (const std::exception&) {
        // A failed write costs only this picture; the fold goes on with the next block.
        return std::nullopt;
    }
    return file;
}

Transcript TranscriptFold::transcript() const {
    // t_ holds just the single values, and its lists stay empty. The lists are filled in this
    // copy, so repeated calls do not pile entries up.
    Transcript summary = t_;
    if (updatedStamp_) summary.updated = date(*updatedStamp_);

    summary.tools.reserve(tools_.size());
    for (const auto& [name, count] : tools_) summary.tools.push_back({name, count});
    // The map has no fixed order, so the name settles equal counts: Bash 5 and Read 5 come in that
    // order, before Edit 2.
    std::sort(summary.tools.begin(), summary.tools.end(), [](const Transcript::Tool& a, const Transcript::Tool& b) {
        return a.count != b.count ? a.count > b.count : a.name < b.name;
    });

    summary.files.reserve(files_.size());
    for (const auto& entry : files_) summary.files.push_back(entry.second);
    // Equal times by path, so the same fold always lists the same order.
    std::sort(summary.files.begin(), summary.files.end(), [](const Transcript::File& a, const Transcript::File& b) {
        return a.last != b.last ? a.last > b.last : a.path < b.path;
    });

    summary.images.assign(images_.rbegin(), images_.rend());
    summary.links.reserve(linkOrder_.size());
    for (auto url = linkOrder_.rbegin(); url != linkOrder_.rend(); ++url) summary.links.push_back(links_.at(*url));
    for (const std::string& id : taskOrder_) {
        const Transcript::Task& task = tasks_.at(id);
        // Deleted tasks are left out only here. They stay in tasks_, where a later update can give
        // them another status.
        if (task.status != "deleted") summary.tasks.push_back(task);
    }
    return summary;
}

}  // namespace vexo::dossier
