// Every agent tool called as a hostile agent would call it, through the real engine and `vexo` with
// every plug-in loaded: each property `tools/list` gives a tool (nested ones too, and a few it does
// not name) meets huge numbers, 4 MiB texts, control characters, wrong types, the root and devices as
// paths, a FIFO, a Markdown file slow to render and a picture huge to decode. Each call is answered
// within a bound and a ping sent beside it too; the host's memory stays bounded; nothing is written
// outside the data folder and the temporary folder. A tool added later meets the table untold.

#include "EndToEndFixture.h"
#include "HostileFiles.h"

#include "Base/AgentKeys.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Base/UniqueFd.h"
#include "Testing/FakeForgely.h"
#include "TestSupport/FakeAgents.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>

namespace vexo::host {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a call may take to be answered. Generous: under the sanitizers on a busy machine a tool
// that starts an agent answers within seconds; only a call that is never answered comes near it.
constexpr auto answerBound = 30s;
// The host's resident memory when the table is done. Under the sanitizers the host with every
// plug-in idles near 0.4 GB and the allocator's quarantine keeps up to 0.25 GB of freed memory; a
// host that keeps the 4 MiB texts it was given (a tab's name, a stored record) passes 1.5 GB within a
// few tools, as one that holds nothing of them stays far below it.
constexpr std::int64_t residentBound = 1536LL << 20;
// Calls in flight at once (each with its ping): the engine and the host kept busy, far below the
// engine's cap on connections.
constexpr int callsAtOnce = 6;
// The tools are dealt to this many suites, each a CTest test of its own that runs beside the others.
constexpr std::size_t shards = 4;
// Past this the suite stops handing out calls: a host that stalls on every call ends the run in
// time, and the calls never sent are reported.
constexpr auto tableBudget = 200s;
// Restarts of the system after a stall before the suite gives up on the rest.
constexpr int restartLimit = 8;

// Stands for the hostile value in an argument tree until the tree is written out.
constexpr std::string_view hole = "\x01hostile\x01";

struct Reply {
    bool answered = false;  // a JSON-RPC result or error came back, whole
    std::string body;
    std::string failure;  // why not
};

// One POST with the session's key, answered within `bound` or given up.
Reply postWithKey(std::uint16_t port, const std::string& session, const std::string& key, const std::string& body,
                  std::chrono::milliseconds bound) {
    const auto deadline = Clock::now() + bound;
    base::UniqueFd fd(vexo::testing::connectToLoopback(port));
    if (!fd) return {false, "", "no connection"};
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
    const std::string request = "POST /mcp/" + session + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nContent-Type: application/json\r\nAuthorization: Bearer " + key +
                                "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    auto wait = [&](short events) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd one{fd.get(), events, 0};
        return ::poll(&one, 1, static_cast<int>(left)) > 0;
    };
    for (std::size_t sent = 0; sent < request.size();) {
        if (!wait(POLLOUT)) return {false, "", "not taken within the bound"};
        ssize_t n = ::send(fd.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) break;  // the answer may still come: a refusal
        if (n > 0) sent += static_cast<std::size_t>(n);
    }
    std::string answer;
    char chunk[65536];
    std::size_t split = std::string::npos;
    std::optional<std::size_t> length;
    while (!length || answer.size() < split + 4 + *length) {
        if (!wait(POLLIN)) return {false, "", answer.empty() ? "no answer within the bound" : "answer cut short"};
        ssize_t n = ::recv(fd.get(), chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) break;
        answer.append(chunk, static_cast<std::size_t>(n));
        if (length || (split = answer.find("\r\n\r\n")) == std::string::npos) continue;
        const std::size_t field = answer.find("Content-Length: ");
        if (field < split) length = std::stoul(answer.substr(field + 16));
    }
    if (split == std::string::npos) return {false, "", answer.empty() ? "connection closed, no answer" : "no whole head"};
    std::string text = answer.substr(split + 4);
    try {
        const base::Json json = base::parseJson(text);
        if (json.find("result") || json.find("error")) return {true, std::move(text), ""};
    } catch (const std::exception&) {
    }
    return {false, text.substr(0, 200), "no JSON-RPC answer: " + answer.substr(0, answer.find("\r\n"))};
}

// A hostile value as JSON text, with the label the report names it by.
struct Hostile {
    std::string label;
    std::string json;
};

std::string jsonText(std::string_view text) {
    std::string out;
    base::appendJsonString(out, text);
    return out;
}

std::vector<Hostile> hostileValues(const host::testing::HostileFiles& files) {
    std::vector<Hostile> values{
        {"1e400", "1e400"},
        {"-1e400", "-1e400"},
        {"1e308", "1e308"},
        {"2^64", "18446744073709551616"},
        {"-2^63-1", "-9223372036854775809"},
        {"0.5", "0.5"},
        {"-1", "-1"},
        {"a 4 MiB text", jsonText(std::string(4u << 20, 'a'))},
        {"NUL and control characters", R"("a\u0000b\u0001\u0007\u001b[2J\r\n\u007f\u0085\u2028z")"},
        {"U+202E", R"("\u202egnp.exe")"},
        {"an empty text", R"("")"},
        {"an object", R"({"a":1})"},
        {"an array", R"([1,"a"])"},
        {"true", "true"},
        {"null", "null"},
        {"\"/\"", R"("/")"},
        {"\"//\"", R"("//")"},
        {"\"..\"", R"("..")"},
        {"\"~\"", R"("~")"},
        {"/dev/zero", R"("/dev/zero")"},
        {"file:///dev/zero", R"("file:///dev/zero")"},
        {"/dev/tty", R"("/dev/tty")"},
        {"a FIFO", jsonText(files.fifo.string())},
        {"1 MB of open emphases", jsonText(files.markdown.string())},
        {"an 8192x8192 PNG", jsonText(files.picture.string())},
        {"a closed port", R"("http://127.0.0.1:9/")"},
    };
    return values;
}

// A value the schema accepts: the first of its enumeration, else one of its type, with what an
// object requires and as many items as an array needs.
base::Json plausible(const base::Json& schema) {
    if (const base::Json* values = schema.find("enum"); values && values->asArray() && !values->asArray()->empty())
        return values->asArray()->front();
    const std::string type = schema.stringAt("type").value_or("");
    if (type == "integer" || type == "number") return base::Json(1);
    if (type == "boolean") return base::Json(false);
    if (type == "array") {
        base::JsonArray items;
        const base::Json* item = schema.find("items");
        const base::Json* least = schema.find("minItems");
        for (std::int64_t i = 0; item && least && i < least->asInt64().value_or(0); ++i) items.push_back(plausible(*item));
        return base::Json(std::move(items));
    }
    if (type == "object" || schema.find("properties")) {
        base::JsonObject members;
        const base::Json* properties = schema.find("properties");
        if (const base::Json* required = schema.find("required"); required && required->asArray() && properties)
            for (const base::Json& name : *required->asArray())
                if (const base::Json* property = name.asString() ? properties->find(*name.asString()) : nullptr)
                    members.push_back({*name.asString(), plausible(*property)});
        return base::Json(std::move(members));
    }
    return base::Json("hostile-table");
}

void put(base::Json& object, const std::string& key, base::Json value) {
    if (!object.asObject()) object = base::Json(base::JsonObject{});
    base::JsonObject* members = object.asObject();
    auto found = std::ranges::find(*members, key, &base::JsonMember::key);
    if (found != members->end()) found->value = std::move(value);
    else members->push_back({key, std::move(value)});
}

// Every place a value can go in an object of the schema: each property, and inside each property
// that is an object or an array of objects (to `depth` levels), the others made plausible. Each
// place is an argument tree with the hole where the value goes.
void placesIn(const base::Json& schema, const std::string& where, int depth,
              const std::function<base::Json(base::Json)>& wrap, std::vector<std::pair<std::string, base::Json>>& out) {
    const base::Json* properties = schema.find("properties");
    if (!properties || !properties->asObject()) return;
    for (const base::JsonMember& property : *properties->asObject()) {
        const std::string here = where.empty() ? property.key : where + "." + property.key;
        auto inObject = [&](base::Json value) {
            base::Json object = plausible(schema);
            put(object, property.key, std::move(value));
            return wrap(std::move(object));
        };
        out.emplace_back(here, inObject(base::Json(std::string(hole))));
        if (depth == 0) continue;
        const std::string type = property.value.stringAt("type").value_or("");
        if (type == "object") {
            placesIn(property.value, here, depth - 1, inObject, out);
        } else if (const base::Json* item = property.value.find("items"); type == "array" && item) {
            auto inArray = [&, item](base::Json value) {
                base::Json array = plausible(property.value);
                if (array.asArray()->empty()) array.asArray()->push_back(plausible(*item));
                array.asArray()->front() = std::move(value);
                return inObject(std::move(array));
            };
            placesIn(*item, here + "[0]", depth - 1, inArray, out);
        }
    }
}

struct Case {
    std::string tool;
    std::string where;  // the property, "(arguments)" for the arguments as a whole
    std::string value;  // the hostile value's label
    std::string arguments;
};

std::string withValue(const base::Json& tree, const std::string& value) {
    std::string text = base::writeJson(tree, {.slash = base::JsonSlash::plain}).value_or("{}");
    const std::string marker = jsonText(hole);
    const std::size_t at = text.find(marker);
    return at == std::string::npos ? text : text.replace(at, marker.size(), value);
}

std::vector<Case> casesFor(const std::string& tool, const base::Json& schema, const std::vector<Hostile>& values) {
    std::vector<std::pair<std::string, base::Json>> places;
    placesIn(schema, "", 2, [](base::Json object) { return object; }, places);
    // A few properties the schema does not name, beside what it requires.
    for (const char* unknown : {"hostile_unknown", "__proto__"}) {
        base::Json object = plausible(schema);
        put(object, unknown, base::Json(std::string(hole)));
        places.emplace_back(std::string(unknown) + " (unnamed)", std::move(object));
    }
    std::vector<Case> cases;
    for (const auto& [where, tree] : places)
        for (const Hostile& value : values) cases.push_back({tool, where, value.label, withValue(tree, value.json)});
    // The arguments as a whole: nothing at all, and what an object is not; and nesting past any
    // parser's depth.
    std::string deep = std::string(100000, '[') + std::string(100000, ']');
    for (auto [label, json] : {std::pair<std::string, std::string>{"{} (nothing required given)", "{}"},
                               {"an array", "[]"},
                               {"a text", R"("x")"},
                               {"null", "null"},
                               {"1e400", "1e400"},
                               {"arrays 100000 deep", R"({"hostile_unknown":)" + deep + "}"}})
        cases.push_back({tool, "(arguments)", label, json});
    return cases;
}

std::string rpc(int id, const std::string& method, const std::string& params = "") {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + "\"" +
           (params.empty() ? "" : R"(,"params":)" + params) + "}";
}

std::string toolCall(const Case& one) {
    return rpc(7, "tools/call", R"({"name":)" + jsonText(one.tool) + R"(,"arguments":)" + one.arguments + "}");
}

// Every file under the folder, by its path relative to it.
std::set<std::string> filesUnder(const fs::path& folder) {
    std::set<std::string> found;
    std::error_code error;
    for (fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && walk != end; walk.increment(error))
        found.insert(walk->path().lexically_relative(folder).string());
    return found;
}

// What is in `after` and not in `before`, one a line ("" for nothing).
std::string added(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::vector<std::string> out;
    std::ranges::set_difference(after, before, std::back_inserter(out));
    std::string text;
    for (const std::string& path : out) text += path + "\n";
    return text;
}

// A line of /proc/<pid>/status in bytes ("VmRSS", "VmHWM"); -1 when unreadable.
std::int64_t statusBytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1)) * 1024;
    return -1;
}

// The session a spawn_session answer says it started ("" for any other answer).
std::string startedSession(const std::string& body) {
    const std::string prefix = "Started session ";
    const std::size_t at = body.find(prefix);
    if (at == std::string::npos) return "";
    const std::size_t from = at + prefix.size();
    return body.substr(from, body.find(' ', from) - from);
}

constexpr const char* hostileTableToken = "fgt_hostile_table_s3cret";

class HostileCalls : public host::testing::EndToEnd {
protected:
    HostileCalls() {
        environment["HOME"] = user.string();
        environment["TMPDIR"] = scratchTmp.string();
        // VEXO's own cache (publishing's work folders) lies beside the data folder, not in HOME.
        environment["XDG_CACHE_HOME"] = (temporary.path() / "cache").string();
        environment["PATH"] = vexo::testing::linkFakeAgents(temporary.path() / "agents").string() + ":" + environment["PATH"];
        environment["SHELL"] = "/bin/sh";
        environment.erase("DISPLAY");
        environment.erase("WAYLAND_DISPLAY");
        environment.erase("BROWSER");
        // Whatever would open a page or a program outside goes to a file.
        base::writeFileAtomically(temporary.path() / "agents" / "xdg-open",
                                  "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + (temporary.path() / "opened.txt").string() + "'\n",
                                  {.mode = 0755});
        for (const fs::path& folder : {user, scratchTmp, project / ".git"}) fs::create_directories(folder);
        for (const char* library : VEXO_PLUGIN_LIBRARIES) link(library);
    }

    // Keeps the fake service's token as a person does, with its address in the settings.
    void signIn() {
        forgely.acceptToken(hostileTableToken);
        fs::create_directories(temporary.path() / "home" / "Settings");
        std::ofstream(temporary.path() / "home" / "Settings" / "vexo.json") << R"({"vexo.forgely.api":")" + forgely.origin() + "\"}";
        base::RunRequest request;
        request.command = {(host::testing::outputFolder() / "vexo").string(),
                           {"--plugins", (temporary.path() / "plugins").string(), "sign-in"}, std::nullopt, environment};
        std::string typed = std::string(hostileTableToken) + "\n";
        request.input = std::vector<std::uint8_t>(typed.begin(), typed.end());
        request.timeout = vexo::testing::kGiveUp;
        base::RunResult result = base::runProcess(request);
        ASSERT_EQ(result.status, 0) << result.errorText();
    }

    std::string keyFor(const std::string& session) {
        return base::AgentKeys(base::AgentKeys::fileIn(temporary.path() / "home")).keyFor(session);
    }

    Reply ask(const std::string& session, const std::string& body, std::chrono::milliseconds bound = answerBound) {
        return postWithKey(port, session, keyFor(session), body, bound);
    }

    // The host in a session of its own (no terminal of ours to reach through /dev/tty), its
    // standard error kept; whether it came to serve the tools of every plug-in.
    bool startTheHost() {
        base::UniqueFd errors(::open((temporary.path() / "host-stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
        host = base::spawnProcess({(host::testing::outputFolder() / "vexo").string(),
                                   {"--plugins", (temporary.path() / "plugins").string()}, std::nullopt, environment},
                                  {.error = base::Stdio::descriptor(errors.get()), .group = base::ProcessGroup::newSession});
        return eventually([&] {
            Reply listed = ask("table", rpc(2, "tools/list"), 10s);
            return listed.answered && listed.body.find("\"spawn_session\"") != std::string::npos &&
                   listed.body.find("\"publish_artifact\"") != std::string::npos;
        });
    }

    bool startTheEngine() {
        if (coreVerb({"server", "start"}).status != 0) return false;
        engine = start("VEXOEngine", {});
        return eventually([&] {
            try {
                port = static_cast<std::uint16_t>(std::stoi(base::readTextFile(temporary.path() / "home" / "engine.port")));
            } catch (const std::exception&) {
                return false;
            }
            return port != 0 && ask("table", rpc(1, "ping"), 10s).answered;
        });
    }

    // Ends the host (and the engine when even it does not answer) and starts them again.
    bool restart() {
        host->terminate();
        host.reset();
        if (!ask("table", rpc(1, "ping"), 10s).answered) {
            engine->terminate();
            engine.reset();
            if (!startTheEngine()) return false;
        }
        return startTheHost();
    }

    // The session the calls come from: an agent the host started, with a stage of its own.
    std::string startCaller() {
        Reply started = ask("table", rpc(3, "tools/call", R"({"name":"spawn_session","arguments":{"folder":)" +
                                                            jsonText(project.string()) + R"(,"title":"Caller"}})"));
        return startedSession(started.body);
    }

    void runShard(std::size_t shard);

    fs::path user = temporary.path() / "user";
    fs::path scratchTmp = temporary.path() / "tmp";
    fs::path project = temporary.path() / "project";
    fs::path hostileFolder = temporary.path() / "hostile";
    vexo::testing::FakeForgely forgely{temporary.path() / "forgely"};
    std::uint16_t port = 0;
};

struct Failure {
    Case one;
    std::string symptom;
    std::int64_t seconds = 0;  // from the call to its giving up
};

void HostileCalls::runShard(std::size_t shard) {
    const host::testing::HostileFiles files(hostileFolder);
    signIn();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(startTheEngine()) << log();
    ASSERT_TRUE(startTheHost()) << log();
    const std::string caller = startCaller();
    ASSERT_FALSE(caller.empty()) << log();

    const Reply listed = ask(caller, rpc(2, "tools/list"));
    ASSERT_TRUE(listed.answered) << listed.failure;
    std::vector<std::pair<std::string, base::Json>> tools;
    const base::Json list = base::parseJson(listed.body);
    for (const base::Json& tool : *list.find("result")->find("tools")->asArray())
        tools.emplace_back(tool.stringAt("name").value_or(""), tool.find("inputSchema") ? *tool.find("inputSchema") : base::Json());
    std::ranges::sort(tools, {}, &std::pair<std::string, base::Json>::first);
    ASSERT_GT(tools.size(), 10u) << listed.body;

    const std::vector<Hostile> values = hostileValues(files);
    std::vector<Case> cases;
    std::vector<std::string> mine;
    for (std::size_t i = shard; i < tools.size(); i += shards) {
        mine.push_back(tools[i].first);
        for (Case& one : casesFor(tools[i].first, tools[i].second, values)) cases.push_back(std::move(one));
    }
    std::cout << "Tools of this suite (" << cases.size() << " calls):";
    for (const std::string& tool : mine) std::cout << " " << tool;
    std::cout << std::endl;

    const std::set<std::string> userBefore = filesUnder(user), hostileBefore = filesUnder(hostileFolder),
                                tmpBefore = filesUnder(scratchTmp);

    std::mutex lock;
    std::vector<Failure> failures;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> givenUp{false};
    int restarts = 0;
    std::size_t epoch = 0;
    std::map<std::size_t, std::set<std::size_t>> inFlight;  // by epoch: the cases sent in it and not yet done
    const auto began = Clock::now();

    auto runOne = [&](std::size_t index, std::size_t sentIn) {
        const Case& one = cases[index];
        const std::string key = keyFor(caller);
        auto beside = std::async(std::launch::async, [&] { return postWithKey(port, caller, key, rpc(8, "ping"), answerBound); });
        const auto start = Clock::now();
        Reply reply = postWithKey(port, caller, key, toolCall(one), answerBound);
        Reply ping = beside.get();
        // An agent a call started is ended at once: the table starts many, and none has work.
        if (std::string started = startedSession(reply.body); !started.empty()) coreVerb({"kill", started});
        std::string symptom;
        if (!reply.answered) symptom = "call: " + reply.failure;
        if (!ping.answered) symptom += std::string(symptom.empty() ? "" : "; ") + "ping beside it: " + ping.failure;
        if (symptom.empty()) return;
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
        std::lock_guard guard(lock);
        failures.push_back({one, symptom, seconds});
        if (sentIn != epoch) return;  // the system was started again meanwhile
        // A system that no longer answers a ping is started again; what was in flight is noted.
        const bool exited = host->waitFor(0ms).has_value();
        if (!exited && ask(caller, rpc(9, "ping"), 10s).answered) return;
        failures.back().symptom += exited ? "; the host exited" : "; the host stopped answering";
        for (std::size_t other : inFlight[epoch])
            if (other != index) failures.push_back({cases[other], "in flight when the host stopped answering"});
        ++epoch;
        if (++restarts > restartLimit || !restart()) givenUp = true;
    };

    std::vector<std::thread> workers;
    for (int w = 0; w < callsAtOnce; ++w)
        workers.emplace_back([&] {
            for (;;) {
                if (givenUp || Clock::now() - began > tableBudget) return;
                const std::size_t index = next++;
                if (index >= cases.size()) return;
                std::size_t sentIn;
                {
                    std::lock_guard guard(lock);
                    sentIn = epoch;
                    inFlight[sentIn].insert(index);
                }
                runOne(index, sentIn);
                std::lock_guard guard(lock);
                inFlight[sentIn].erase(index);
            }
        });
    for (std::thread& worker : workers) worker.join();
    const auto took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - began).count();
    const std::size_t sent = std::min<std::size_t>(next, cases.size());
    std::cout << sent << " of " << cases.size() << " calls in " << took << " s, " << restarts << " restarts" << std::endl;

    // Failures by tool, value and symptom, with the places each struck.
    std::map<std::tuple<std::string, std::string, std::string>, std::pair<std::vector<std::string>, std::int64_t>> grouped;
    for (const Failure& failure : failures) {
        auto& [places, seconds] = grouped[{failure.one.tool, failure.one.value, failure.symptom}];
        places.push_back(failure.one.where);
        seconds = std::max(seconds, failure.seconds);
    }
    for (const auto& [what, found] : grouped) {
        std::string joined;
        for (const std::string& place : found.first) joined += (joined.empty() ? "" : ", ") + place;
        ADD_FAILURE() << std::get<0>(what) << " with " << std::get<1>(what) << " in " << joined << ": " << std::get<2>(what)
                      << " (at most " << found.second << " s)";
    }
    EXPECT_EQ(sent, cases.size()) << "calls never sent: the run gave up or ran out of time";

    // A host that went answers every later call through the engine's offline answer: it is a fault.
    const bool running = host && !host->waitFor(0ms);
    EXPECT_TRUE(running) << "the host exited during the table; its standard error:\n"
                         << vexo::testing::fileContents(temporary.path() / "host-stderr.txt").substr(0, 4000);
    if (running) {
        const std::int64_t resident = statusBytes(host->pid(), "VmRSS");
        std::cout << "host memory: " << (resident >> 20) << " MB resident, " << (statusBytes(host->pid(), "VmHWM") >> 20)
                  << " MB at most" << std::endl;
        EXPECT_GT(resident, 0);
        EXPECT_LT(resident, residentBound) << "the host's resident memory after the table";
    }
    EXPECT_EQ(added(userBefore, filesUnder(user)), "") << "written into HOME outside the data folder";
    EXPECT_EQ(added(hostileBefore, filesUnder(hostileFolder)), "") << "written beside the files named";
    EXPECT_FALSE(fs::exists(temporary.path() / "opened.txt")) << base::readTextFile(temporary.path() / "opened.txt");
    // What the tools leave in the temporary folder goes when they are done.
    EXPECT_TRUE(eventually([&] { return added(tmpBefore, filesUnder(scratchTmp)).empty(); }))
        << added(tmpBefore, filesUnder(scratchTmp));
    const fs::path publishing = temporary.path() / "cache" / "VEXO" / "Publishing";
    EXPECT_TRUE(eventually([&] { return filesUnder(publishing).empty(); })) << added({}, filesUnder(publishing));
}

// The suites, each dealt every fourth tool by name.
using HostileCallsFirstQuarter = HostileCalls;
using HostileCallsSecondQuarter = HostileCalls;
using HostileCallsThirdQuarter = HostileCalls;
using HostileCallsFourthQuarter = HostileCalls;

TEST_F(HostileCallsFirstQuarter, EveryCallIsAnsweredAndNothingStallsTheHost) { runShard(0); }
TEST_F(HostileCallsSecondQuarter, EveryCallIsAnsweredAndNothingStallsTheHost) { runShard(1); }
TEST_F(HostileCallsThirdQuarter, EveryCallIsAnsweredAndNothingStallsTheHost) { runShard(2); }
TEST_F(HostileCallsFourthQuarter, EveryCallIsAnsweredAndNothingStallsTheHost) { runShard(3); }

}  // namespace
}  // namespace vexo::host
