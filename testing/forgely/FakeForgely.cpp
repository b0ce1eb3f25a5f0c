// The fake Forgely: a Boost.Beast server on loopback with one thread per connection, its
// endpoints, and git's smart HTTP run as a CGI program.

#include "Testing/FakeForgely.h"

#include "Base/Base64.h"
#include "Base/Json.h"
#include "Base/JsonWriter.h"
#include "Base/JsonParser.h"
#include "Base/PercentEncoding.h"
#include "Base/Process.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sys/socket.h>

#include <algorithm>
#include <limits>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace vexo::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// Holds what the accepting thread, the connection threads and the test's own calls share. A
// connection thread parses a request, records it and hands it to forgelyAnswer, which picks the
// endpoint and builds the reply; the public methods script or read the same fields from the test's
// thread. The mutex guards the fields that change while the server runs, and is let go around
// child processes and file reads. The folder, login and port are set before the accepting thread
// starts and only read afterwards. Shutdown sets stopping, wakes whatever waits and then joins the
// threads.
struct FakeForgely::State {
    std::filesystem::path folder;
    std::string login;
    asio::io_context io;
    // Built from io, so io must stay declared above it.
    tcp::acceptor acceptor{io};
    unsigned short port = 0;
    std::thread acceptThread;

    mutable std::mutex mutex;
    // Waited on by stalled HEAD requests, and notified once, when the server is destroyed.
    std::condition_variable stopped;
    bool stopping = false;
    // Finished threads stay here too, until the destructor joins them.
    std::vector<std::thread> connections;
    // Descriptors of the open connections, so that the destructor can shut them down and end reads
    // that are blocked.
    std::vector<int> sockets;
    std::vector<std::string> accepted;  // sign-in tokens
    // A token found here must also be in accepted or issued to be let in; this map only says whom
    // it acts as.
    std::map<std::string, std::string> logins;  // sign-in tokens of other accounts, to their login
    FakeRooms rooms;
    std::map<std::string, std::string> issued;  // id to secret
    std::vector<std::string> revoked;
    std::map<std::string, std::string> made;  // "owner/name" to the repository's id
    // Each entry is a method and a path prefix with the answer to give once. The order of adding
    // is the order of matching.
    std::vector<std::pair<std::pair<std::string, std::string>, Answer>> failures;
    bool noProduction = false;
    bool noDeployment = false;
    // Status and stalling of HEAD requests below "/sites"; GET requests there read the unpacked
    // files instead.
    int siteStatus = 200;
    bool siteStalls = false;
    bool keepBodies = true;
    // One count for tokens, repositories and deployments, so a first token "t1" followed by a new
    // repository gives "r2".
    int counter = 0;
    std::vector<Request> requests;
    std::vector<std::string> uploads;
    FakeWorkflows workflows;

    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

    // Reads accepted and issued without locking, so the caller must hold the mutex. Erasing an
    // issued token is enough to have its secret refused from then on, unless the same secret was
    // also accepted by hand.
    bool tokenAccepted(const std::string& secret) const {
        if (std::ranges::find(accepted, secret) != accepted.end()) return true;
        for (const auto& [id, value] : issued)
            if (value == secret) return true;
        return false;
    }
    bool bearerAccepted(const Request& request) const {
        // Header names are stored in lower case by the connection's loop, so lookups must use
        // lower case as well.
        auto found = request.headers.find("authorization");
        return found != request.headers.end() && found->second.starts_with("Bearer ") &&
               tokenAccepted(found->second.substr(7));
    }
    // The login of the account whose bearer token the request carries.
    std::string bearerLogin(const Request& request) const {
        // Falls back to the server's own login when there is no header or the token has no login
        // of its own. It does not decide whether the token is accepted; bearerAccepted does that
        // first.
        auto found = request.headers.find("authorization");
        if (found == request.headers.end()) return login;
        // Skips the 7 characters of "Bearer ". The minimum keeps substr within the text: a value
        // of 3 characters gives an empty token where substr(7) would throw.
        auto other = logins.find(found->second.substr(std::min<std::size_t>(7, found->second.size())));
        return other == logins.end() ? login : other->second;
    }
    // Git sends its credentials as base64 of "user:password". The token is taken from the password
    // and the user name is not looked at.
    bool basicAccepted(const Request& request) const {
        auto found = request.headers.find("authorization");
        if (found == request.headers.end() || !found->second.starts_with("Basic ")) return false;
        auto decoded = base::base64Decode(found->second.substr(6));
        if (!decoded) return false;
        std::string pair(decoded->begin(), decoded->end());
        // Splits at the first colon, so a password may hold colons itself: "ada:a:b" gives "a:b".
        std::size_t colon = pair.find(':');
        return colon != std::string::npos && tokenAccepted(pair.substr(colon + 1));
    }
};

namespace {

using Reply = http::response<http::string_body>;

// Text that cannot be written as JSON becomes an empty object, so a reply still has a JSON body.
std::string jsonText(base::Json json) { return base::writeJson(json).value_or("{}"); }

// The 11 is Beast's form of HTTP/1.1. prepare_payload derives Content-Length from the body, so it
// has to come after the body is set.
Reply forgelyReply(int status, std::string body, std::string type = "application/json") {
    Reply reply{static_cast<http::status>(status), 11};
    reply.set(http::field::content_type, type);
    reply.body() = std::move(body);
    reply.prepare_payload();
    return reply;
}

Reply forgelyRefusal(int status, const std::string& message) {
    return forgelyReply(status, jsonText(base::JsonObject{{"error", message}}));
}

// Splits at each slash after the first character, leaving the parts percent-encoded.
// "/repos/ada/app" gives "repos", "ada" and "app"; a slash at the end adds an empty part, so
// "/sites/d1/" has three. "/" gives one empty part and an empty path gives none.
std::vector<std::string> forgelySegments(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Runs argv[0] with the remaining words as its arguments, so argv must not be empty. True means
// that the program started and exited with 0; the output is filled in either way.
bool forgelyRunsCleanly(const std::vector<std::string>& argv, const std::optional<std::string>& input = std::nullopt,
                        std::string* output = nullptr) {
    base::RunRequest run;
    run.command = base::ProcessCommand{argv.front(), std::vector<std::string>(argv.begin() + 1, argv.end()),
                                       std::nullopt, std::nullopt};
    if (input) run.input = std::vector<std::uint8_t>(input->begin(), input->end());
    base::RunResult result = base::runProcess(run);
    if (output) *output = std::string(result.output.begin(), result.output.end());
    return result.started && result.status == 0;
}

// The value of a query item, percent-decoded; nothing when the query lacks it.
std::optional<std::string> forgelyQueryValue(const std::string& query, const std::string& name) {
    // The bound is inclusive so that an empty last item is still looked at; an empty query makes
    // one pass and matches no real name.
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        std::string item = query.substr(start, end - start);
        std::size_t equals = item.find('=');
        // An item without "=" is all name, because substr(0, npos) is the whole of it, and its
        // value is the empty string. With a repeated name the first one wins.
        if (base::percentDecode(item.substr(0, equals)) == name)
            return equals == std::string::npos ? std::string() : base::percentDecode(item.substr(equals + 1));
        start = end + 1;
    }
    return std::nullopt;
}

// An uploaded archive unpacked into `folder`, as the service would serve it.
void forgelyUnpack(const std::string& archive, const std::filesystem::path& folder) {
    // tar's -C changes into the folder before it unpacks, so the folder has to exist first.
    std::filesystem::create_directories(folder);
    forgelyRunsCleanly({"/usr/bin/tar", "-xzf", "-", "--no-same-owner", "--no-same-permissions", "-C", folder.string()}, archive);
}

// A file of what was uploaded: "/sites/<id>/..." or "/previews/<owner>/<app>/<preview>/...", a
// folder's index page for a path ending in "/"; nothing outside the served folders.
FakeForgely::Answer forgelyServedFile(const FakeForgely::State& state, const std::string& path) {
    // Both sides of the comparison below are resolved, so links and ".." in either are gone before
    // the prefixes are compared.
    std::filesystem::path root = std::filesystem::weakly_canonical(state.folder);
    // The leading slash is dropped because joining an absolute path would replace the folder
    // instead of extending it.
    std::filesystem::path wanted = state.folder / base::percentDecode(path.substr(1));
    if (path.ends_with('/')) wanted /= "index.html";
    std::error_code error;
    // canonical needs the file to exist; with the error code a missing one ends in the 404 below
    // and not in an exception.
    std::filesystem::path real = std::filesystem::canonical(wanted, error);
    auto inside = [&](const char* top) {
        // The slash at the end keeps a neighbour such as "sites-old" from counting as being inside
        // "sites".
        std::string base = (root / top).string() + "/";
        return real.string().starts_with(base);
    };
    if (error || !(inside("sites") || inside("previews")) || !std::filesystem::is_regular_file(real)) return {404, "Not found"};
    std::ifstream in(real, std::ios::binary);
    return {200, std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}

// git http-backend as CGI: the request in its variables and standard input, the answer's headers
// and body on its standard output.
Reply forgelyGit(FakeForgely::State& state, const FakeForgely::Request& request) {
    // The variables start out empty and take only PATH from this process.
    base::Environment variables;
    if (const char* path = ::getenv("PATH")) variables["PATH"] = path;
    variables["GIT_PROJECT_ROOT"] = (state.folder / "repos").string();
    // Without this git serves only repositories that carry a git-daemon-export-ok file, which the
    // plain "git init" used here does not make.
    variables["GIT_HTTP_EXPORT_ALL"] = "1";
    // Together with HOME in the server's folder this keeps the machine's and the user's git
    // settings from changing what a test sees.
    variables["GIT_CONFIG_NOSYSTEM"] = "1";
    variables["HOME"] = state.folder.string();
    // http-backend accepts pushes by default only when a remote user is set. Who it is does not
    // matter here, since the token was checked before this call.
    variables["REMOTE_USER"] = "x";
    variables["REMOTE_ADDR"] = "127.0.0.1";
    variables["GATEWAY_INTERFACE"] = "CGI/1.1";
    variables["REQUEST_METHOD"] = request.method;
    // "/git/ada/app.git/info/refs" becomes "/ada/app.git/info/refs", which git looks up below
    // GIT_PROJECT_ROOT.
    variables["PATH_INFO"] = request.path.substr(std::string("/git").size());
    variables["QUERY_STRING"] = request.query;
    variables["CONTENT_LENGTH"] = std::to_string(request.body.size());
    if (auto type = request.headers.find("content-type"); type != request.headers.end())
        variables["CONTENT_TYPE"] = type->second;
    // Git may gzip the body of a request, and http-backend unpacks it only when told of the
    // encoding.
    if (auto encoding = request.headers.find("content-encoding"); encoding != request.headers.end())
        variables["HTTP_CONTENT_ENCODING"] = encoding->second;
    // Carries the client's wish for a newer wire protocol; without it git answers in the oldest
    // one.
    if (auto protocol = request.headers.find("git-protocol"); protocol != request.headers.end())
        variables["GIT_PROTOCOL"] = protocol->second;
    base::RunRequest run;
    run.command = base::ProcessCommand{"/usr/bin/git", {"http-backend"}, std::nullopt, std::move(variables)};
    run.input = std::vector<std::uint8_t>(request.body.begin(), request.body.end());
    base::RunResult result = base::runProcess(run);
    std::string output(result.output.begin(), result.output.end());
    // A CGI program may end its lines with CRLF or with a bare LF. The gap is the length of the
    // blank line found, so the body starts right after it.
    std::size_t split = output.find("\r\n\r\n");
    std::size_t gap = 4;
    if (split == std::string::npos) {
        split = output.find("\n\n");
        gap = 2;
    }
    if (!result.started || split == std::string::npos) return forgelyRefusal(500, "git http-backend failed");
    // CGI output has no status line. 200 stands unless a Status header says otherwise.
    Reply reply{http::status::ok, 11};
    std::string headers = output.substr(0, split);
    std::size_t at = 0;
    while (at < headers.size()) {
        std::size_t end = headers.find('\n', at);
        if (end == std::string::npos) end = headers.size();
        std::string line = headers.substr(at, end - at);
        // Lines are cut at LF, so a CRLF ending leaves a CR to take off.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        at = end + 1;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        std::string value = line.substr(line.find_first_not_of(' ', colon + 1));
        // stoi stops at the first character that is not a digit, so "404 Not Found" gives 404.
        // Status is a message to the server and is not passed on as a header.
        if (name == "Status") reply.result(static_cast<unsigned>(std::stoi(value)));
        else reply.set(name, value);
    }
    reply.body() = output.substr(split + gap);
    // Comes after git's own headers are copied, so that Content-Length matches the body actually
    // sent.
    reply.prepare_payload();
    return reply;
}

// Takes the owner and name as they stand in the path. The clone address leads back to this server:
// owner "ada" and name "app" give a path of "/git/ada/app.git", which forgelyGit turns into the
// bare repository's place on disk.
std::string forgelyRepository(const FakeForgely::State& state, const std::string& id, const std::string& owner,
                              const std::string& name) {
    std::string full = owner + "/" + name;
    return jsonText(base::JsonObject{{"id", id},
                                     {"name", name},
                                     {"fullName", full},
                                     {"owner", base::JsonObject{{"login", owner}}},
                                     {"cloneUrl", state.origin() + "/git/" + full + ".git"}});
}

// A number of a control body, integer or not.
std::optional<double> controlNumber(const base::Json& object, std::string_view key) {
    const base::Json* value = object.find(key);
    if (!value) return std::nullopt;
    // Tries the whole number first, then the fraction, so 5 and 5.5 are both taken. A missing key
    // gives nothing, which lets callers choose their own default.
    if (std::optional<std::int64_t> whole = value->asInt64()) return static_cast<double>(*whole);
    return value->asDouble();
}

// A run of the "runs" control: {"id", "number", "status", "workflow", "createdAt", "jobs": [{"id",
// "name", "status", "startedAt", "steps": [{"id", "name", "order", "status"}]}]}.
FakeWorkflows::Run controlRun(const base::Json& body) {
    // Missing fields get defaults and are not refused: empty text, 0, or "queued" for a status. A
    // job's startedAt is the exception and stays absent, so a job that has not started can be told
    // from one started at 0.
    FakeWorkflows::Run run;
    run.id = body.stringAt("id").value_or("");
    run.number = static_cast<std::int64_t>(controlNumber(body, "number").value_or(0));
    run.status = body.stringAt("status").value_or("queued");
    run.workflow = body.stringAt("workflow");
    run.createdAt = controlNumber(body, "createdAt").value_or(0);
    if (const base::Json* jobs = body.find("jobs"); jobs && jobs->asArray())
        for (const base::Json& job : *jobs->asArray()) {
            FakeWorkflows::Job made;
            made.id = job.stringAt("id").value_or("");
            // The control body has no key of its own for a job, so the id serves as both. The
            // workflow likewise comes from the run.
            made.key = made.id;
            made.name = job.stringAt("name").value_or("");
            made.workflow = run.workflow.value_or("");
            made.status = job.stringAt("status").value_or("queued");
            made.startedAt = controlNumber(job, "startedAt");
            if (const base::Json* steps = job.find("steps"); steps && steps->asArray())
                for (const base::Json& step : *steps->asArray())
                    made.steps.push_back({step.stringAt("id").value_or(""), step.stringAt("name").value_or(""),
                                          static_cast<std::int64_t>(controlNumber(step, "order").value_or(0)),
                                          step.stringAt("status").value_or("queued")});
            run.jobs.push_back(std::move(made));
        }
    return run;
}

// The scripting a test does over loopback when the service runs as a program of its own: the
// calls of the class's own interface, one path each. Called with the state locked.
Reply forgelyControl(FakeForgely::State& state, const FakeForgely::Request& request, const std::vector<std::string>& parts) {
    // Only "/_control/<verb>" has two parts. A longer or shorter path leaves the verb empty,
    // matches none of the branches and ends in the 404 at the bottom.
    std::string verb = parts.size() == 2 ? parts[1] : "";
    base::Json body;
    if (request.method == "POST") {
        try {
            // An empty body counts as an empty object, so a verb that needs fields answers with
            // its own message about them.
            body = base::parseJson(request.body.empty() ? "{}" : request.body);
        } catch (const std::exception&) {
            return forgelyRefusal(400, "the body is not JSON");
        }
    }
    if (request.method == "POST" && verb == "tokens") {
        std::optional<std::string> token = body.stringAt("token");
        if (!token || token->empty()) return forgelyRefusal(400, "no token");
        state.accepted.push_back(*token);
        // {"login"} besides: the token of another person, whose sign-in and requests act as them.
        if (std::optional<std::string> login = body.stringAt("login")) state.logins[*token] = *login;
        return forgelyReply(204, "");
    }
    if (request.method == "POST" && verb == "fail-next") {
        std::optional<std::string> method = body.stringAt("method"), path = body.stringAt("path");
        const base::Json* status = body.find("status");
        if (!method || !path || !status || !status->asInt64()) return forgelyRefusal(400, "method, path and status");
        // Added at the end, so two entries for the same method and path are used up in the order
        // they were posted.
        state.failures.push_back({{*method, *path}, {static_cast<int>(*status->asInt64()), body.stringAt("body").value_or("")}});
        return forgelyReply(204, "");
    }
    if (request.method == "POST" && verb == "sites") {
        const base::Json* status = body.find("status");
        if (!status || !status->asInt64()) return forgelyRefusal(400, "status");
        state.siteStatus = static_cast<int>(*status->asInt64());
        const base::Json* stall = body.find("stall");
        // Both site settings are replaced on each call: leaving out "stall", or giving something
        // other than true, turns stalling off for later requests.
        state.siteStalls = stall && stall->asBool() && *stall->asBool();
        return forgelyReply(204, "");
    }
    // {"owner", "name", "run": {…}}: the run added as the newest of the repository.
    if (request.method == "POST" && verb == "runs") {
        std::optional<std::string> owner = body.stringAt("owner"), name = body.stringAt("name");
        const base::Json* run = body.find("run");
        if (!owner || !name || !run || !run->asObject()) return forgelyRefusal(400, "owner, name and run");
        state.workflows.addRun(*owner, *name, controlRun(*run));
        return forgelyReply(204, "");
    }
    // {"owner", "name", "run", "lines": [{"job", "at", "data"}]}: lines appended to the run's log;
    // {"status", "completedAt"} besides moves the run on, {"pageSize"} sets the lines of a page.
    if (request.method == "POST" && verb == "logs") {
        std::optional<std::string> owner = body.stringAt("owner"), name = body.stringAt("name"), run = body.stringAt("run");
        if (!owner || !name || !run) return forgelyRefusal(400, "owner, name and run");
        std::vector<FakeWorkflows::LogLine> lines;
        if (const base::Json* given = body.find("lines"); given && given->asArray())
            for (const base::Json& line : *given->asArray())
                lines.push_back({line.stringAt("job"), controlNumber(line, "at").value_or(0), line.stringAt("data").value_or("")});
        // The lines go in before the status moves. Requests for actions are answered without the
        // state's lock and may fall between these calls, so a run is not shown in its new status
        // before its last lines are there.
        state.workflows.appendLog(*owner, *name, *run, lines);
        if (std::optional<double> size = controlNumber(body, "pageSize")) state.workflows.setPageSize(static_cast<std::int64_t>(*size));
        if (std::optional<std::string> status = body.stringAt("status"))
            state.workflows.setStatus(*owner, *name, *run, *status, controlNumber(body, "completedAt"));
        return forgelyReply(204, "");
    }
    if (request.method == "POST" && verb == "room-guest") {
        // A guest in the room of that project and title (both made when missing).
        std::optional<std::string> project = body.stringAt("project"), title = body.stringAt("title"),
                                   login = body.stringAt("login");
        if (!project || !title || !login) return forgelyRefusal(400, "project, title and login");
        // 0 stands for no canvas found. Should several share the title, the last one listed is
        // used.
        std::int64_t number = 0;
        for (const auto& canvas : state.rooms.canvases(*project))
            if (canvas.title == *title) number = canvas.number;
        if (number == 0) number = state.rooms.addCanvas(*project, *title);
        std::vector<FakeRooms::GuestNote> notes;
        if (const base::Json* list = body.find("notes"); list && list->asArray())
            for (const base::Json& note : *list->asArray())
                notes.push_back({note.stringAt("text").value_or(""), note.stringAt("color").value_or("yellow")});
        state.rooms.addGuest(*project, number, *login, body.stringAt("client").value_or("VEXO"),
                             body.stringAt("working").value_or(""), notes);
        return forgelyReply(204, "");
    }
    if (request.method == "GET" && verb == "requests") {
        base::JsonArray list;
        // Control calls are recorded like other requests but left out here, so a test sees only
        // what the program under test sent.
        for (const FakeForgely::Request& seen : state.requests) {
            if (seen.path.starts_with("/_control/")) continue;
            list.push_back(base::JsonObject{{"method", seen.method}, {"path", seen.path}, {"query", seen.query}});
        }
        return forgelyReply(200, jsonText(std::move(list)));
    }
    if (request.method == "GET" && verb == "tokens") {
        // Lists only tokens made through POST "/tokens"; those a test had accepted by hand do not
        // appear. Live ones are given as id and secret, revoked ones by id alone.
        base::JsonObject live;
        for (const auto& [id, secret] : state.issued) live.push_back({id, secret});
        base::JsonArray revoked(state.revoked.begin(), state.revoked.end());
        return forgelyReply(200, jsonText(base::JsonObject{{"live", std::move(live)}, {"revoked", std::move(revoked)}}));
    }
    return forgelyRefusal(404, "No such control");
}

Reply forgelyServed(const FakeForgely::State& state, const std::string& path) {
    FakeForgely::Answer file = forgelyServedFile(state, path);
    std::string type = "application/octet-stream";
    if (file.status == 200) {
        // Adds the same index page name as forgelyServedFile, so that a folder's address is typed
        // as HTML. The extension is matched by case: ".PNG" stays an octet stream.
        std::string extension = std::filesystem::path(path.ends_with('/') ? path + "index.html" : path).extension().string();
        if (extension == ".html" || extension == ".htm") type = "text/html; charset=utf-8";
        else if (extension == ".css") type = "text/css";
        else if (extension == ".js") type = "text/javascript";
        else if (extension == ".svg") type = "image/svg+xml";
        else if (extension == ".png") type = "image/png";
        else if (extension == ".jpg" || extension == ".jpeg") type = "image/jpeg";
        else if (extension == ".pdf") type = "application/pdf";
        else if (extension == ".md") type = "text/markdown; charset=utf-8";
    }
    return forgelyReply(file.status, std::move(file.body), file.status == 200 ? type : "text/plain");
}

// Tries the endpoints in a fixed order, and the order carries meaning: scripted failures first,
// then control calls and served sites, which need no token, then git with Basic credentials, and
// the rest only after the bearer check. An endpoint added below that check is therefore closed to
// requests without a token. The lock is held throughout except where a branch releases it for slow
// work.
Reply forgelyAnswer(FakeForgely::State& state, const FakeForgely::Request& request) {
    std::vector<std::string> parts = forgelySegments(request.path);
    std::unique_lock lock(state.mutex);
    for (auto it = state.failures.begin(); it != state.failures.end(); ++it) {
        // The path is compared as a prefix, before any credentials are looked at, so a scripted
        // failure reaches requests that would have been refused. A very short prefix such as "/"
        // also catches control calls.
        if (request.method == it->first.first && request.path.starts_with(it->first.second)) {
            // Copied out first, because erasing the entry ends its life and makes the iterator
            // invalid.
            FakeForgely::Answer answer = it->second;
            state.failures.erase(it);
            return forgelyReply(answer.status, answer.body);
        }
    }
    if (!parts.empty() && parts[0] == "_control") return forgelyControl(state, request, parts);
    if (request.method == "GET" && parts.size() >= 2 && (parts[0] == "sites" || parts[0] == "previews")) {
        // Reading files needs only the folder, which does not change, so other requests need not
        // wait for it.
        lock.unlock();
        return forgelyServed(state, request.path);
    }
    if (request.method == "HEAD" && !parts.empty() && parts[0] == "sites") {
        // Waiting gives up the mutex, so other requests go on being answered. Only the server's
        // end wakes it; turning stalling off does not free a request that already waits here.
        if (state.siteStalls) state.stopped.wait(lock, [&] { return state.stopping; });
        return forgelyReply(state.siteStatus, "", "text/html");
    }
    if (!parts.empty() && parts[0] == "git") {
        if (!state.basicAccepted(request)) {
            Reply reply = forgelyRefusal(401, "Bad credentials");
            // The challenge makes a git client that first asked without credentials try again with
            // them.
            reply.set(http::field::www_authenticate, "Basic realm=\"Forgely\"");
            return reply;
        }
        // A fetch or push can take a while, and forgelyGit reads only the folder from the state.
        lock.unlock();
        return forgelyGit(state, request);
    }
    if (!state.bearerAccepted(request)) return forgelyRefusal(401, "Bad credentials");
    if (parts.size() >= 4 && parts[0] == "repos" && parts[3] == "actions") {
        // Starts at 1 to leave out "repos", so the owner comes first, then the name, then
        // "actions" and what follows.
        std::vector<std::string> decoded;
        for (std::size_t i = 1; i < parts.size(); ++i) decoded.push_back(base::percentDecode(parts[i]));
        // Released so that time spent in the workflows holds up neither other requests nor the
        // control calls that add runs and log lines.
        lock.unlock();
        if (auto answer = state.workflows.answer(request.method, decoded, request.query, request.body))
            return forgelyReply(answer->status, answer->body);
        return forgelyRefusal(404, "Not found");
    }
    if (request.method == "GET" && request.path == "/user") {
        const std::string login = state.bearerLogin(request);
        return forgelyReply(200, jsonText(base::JsonObject{{"id", std::int64_t{42}},
                                                            {"login", login},
                                                            {"name", "Ada"},
                                                            {"html_url", state.origin() + "/" + login}}));
    }
    if (request.method == "POST" && request.path == "/tokens") {
        // The count is raised here and used again for the secret, so an id and its secret carry
        // the same number.
        std::string id = "t" + std::to_string(++state.counter);
        std::string secret = "fgt_issued_" + std::to_string(state.counter) + "_s3cret";
        state.issued[id] = secret;
        // Issued to the person whose token asked for it.
        if (std::string login = state.bearerLogin(request); login != state.login) state.logins[secret] = login;
        return forgelyReply(201, jsonText(base::JsonObject{{"id", id}, {"token", secret}}));
    }
    if (request.method == "DELETE" && parts.size() == 2 && parts[0] == "tokens") {
        // erase gives the number removed, so an unknown or already revoked id gets the 404 and
        // enters the revoked list no second time.
        if (!state.issued.erase(parts[1])) return forgelyRefusal(404, "No such token");
        state.revoked.push_back(parts[1]);
        return forgelyReply(204, "");
    }
    {
        // The rooms are offered every request that got this far, with all its parts decoded. No
        // answer from them means the path is not theirs, and the search goes on below.
        std::vector<std::string> decoded;
        for (const auto& part : parts) decoded.push_back(base::percentDecode(part));
        if (auto answer = state.rooms.answer(request.method, decoded, request.query, request.body, state.bearerLogin(request)))
            return forgelyReply(answer->status, answer->body);
    }
    if (request.method == "GET" && parts.size() == 3 && parts[0] == "repos") {
        std::string full = parts[1] + "/" + parts[2];
        // Knows only the repositories made through PUT below; a folder put on disk by other means
        // is not found here.
        auto made = state.made.find(full);
        if (made == state.made.end()) return forgelyRefusal(404, "Not found");
        return forgelyReply(200, forgelyRepository(state, made->second, parts[1], parts[2]));
    }
    if (request.method == "PUT" && parts.size() == 3 && parts[0] == "repos") {
        if (parts[1] != state.login) return forgelyRefusal(403, "Not your account");
        std::filesystem::path bare = state.folder / "repos" / parts[1] / (parts[2] + ".git");
        // Looks at the disk and not at the made map, so a repository already in the folder is also
        // refused. The lock stays held through "git init", so two requests for one name cannot
        // both get past this check.
        if (std::filesystem::exists(bare)) return forgelyRefusal(422, "name already exists");
        std::filesystem::create_directories(bare);
        if (!forgelyRunsCleanly({"/usr/bin/git", "init", "-q", "--bare", "-b", "main", bare.string()}))
            return forgelyRefusal(500, "could not make the repository");
        std::string id = "r" + std::to_string(++state.counter);
        state.made[parts[1] + "/" + parts[2]] = id;
        return forgelyReply(201, forgelyRepository(state, id, parts[1], parts[2]));
    }
    if (request.method == "POST" && parts.size() == 6 && parts[0] == "repos" && parts[3] == "applications" &&
        parts[5] == "deployments") {
        // The parts are "repos", the owner, the repository, "applications", the application and
        // "deployments", so parts[4] below is the application.
        auto type = request.headers.find("content-type");
        if (type == request.headers.end() || type->second != "application/gzip")
            return forgelyRefusal(415, "expected application/gzip");
        std::string listing;
        lock.unlock();
        // Listing reads the archive to its end without writing files, so a bad upload is refused
        // before it gets an id or a folder. The lock is free meanwhile, as the request belongs to
        // this thread alone.
        bool readable = forgelyRunsCleanly({"/usr/bin/tar", "-tzf", "-"}, request.body, &listing);
        lock.lock();
        if (!readable) return forgelyRefusal(400, "the upload is not a gzip tar");
        if (state.keepBodies) state.uploads.push_back(request.body);
        // Taken under the lock, so uploads that arrive together get different ids and thus
        // different folders.
        std::string id = "d" + std::to_string(++state.counter);
        base::JsonObject urls;
        // The switches leave out only the address in the answer; the upload is unpacked and served
        // all the same.
        if (!state.noDeployment) urls.push_back({"deployment", state.origin() + "/sites/" + id + "/"});
        std::optional<std::string> preview = forgelyQueryValue(request.query, "preview");
        // An upload for a preview gets no production address, whatever noProduction says.
        if (preview) {
            urls.push_back({"preview", state.origin() + "/previews/" + parts[1] + "/" + parts[4] + "/" +
                                           base::percentEncodeComponent(*preview) + "/"});
        } else if (!state.noProduction) {
            urls.push_back({"production", state.origin() + "/sites/" + parts[4] + "/"});
        }
        // What was uploaded is served: at the deployment's address, and at the preview's, which
        // the latest upload of that preview replaces.
        std::filesystem::path served = state.folder / "sites" / id;
        // Unpacking runs unlocked, and the answer is sent only after it, so a client can open the
        // deployment's address as soon as it has the reply.
        lock.unlock();
        forgelyUnpack(request.body, served);
        if (preview) {
            std::filesystem::path previewFolder = state.folder / "previews" / parts[1] / parts[4] / base::percentEncodeComponent(*preview);
            std::error_code ignored;
            // Clears the earlier upload first, or files that the new one no longer has would still
            // be served. A folder that does not exist yet is no error.
            std::filesystem::remove_all(previewFolder, ignored);
            forgelyUnpack(request.body, previewFolder);
        }
        lock.lock();
        return forgelyReply(201, jsonText(base::JsonObject{{"id", id}, {"urls", std::move(urls)}}));
    }
    return forgelyRefusal(404, "Not found");
}

// Serves one connection until the client closes it, asks for no keep-alive, or a read or write
// fails. It runs on its own thread, with a share in the state that keeps it alive to the end.
void serveForgelyConnection(const std::shared_ptr<FakeForgely::State>& state, tcp::socket socket) {
    // Kept outside the loop because a read may take in the start of the next request, which the
    // next pass must find here. The parser is good for one message and is made anew each time.
    boost::beast::flat_buffer buffer;
    boost::system::error_code error;
    for (;;) {
        http::request_parser<http::string_body> parser;
        // Beast limits a request's body to 1 MB by default, which larger uploads and pushes would
        // exceed.
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        http::read(socket, buffer, parser, error);
        if (error) break;
        auto& message = parser.get();
        FakeForgely::Request request;
        request.method = std::string(message.method_string());
        std::string target(message.target());
        std::size_t question = target.find('?');
        // "/a/b?x=1" gives the path "/a/b" and the query "x=1". Both stay percent-encoded; without
        // a question mark the query is empty.
        request.path = target.substr(0, question);
        if (question != std::string::npos) request.query = target.substr(question + 1);
        for (const auto& field : message) {
            std::string name(field.name_string());
            // Header names ignore case in HTTP, so one spelling is stored for all lookups. A
            // repeated header keeps its last value.
            std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
            request.headers[name] = std::string(field.value());
        }
        request.body = message.body();
        {
            std::lock_guard lock(state->mutex);
            // Recorded before it is answered, so a test can see a request that is still stalled.
            // Only the recorded copy loses its body; the one being answered keeps it.
            state->requests.push_back(request);
            if (!state->keepBodies) state->requests.back().body.clear();
        }
        Reply reply = forgelyAnswer(*state, request);
        reply.keep_alive(message.keep_alive());
        if (request.method == "HEAD") {
            // An answer to HEAD must not carry a body, or the client would take it for the start
            // of the next answer. The status and headers are copied over and only the header is
            // written.
            http::response<http::empty_body> head{reply.result(), 11};
            for (const auto& field : reply) head.set(field.name_string(), field.value());
            head.keep_alive(message.keep_alive());
            http::response_serializer<http::empty_body> serializer{head};
            serializer.split(true);
            http::write_header(socket, serializer, error);
        } else {
            http::write(socket, reply, error);
        }
        if (error || !message.keep_alive()) break;
    }
    socket.shutdown(tcp::socket::shutdown_both, error);
    // The socket closes on return: forget its descriptor first, so the end never shuts a reused one.
    std::lock_guard lock(state->mutex);
    std::erase(state->sockets, socket.native_handle());
}

}  // namespace

// Returns with the server already listening, so a client may connect at once: connections queue up
// in the system until the thread accepts them.
FakeForgely::FakeForgely(std::filesystem::path folder, std::string login) : state_(std::make_shared<State>()) {
    state_->folder = std::move(folder);
    state_->login = std::move(login);
    std::filesystem::create_directories(state_->folder / "repos");
    // Port 0 lets the system choose a free one, so several servers can run side by side. The
    // number can be read only after bind.
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(endpoint.protocol());
    state_->acceptor.bind(endpoint);
    state_->acceptor.listen();
    state_->port = state_->acceptor.local_endpoint().port();
    // The thread has its own share of the state, as do the connection threads it starts.
    state_->acceptThread = std::thread([state = state_] {
        for (;;) {
            tcp::socket socket(state->io);
            boost::system::error_code error;
            state->acceptor.accept(socket, error);
            std::lock_guard lock(state->mutex);
            // Checked before the error, because shutting the listener makes accept fail, and
            // continuing on that error would keep the thread from ending.
            if (state->stopping) break;
            if (error) continue;
            // Done under the same lock as the check of stopping. Either the destructor finds this
            // socket in the list and shuts it, or this thread sees stopping and starts no
            // connection. Adding it before the thread starts also means the thread's own removal
            // finds it.
            state->sockets.push_back(socket.native_handle());
            state->connections.emplace_back(serveForgelyConnection, state, std::move(socket));
        }
    });
}

// Ends the threads in an order that cannot hang on itself: first the flag, then everything a
// connection may be blocked on (its socket, a stalled HEAD, the workflows), then the accepting
// thread, and the connections last.
FakeForgely::~FakeForgely() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        // Shutting down, unlike closing, wakes a thread blocked in a read and leaves the
        // descriptor with its owner, which closes it.
        for (int fd : state_->sockets) ::shutdown(fd, SHUT_RDWR);
    }
    state_->stopped.notify_all();
    state_->workflows.releaseAll();
    ::shutdown(state_->acceptor.native_handle(), SHUT_RDWR);
    {
        // Wakes the accepting thread should the shutdown not.
        boost::system::error_code error;
        tcp::socket poke(state_->io);
        poke.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), state_->port), error);
    }
    // Joined before the connections are collected, so that no new one can be added after the swap.
    state_->acceptThread.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(state_->mutex);
        // Moved out so the joins below run without the lock: each connection takes it at its end
        // to remove its socket, and would otherwise wait for this thread for ever.
        connections.swap(state_->connections);
    }
    for (std::thread& connection : connections) connection.join();
}

std::string FakeForgely::origin() const { return state_->origin(); }
// Hands out a reference into the shared state without taking the mutex, as rooms() does; it must
// not be used after the server is gone.
FakeWorkflows& FakeForgely::workflows() { return state_->workflows; }
const std::string& FakeForgely::login() const { return state_->login; }

// Makes the token act as another account: "/user" names that login, and tokens issued through it
// belong to it too.
void FakeForgely::acceptToken(const std::string& secret, const std::string& login) {
    std::lock_guard lock(state_->mutex);
    state_->accepted.push_back(secret);
    state_->logins[secret] = login;
}

FakeRooms& FakeForgely::rooms() { return state_->rooms; }

// Without a login the token acts as the server's own account, unless the same secret was given a
// login elsewhere.
void FakeForgely::acceptToken(const std::string& secret) {
    std::lock_guard lock(state_->mutex);
    state_->accepted.push_back(secret);
}

// Returns a copy made under the lock, since connections may issue or revoke tokens while the
// caller reads. Tokens accepted by hand are not among them.
std::map<std::string, std::string> FakeForgely::liveTokens() const {
    std::lock_guard lock(state_->mutex);
    return state_->issued;
}

std::vector<std::string> FakeForgely::revokedTokens() const {
    std::lock_guard lock(state_->mutex);
    return state_->revoked;
}

// Holds for one matching request and is then gone. The answer is given before any credentials are
// checked, and entries are tried in the order they were added.
void FakeForgely::failNext(const std::string& method, const std::string& pathPrefix, Answer answer) {
    std::lock_guard lock(state_->mutex);
    state_->failures.push_back({{method, pathPrefix}, std::move(answer)});
}

void FakeForgely::omitProductionURL(bool omit) {
    std::lock_guard lock(state_->mutex);
    state_->noProduction = omit;
}

void FakeForgely::omitDeploymentURL(bool omit) {
    std::lock_guard lock(state_->mutex);
    state_->noDeployment = omit;
}

// Turning it off spares memory with large uploads: later requests are recorded without their
// bodies and later archives are not kept. What was recorded earlier stays, and uploads are still
// unpacked and served.
void FakeForgely::keepBodies(bool keep) {
    std::lock_guard lock(state_->mutex);
    state_->keepBodies = keep;
}

// With stall set, HEAD requests below "/sites" get no answer until the server ends. A later call
// with stall off affects new requests only.
void FakeForgely::siteStatus(int status, bool stall) {
    std::lock_guard lock(state_->mutex);
    state_->siteStatus = status;
    state_->siteStalls = stall;
}

// Builds the path by the same layout that PUT uses, without looking whether the repository exists.
std::filesystem::path FakeForgely::repository(const std::string& owner, const std::string& name) const {
    return state_->folder / "repos" / owner / (name + ".git");
}

// In order of arrival, with control calls included, unlike the list the "requests" control gives.
std::vector<FakeForgely::Request> FakeForgely::requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

// The raw gzip archives, in the order they were accepted. Refused uploads are not here, nor those
// that came while bodies were not kept.
std::vector<std::string> FakeForgely::uploads() const {
    std::lock_guard lock(state_->mutex);
    return state_->uploads;
}

}  // namespace vexo::testing
