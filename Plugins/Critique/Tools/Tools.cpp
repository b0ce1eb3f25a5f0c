// The agent tools: their schemas, their registration, and the checks that turn a call into a card.

#include "Tools/Tools.h"

#include "Card.h"
#include "MediaFile.h"
#include "Presentation.h"
#include "Store/CardStore.h"

#include "Kit/JSONValue.h"
#include "Kit/MCP.h"
#include "Kit/MainThread.h"
#include "Kit/PluginScope.h"
#include "Kit/Threads.h"

#include "Base/Graphemes.h"
#include "Base/UserFolders.h"
#include "Base/Uuid.h"

#include "Runtime/Background.h"
#include "Runtime/MainLoop.h"
#include "Runtime/Sleep.h"

#include <cmath>
#include <filesystem>

namespace vexo::critique {

namespace {

using Arguments = std::map<std::string, JSONValue>;

// Turns agents' tool calls into cards in the store. Registration gives the host two tools, each
// with a description, a schema and a handler that holds the store. A handler first waits for the
// calling session, then checks the arguments and throws MCPToolError at the first bad one. The
// card is built and added only after the last check, so a refused call leaves the store as it was.
// The handlers test types and limits themselves rather than lean on the schemas, so a limit named
// in a schema has a counterpart further down.
constexpr std::string_view localAddress = "http://localhost:5173/";

JSONValue typed(const char* type, std::optional<std::string> description = std::nullopt) {
    JSONValue::Object object{{"type", type}};
    if (description) object["description"] = *description;
    return JSONValue(std::move(object));
}

// Leaves "required" out altogether when no name is given, as for the try target, whose two members
// are both optional. The entries of `more` are written last, so one with the key "type" or
// "properties" would replace what was built here.
JSONValue objectSchema(JSONValue::Object properties, std::vector<std::string> required, JSONValue::Object more = {}) {
    JSONValue::Object object{{"type", "object"}, {"properties", JSONValue(std::move(properties))}};
    if (!required.empty()) {
        JSONValue::Array list;
        for (std::string& name : required) list.emplace_back(std::move(name));
        object["required"] = JSONValue(std::move(list));
    }
    for (auto& [key, value] : more) object[key] = std::move(value);
    return JSONValue(std::move(object));
}

JSONValue enumOf(std::initializer_list<const char*> values) {
    JSONValue::Array list;
    for (const char* value : values) list.emplace_back(value);
    return JSONValue(std::move(list));
}

// The schema must be a JSON object, as typed() makes it, because the result of asObject is
// dereferenced unchecked. The enum goes into a copy of that object.
JSONValue withEnum(JSONValue schema, JSONValue values) {
    JSONValue::Object object = *schema.asObject();
    object["enum"] = std::move(values);
    return JSONValue(std::move(object));
}

JSONValue arrayOf(JSONValue items, std::optional<std::string> description = std::nullopt, JSONValue::Object more = {}) {
    JSONValue::Object object{{"type", "array"}, {"items", std::move(items)}};
    if (description) object["description"] = *description;
    for (auto& [key, value] : more) object[key] = std::move(value);
    return JSONValue(std::move(object));
}

JSONValue proofSchema() {
    // Only type is required, because which other member is needed depends on it. A schema this
    // flat can't say so; the switch over the shape in presentProof does.
    JSONValue body = objectSchema(
        {{"type", withEnum(typed("string"), enumOf({"states", "beforeafter", "recording", "findings", "note"}))},
         {"shots", arrayOf(objectSchema({{"label", typed("string")},
                                         {"path", typed("string", "Absolute path of a PNG, JPEG or video.")}},
                                        {"label", "path"}))},
         {"findings", arrayOf(objectSchema({{"label", typed("string")}, {"text", typed("string")}}, {"label", "text"}))},
         {"text", typed("string")},
         {"url", typed("string")}},
        {"type"},
        {{"description",
          "What to show. type is states (shots: one per state, each labelled), beforeafter (shots: before then after), "
          "recording (shots: one video), findings (findings: label and text pairs, such as Found, Cause, Fix) or note "
          "(text: Markdown, and/or url: a published page)."}});
    JSONValue recording = objectSchema(
        {{"path", typed("string")},
         {"chapters", arrayOf(objectSchema({{"at", typed("number", "Seconds in.")}, {"label", typed("string")}}, {}))}},
        {"path"}, {{"description", "A video of it working, beside the body."}});
    JSONValue tryTarget = objectSchema(
        {{"instance", typed("string", "An installed VEXO dev instance's name (from scripts/dev.sh --instance <name>); "
                                      "Try it opens it.")},
         {"url", typed("string", "An http or https URL that's serving now, such as " + std::string(localAddress) +
                                     "; Try it opens it in the browser.")}},
        {}, {{"description", "Where the user can try it. Leave it out when there's nowhere to; never put a shell "
                             "command here."}});
    // question and options are not listed as required, since they belong to needs_decision alone.
    // presentProof refuses them with done and refuses their absence with needs_decision.
    return objectSchema(
        {{"title", typed("string", "What's now true, in one line: \"Images dragged onto the composer attach\".")},
         {"summary", typed("string", "One or two sentences of what to know to judge it.")},
         {"lane", typed("string", "The lane (branch) the change is in.")},
         {"state", withEnum(typed("string", "done: finished, nothing waits on the user. needs_decision: you need a "
                                            "go-ahead (give question and options)."),
                            enumOf({"done", "needs_decision"}))},
         {"question", typed("string", "For needs_decision: the go-ahead you need, in one line: \"Merge #123?\".")},
         {"body", body},
         {"recording", recording},
         {"try", tryTarget},
         {"checks", arrayOf(objectSchema({{"name", typed("string")}, {"ok", typed("boolean")}, {"detail", typed("string")}},
                                         {"name", "ok"}),
                            "Builds, tests and lints that ran.")},
         {"changes", typed("string", "The diff's size: \"+142 \u2212" "18 \u00B7 4 files\".")},
         {"options", arrayOf(typed("string"), "For needs_decision: 2\u20134 short answers, the recommended one first "
                                              "(\"Merge\", \"Hold\").")}},
        {"title", "state", "body"});
}

JSONValue askSchema() {
    JSONValue option = objectSchema(
        {{"label", typed("string", "Under 60 characters: what this option is, not what it shares.")},
         {"description", typed("string", "One line: the consequence that sets it apart.")},
         {"preview", typed("string", "This option's own short snippet (under 8 lines), for layout cards.")},
         {"image", typed("string", "Absolute path of an image of it, for layout images.")}},
        {"label"});
    // Here minItems and maxItems state the same 2 to 4 that ask checks by hand. Per option only
    // the label is required; the image becomes compulsory through layout images, which ask tests
    // once all options are read.
    return objectSchema(
        {{"question", typed("string", "The decision, in one line under 120 characters.")},
         {"context", typed("string", "At most two short sentences, under 300 characters: what's needed to choose.")},
         {"preview", typed("string", "Material every option is about (a tree, a diff, a plan), shown once, full "
                                     "width, in monospace.")},
         {"url", typed("string", "An http(s) page with the rest (from publish_artifact), for anything long or visual.")},
         {"layout", withEnum(typed("string", "list (default), cards or images."), enumOf({"list", "cards", "images"}))},
         {"recommended", typed("integer", "The number (1-based) of the option you recommend; 0 for none. Default 1.")},
         {"options", arrayOf(option, std::nullopt, {{"minItems", 2}, {"maxItems", 4}})},
         {"allow_other", typed("boolean", "Let the user type their own answer. Default true.")}},
        {"question", "options"});
}

// A missing key and a value that isn't a string both give nothing, so callers treat a member of
// the wrong type as one that was left out.
std::optional<std::string> stringMember(const JSONValue& value, std::string_view key) {
    std::optional<JSONValue> member = value[key];
    return member ? member->asString() : std::nullopt;
}

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

// What a path on a card may point to.
enum class Media { pictureOrVideo, picture };

// The checked path, "~" expanded; refuses what is not absolute, missing, or not a picture (or video).
std::string checkedFile(const std::string& given, Media media) {
    // The test for an absolute path comes after the expansion, so "~/shot.png" is accepted while
    // "shot.png" is refused. The messages quote the path as the agent gave it, not the expanded
    // one, while the expanded one is what the card keeps.
    std::string path = base::expandingTilde(checkedToolPath(given));
    if (!path.starts_with("/")) throw MCPToolError(given + " isn't an absolute path");
    std::error_code error;
    // With an error code passed in, exists doesn't throw: a path that can't be examined, for
    // example for lack of permission, gives false and is reported as missing.
    if (!std::filesystem::exists(path, error)) throw MCPToolError(given + " doesn't exist");
    std::optional<MediaKind> kind = mediaKind(path);
    if (!kind || (media == Media::picture && *kind != MediaKind::picture))
        throw MCPToolError(given + (media == Media::picture ? " isn't a picture" : " isn't a picture or a video"));
    return path;
}

// Declared ahead because callingSession, defined first, ends with it.
SessionInfo listedSession(CardStore& store, const MCPCall& call);

// The calling session, which must be an agent session the host runs. A call that arrives before
// the host's first session list (one the engine kept while the application started) waits for
// it, up to 10 seconds.
rt::Task<SessionInfo> callingSession(std::shared_ptr<CardStore> store, std::shared_ptr<MCPCall> call) {
    // The flag is tested before each sleep, so a call made once the list is known goes straight
    // on; otherwise 40 rounds of 250 ms make the 10 seconds. The sleep suspends the coroutine
    // instead of blocking the main thread, which must stay free for the list to arrive. When time
    // runs out the lookup is made anyway, and its refusal is what the agent sees.
    for (int waited = 0; !store->sessionsListed() && waited < 40; ++waited)
        co_await rt::sleep(MainThread::loop(), std::chrono::milliseconds(250));
    co_return listedSession(*store, *call);
}

// A SessionError is rethrown as MCPToolError, the type the other refusals here use, with its
// description kept. A session that is found but has no agent, such as a plain terminal, is refused
// like one that isn't found.
SessionInfo listedSession(CardStore& store, const MCPCall& call) {
    std::optional<SessionInfo> session;
    try {
        session = store.scope()->sessions()->session(call.session());
    } catch (const SessionError& error) {
        throw MCPToolError(error.description());
    }
    if (!session || !session->agent)
        throw MCPToolError("This session isn't an agent session that VEXO runs, so it can't post cards.");
    return *session;
}

// Fills in what both kinds of card share; the caller adds shape, title, context, body and evidence
// before handing the card to the store. The session should come from listedSession, which has
// already refused those without an agent.
Card toolCard(CardStore& store, const SessionInfo& session, Card::Kind kind) {
    Card card;
    card.thread = session.id.rawValue;
    card.agent = session.agent.value_or("claude");
    card.folder = session.folder;
    // When the session names no folder, the first thread in the host's list with the same id
    // supplies it. This has to come before the project is looked up, because projectPath works
    // from the folder.
    if (!card.folder)
        for (const ThreadSummary& summary : store.scope()->threads()->all())
            if (summary.id == card.thread) {
                card.folder = summary.folder;
                break;
            }
    card.project = store.projectPath(card.folder);
    // The id is the kind's text, a hyphen and the first eight hexadecimal digits of a random UUID,
    // short enough for an agent to read in the tool's result.
    card.id = std::string(toString(kind)) + "-" + base::Uuid::random().toLowercaseString().substr(0, 8);
    card.kind = kind;
    card.source = Card::Source::tool;
    card.status = Card::Status::open;
    card.created = MainThread::loop().clock().wallNow();
    return card;
}

std::size_t characters(const std::string& text) { return base::graphemeCount(text); }

// Refuses a text of more than `limit` characters (no text has more characters than bytes, so
// only long ones are counted).
void bounded(const std::optional<std::string>& text, std::string_view name, std::size_t limit) {
    // An absent text passes, and so does one of exactly `limit` characters. With a limit of 60, a
    // label of 40 two-byte letters is 80 bytes long, so it goes on to the count, and passes there
    // with 40.
    if (!text || text->size() <= limit) return;
    std::size_t count = characters(*text);
    if (count <= limit) return;
    throw MCPToolError(std::string(name) + " is " + std::to_string(count) + " characters; keep it under " +
                       std::to_string(limit) + ". Put anything longer in a page (publish_artifact) passed as url");
}

// Refuses a list of more than `limit` entries.
void boundedCount(std::size_t count, std::string_view what, std::size_t limit) {
    if (count <= limit) return;
    throw MCPToolError("give at most " + std::to_string(limit) + " " + std::string(what) + " (got " +
                       std::to_string(count) + ")");
}

// The array under the key of an object, in place; nothing when there is none.
const JSONValue::Array* arrayMember(const JSONValue& value, std::string_view key) {
    // The pointer leads into `value`, so it holds only while that value lives unchanged. A member
    // that isn't an array gives null, the same as a missing one, and callers then skip the whole
    // list.
    const JSONValue::Object* object = value.asObject();
    if (!object) return nullptr;
    auto found = object->find(key);
    return found == object->end() ? nullptr : found->second.asArray();
}

// Refuses a card from a thread that already has as many open cards as a thread may have; a new
// proof counts none of the thread's open proofs, which it replaces.
void roomForCard(const CardStore& store, const std::string& thread, Card::Kind kind) {
    // The flag says whether open proofs count. A thread with two open asks and one open proof
    // counts 3 for a new ask, but 2 for a new proof. A count equal to the limit is refused, since
    // the new card would go over it.
    std::size_t open = store.openCount(thread, kind != Card::Kind::proof);
    if (open < Tools::Limits::openCards) return;
    throw MCPToolError("this thread has " + std::to_string(open) + " open cards already, the most one thread may " +
                       "have; wait for the user to answer them before you add more");
}

}  // namespace

// Each handler captures the store by shared pointer, so the store lives at least as long as the
// registered handlers. Every call passes its own copy on to the coroutine, which may still be
// suspended later.
void Tools::registerTools(PluginScope& scope, std::shared_ptr<CardStore> store) {
    scope.mcpTool("present_proof", proofDescription(), proofSchema(),
                  [store](std::shared_ptr<MCPCall> call) { return presentProof(store, std::move(call)); });
    scope.mcpTool("ask", askDescription(), askSchema(),
                  [store](std::shared_ptr<MCPCall> call) { return ask(store, std::move(call)); });
}

// Checks run in the order body, state and options, evidence, room, then git, so the slowest one
// starts only for a call that is otherwise acceptable. The store and the call are taken by value:
// the coroutine's frame owns them across each suspension, and the references into the arguments
// below depend on that.
rt::Task<std::string> Tools::presentProof(std::shared_ptr<CardStore> store, std::shared_ptr<MCPCall> call,
                                          GitCommand git) {
    rt::Task<SessionInfo> calling = callingSession(store, call);
    SessionInfo session = co_await std::move(calling);
    const Arguments& arguments = call->arguments();

    std::optional<std::string> title = call->optionalText("title");
    if (!title || title->empty()) throw MCPToolError("title is required");
    bounded(title, "title", Tools::Limits::line);

    const JSONValue* bodyArgument = call->argument("body");
    std::optional<Card::Shape> shape;
    if (bodyArgument && bodyArgument->asObject())
        if (auto type = stringMember(*bodyArgument, "type")) {
            // Card::Shape also has values that no proof may use, such as choice and compare, which
            // ask sets. A name that parses to one of those is therefore reset and refused like an
            // unknown word.
            shape = fromString<Card::Shape>(*type);
            if (shape && *shape != Card::Shape::states && *shape != Card::Shape::beforeafter &&
                *shape != Card::Shape::recording && *shape != Card::Shape::findings && *shape != Card::Shape::note)
                shape.reset();
        }
    if (!shape) throw MCPToolError("body.type must be states, beforeafter, recording, findings or note");
    // A shape is set only when the body argument was present and an object, so past the check
    // above the pointer isn't null.
    const JSONValue& body = *bodyArgument;

    Body made;
    // Shots, findings, text and url are read whatever the type says, so an extra member is still
    // checked and kept. A note with a bad shot path is refused, for instance.
    if (const JSONValue::Array* shots = arrayMember(body, "shots")) {
        boundedCount(shots->size(), "shots", Tools::Limits::entries);
        for (const JSONValue& element : *shots) {
            std::optional<std::string> path = stringMember(element, "path");
            if (!path) throw MCPToolError("each shot needs a path");
            // Without a label the file's name stands in: "/tmp/hover.png" is labelled "hover.png".
            // The length limit applies to that name too.
            std::string label = stringMember(element, "label").value_or(std::filesystem::path(*path).filename().string());
            bounded(label, "a shot's label", Tools::Limits::line);
            made.shots.push_back({std::move(label), checkedFile(*path, Media::pictureOrVideo)});
        }
    }
    if (const JSONValue::Array* findings = arrayMember(body, "findings")) {
        boundedCount(findings->size(), "findings", Tools::Limits::entries);
        for (const JSONValue& element : *findings) {
            auto label = stringMember(element, "label");
            auto text = stringMember(element, "text");
            bounded(label, "a finding's label", Tools::Limits::line);
            bounded(text, "a finding's text", Tools::Limits::detail);
            // A finding that lacks its label or its text is dropped without a message. A list made
            // up of such entries ends up empty and is refused by the switch below, when the type
            // is findings.
            if (label && text) made.findings.push_back({*label, *text});
        }
    }
    made.text = stringMember(body, "text");
    bounded(made.text, "body.text", Tools::Limits::material);
    // An empty url counts as not given. For any other, the card keeps the address as the accepted
    // URL spells it, not the agent's raw text.
    if (auto url = stringMember(body, "url"); url && !url->empty()) {
        bounded(url, "body.url", Tools::Limits::detail);
        std::optional<URL> accepted = TryTarget::webURL(*url);
        if (!accepted) throw MCPToolError("body.url must be an http or https URL; got " + inQuotes(*url));
        made.url = accepted->string();
    }
    // This runs after the reading, so it judges what was kept rather than what was sent. The
    // default case is note, the only shape left of the five let through above. beforeafter takes
    // exactly two shots because their order alone tells before from after.
    switch (*shape) {
        case Card::Shape::states:
            if (made.shots.empty()) throw MCPToolError("states needs a shot of each state");
            break;
        case Card::Shape::beforeafter:
            if (made.shots.size() != 2) throw MCPToolError("beforeafter needs two shots: before, then after");
            break;
        case Card::Shape::recording:
            if (made.shots.empty()) throw MCPToolError("recording needs the video in shots");
            break;
        case Card::Shape::findings:
            if (made.findings.empty()) throw MCPToolError("findings needs findings");
            break;
        default:
            if (!made.text && !made.url) throw MCPToolError("note needs text or a url");
    }

    // Only a call that gives ends_task without state gets this message, which names the
    // replacement. With both present, ends_task is ignored and state decides.
    if (arguments.contains("ends_task") && !arguments.contains("state"))
        throw MCPToolError("ends_task is gone: say state instead. done if the work is finished and nothing waits on "
                           "the user (you already shipped it); needs_decision, with question and options, if you need "
                           "a go-ahead before acting");
    std::optional<std::string> state = call->optionalText("state");
    // An absent state compares unequal to both words, so leaving it out and misspelling it end in
    // the same refusal.
    if (state != "done" && state != "needs_decision")
        throw MCPToolError("state is required: done if the work is finished and nothing waits on the user (you already "
                           "merged, released or deployed it); needs_decision, with question and options, if you need a "
                           "go-ahead before you act");
    bool decision = state == "needs_decision";

    std::optional<std::string> question;
    if (auto given = call->optionalText("question")) question = nilIfEmpty(trimmed(*given));
    std::vector<std::string> optionTexts;
    // Entries that aren't strings or are blank are left out before anything is counted. ["Merge",
    // " ", "Hold"] thus gives two options, numbered 1 and 2, and passes the check for 2 to 4.
    if (const JSONValue::Array* options = call->list("options"))
        for (const JSONValue& element : *options)
            if (auto text = element.asString())
                if (std::string option = trimmed(*text); !option.empty()) {
                    bounded(option, "an option", Tools::Limits::line);
                    optionTexts.push_back(std::move(option));
                }
    if (decision) {
        if (!question || optionTexts.size() < 2 || optionTexts.size() > 4)
            throw MCPToolError("needs_decision needs question (the go-ahead, in one line: \"Merge #123?\") and 2 to 4 "
                               "options (\"Merge\", \"Hold\")");
        // The question was trimmed above, so only a line break inside it is refused, not one at
        // its end. Exactly 120 characters still pass.
        if (question->find('\n') != std::string::npos || characters(*question) > 120)
            throw MCPToolError("question must be one line under 120 characters");
        // Numbers start at 1, and the first option is marked as recommended, which is why the
        // schema asks for the recommended one first.
        for (std::size_t i = 0; i < optionTexts.size(); ++i)
            made.options.push_back({static_cast<std::int64_t>(i + 1), cleanLabel(optionTexts[i]).first, std::nullopt,
                                    std::nullopt, std::nullopt, i == 0, false});
    } else if (question || !optionTexts.empty()) {
        // Refused rather than dropped: a done card brings no answer back, so an agent whose
        // question was silently discarded would wait for nothing.
        throw MCPToolError("a done proof asks nothing: leave question and options out. If you need a go-ahead before "
                           "acting, use state needs_decision");
    }
    // By now only a decision can have options, so this lets the user type an answer of their own
    // on a decision and not on a done proof.
    made.allowsOther = !optionTexts.empty();

    Evidence evidence;
    evidence.lane = call->optionalText("lane");
    bounded(evidence.lane, "lane", Tools::Limits::line);
    if (const JSONValue* recording = call->argument("recording"); recording && recording->asObject())
        if (auto path = stringMember(*recording, "path")) {
            // Inside this block `made` is the recording and hides the body of the same name, which
            // is untouched and is still needed when the card is put together. A recording without
            // a path doesn't get here and is left out.
            Recording made{checkedFile(*path, Media::pictureOrVideo), {}};
            if (const JSONValue::Array* chapters = arrayMember(*recording, "chapters")) {
                boundedCount(chapters->size(), "chapters", Tools::Limits::checks);
                for (const JSONValue& chapter : *chapters) {
                    std::optional<JSONValue> at = chapter["at"];
                    auto label = stringMember(chapter, "label");
                    bounded(label, "a chapter's label", Tools::Limits::line);
                    std::optional<double> seconds = at ? at->asDouble() : std::nullopt;
                    // A chapter needs a label and a finite number of seconds; others are skipped
                    // without a message, so one bad chapter doesn't cost the agent the whole call.
                    if (seconds && std::isfinite(*seconds) && label) made.chapters.push_back({*seconds, *label});
                }
            }
            evidence.recording = std::move(made);
        }
    if (const JSONValue* target = call->argument("try"); target && target->asObject()) {
        // The name's form is checked before the lookup of the installed instance, and both use the
        // trimmed name. An instance and a url may be given together; the evidence then carries
        // both.
        if (auto instance = stringMember(*target, "instance"); instance && !instance->empty()) {
            std::string name = trimmed(*instance);
            if (!TryTarget::validInstanceName(name))
                throw MCPToolError("try.instance " + inQuotes(*instance) + " isn't a dev instance name");
            if (!TryTarget::instanceInstalled(name))
                throw MCPToolError("try.instance " + inQuotes(name) + " isn't installed: run scripts/dev.sh --instance " +
                                   name + " first, or leave try.instance out");
            evidence.tryInstance = name;
        }
        if (auto url = stringMember(*target, "url"); url && !url->empty()) {
            bounded(url, "try.url", Tools::Limits::detail);
            std::optional<URL> accepted = TryTarget::webURL(*url);
            if (!accepted)
                throw MCPToolError("try.url must be an http or https URL, such as " + std::string(localAddress) +
                                   "; got " + inQuotes(*url) +
                                   ". To say how to run it, start the server and give its URL, or put the command in "
                                   "summary");
            evidence.tryURL = accepted->string();
        }
    }
    if (const JSONValue::Array* checks = call->list("checks")) {
        boundedCount(checks->size(), "checks", Tools::Limits::checks);
        for (const JSONValue& element : *checks)
            if (auto name = stringMember(element, "name")) {
                std::optional<JSONValue> ok = element["ok"];
                std::optional<std::string> detail = stringMember(element, "detail");
                bounded(name, "a check's name", Tools::Limits::line);
                bounded(detail, "a check's detail", Tools::Limits::detail);
                // A check whose ok is missing or isn't a boolean is recorded as not passed:
                // {"name": "lint"} shows up as failed, not as passed. An entry without a name is
                // skipped.
                evidence.checks.push_back({*name, ok ? ok->asBool().value_or(false) : false, detail});
            }
    }
    evidence.changes = call->optionalText("changes");
    bounded(evidence.changes, "changes", Tools::Limits::line);
    std::optional<std::string> summary = call->optionalText("summary");
    bounded(summary, "summary", Tools::Limits::summary);
    // A decision becomes an ask, so the thread's open proofs count against it; a done proof leaves
    // them out.
    roomForCard(*store, session.id.rawValue, decision ? Card::Kind::ask : Card::Kind::proof);

    // The lane check runs git off the main thread, under git's time limit.
    if (decision && session.folder && evidence.lane) {
        // The lambda runs on another thread, so it gets copies of the git command, the lane and
        // the folder rather than references into this frame. isMerged also answers false when the
        // branch or a base can't be found, and then the ask goes through.
        auto checking = rt::background([git, lane = *evidence.lane, folder = *session.folder] {
            return isMerged(git, lane, folder);
        });
        bool merged = co_await std::move(checking);
        if (merged)
            throw MCPToolError(*evidence.lane + " is already merged into main, so there's nothing to approve. Present "
                               "it with state done, and no question or options");
    }

    // Built after the last suspension, so the creation time is when the card is posted, not when
    // the call came in.
    Card card = toolCard(*store, session, decision ? Card::Kind::ask : Card::Kind::proof);
    card.shape = *shape;
    // On a decision the question takes the title's place and the proof's own title moves into the
    // context. Title "Images attach" and summary "Drop one to see" become "Images attach. Drop one
    // to see".
    if (decision) {
        card.title = *question;
        card.context = summary ? *title + ". " + *summary : *title;
        card.blocking = true;
    } else {
        card.title = *title;
        card.context = summary;
    }
    card.body = std::move(made);
    card.evidence = std::move(evidence);
    // Copied first because the card is moved into the store on the next line, and the result still
    // needs the id.
    std::string id = card.id;
    store->add(std::move(card));
    if (decision)
        co_return "Asked (" + id + ") with your proof attached. Wait for the answer before you act; it arrives as a "
                  "message starting \"Answer to your ask\".";
    co_return "Recorded as done (" + id + "): it's under Recently done on the project page and in the bell as news. "
              "Nothing comes back unless the user replies with feedback, which arrives as an ordinary message. Don't "
              "wait for an answer.";
}

// Follows the same path as presentProof, without evidence or git. Nothing suspends after the wait
// for the session, so the count of open cards that roomForCard takes still holds when the card is
// added.
rt::Task<std::string> Tools::ask(std::shared_ptr<CardStore> store, std::shared_ptr<MCPCall> call) {
    rt::Task<SessionInfo> calling = callingSession(store, call);
    SessionInfo session = co_await std::move(calling);

    std::string question = trimmed(call->optionalText("question").value_or(""));
    if (question.empty()) throw MCPToolError("question is required");
    // The length is measured after trimming, so spaces around the question cost nothing. The
    // refusal gives the actual count so that the agent knows how much to cut.
    if (question.find('\n') != std::string::npos || characters(question) > 120)
        throw MCPToolError("question must be one line under 120 characters (it's " +
                           std::to_string(characters(question)) +
                           "); name the decision and move the background to context or preview");
    std::optional<std::string> context = nilIfEmpty(trimmed(call->optionalText("context").value_or("")));
    if (context && characters(*context) > 300)
        throw MCPToolError("context is " + std::to_string(characters(*context)) +
                           " characters; keep it to two short sentences under 300. Put material in preview, a long "
                           "write-up in a page (publish_artifact) passed as url, and side notes in the thread");
    const JSONValue::Array* elements = call->list("options");
    // Options that are missing or aren't a list count as 0 and are refused with "got 0". Past this
    // check the pointer isn't null, which the loop relies on.
    std::size_t count = elements ? elements->size() : 0;
    if (count < 2 || count > 4) throw MCPToolError("give two to four options (got " + std::to_string(count) + ")");

    Body body;
    body.question = question;
    // Compared with each option's 1-based number further down. With three options, 2 marks the
    // second; 0, or any number outside 1 to 3, matches none, so no option is marked.
    const std::int64_t recommended = call->integer("recommended").value_or(1);
    for (std::size_t i = 0; i < count; ++i) {
        const JSONValue& element = (*elements)[i];
        std::string number = std::to_string(i + 1);
        std::string label = trimmed(stringMember(element, "label").value_or(""));
        if (label.empty()) throw MCPToolError("each option needs a label");
        // Cleaned before it is measured, so the 60 characters apply to the label as the card will
        // show it. Only the first half of the result is used, as the recommendation comes from the
        // number alone.
        label = cleanLabel(label).first;
        if (characters(label) > 60)
            throw MCPToolError("option " + number + "'s label is " + std::to_string(characters(label)) +
                               " characters; keep it under 60 and say what's different. The detail goes in description");
        std::optional<std::string> preview;
        if (auto given = stringMember(element, "preview")) preview = nilIfBlank(*given);
        bounded(preview, "option " + number + "'s preview", Tools::Limits::detail);
        // The size is bounded first and the lines are counted second, so a preview has to pass
        // both: a short text with many line breaks fails here, one very long line fails above.
        if (preview && Card::lines(*preview) > Card::optionPreviewLines)
            throw MCPToolError("option " + number + "'s preview is " + std::to_string(Card::lines(*preview)) +
                               " lines; an option's own preview is a snippet under " +
                               std::to_string(Card::optionPreviewLines) +
                               ". Material every option is about goes in the ask's preview (shown once, full width), "
                               "or a page passed as url");
        std::optional<std::string> detail;
        if (auto given = stringMember(element, "description")) detail = nilIfBlank(*given);
        bounded(detail, "option " + number + "'s description", Tools::Limits::summary);
        std::optional<std::string> image;
        if (auto given = stringMember(element, "image")) image = checkedFile(*given, Media::picture);
        body.options.push_back({static_cast<std::int64_t>(i + 1), label, detail, preview, image,
                                static_cast<std::int64_t>(i + 1) == recommended, false});
    }
    if (auto preview = call->optionalText("preview")) body.preview = nilIfBlank(*preview);
    bounded(body.preview, "preview", Tools::Limits::material);
    // A blank url is treated as absent instead of being refused as a bad address.
    if (auto url = call->optionalText("url"); url && nilIfBlank(*url)) {
        bounded(url, "url", Tools::Limits::detail);
        std::optional<URL> accepted = TryTarget::webURL(*url);
        if (!accepted)
            throw MCPToolError("url must be an http or https page, such as one publish_artifact returned; got " +
                               inQuotes(*url));
        body.url = accepted->string();
    }
    // An empty list would make this true, but at least two options are certain by now. The result
    // serves twice: for the layout check and for the card's shape.
    bool everyImage = std::all_of(body.options.begin(), body.options.end(),
                                  [](const Option& option) { return option.image.has_value(); });
    if (auto layout = call->optionalText("layout")) {
        body.layout = fromString<AskLayout>(*layout);
        // An unknown word is refused, while a call without a layout leaves the field unset.
        if (!body.layout) throw MCPToolError("layout is list, cards or images");
        if (*body.layout == AskLayout::images && !everyImage)
            throw MCPToolError("layout images needs an image on every option");
    }
    body.allowsOther = call->boolean("allow_other").value_or(true);
    roomForCard(*store, session.id.rawValue, Card::Kind::ask);

    Card card = toolCard(*store, session, Card::Kind::ask);
    // The shape follows the images, not the layout: three options that all have an image give
    // compare even with layout list, and one option without an image makes it choice.
    card.shape = everyImage ? Card::Shape::compare : Card::Shape::choice;
    card.title = question;
    card.context = context;
    card.body = std::move(body);
    std::string id = card.id;
    store->add(std::move(card));
    // The call returns as soon as the card is stored. The user's answer isn't this tool's result,
    // so the text has to tell the agent how to recognise it later.
    co_return "Asked (" + id + "). Keep working on what doesn't depend on it; the answer will arrive as a message "
              "starting \"Answer to your ask\".";
}

}  // namespace vexo::critique
