// One MCP tool call sent to the running application through its engine.

#include "DataFolder/CallThroughApplication.h"

#include "Base/AgentKeys.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"
#include "Kit/HTTP.h"

#include <ostream>

namespace vexo::host {

namespace {

// The engine takes the session from the path as it stands: only characters that need no escaping
// there can name it.
bool plainPathSegment(const std::string& text) {
    // An empty name would leave the request path ending at "/mcp/", with no session in it.
    if (text.empty()) return false;
    // A single character outside the set refuses the whole name: "a/b" fails at the slash, which
    // would otherwise add a path segment, and "a?b" at the mark that would start a query.
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.' || c == '~'))
            return false;
    return true;
}

}  // namespace

// Returns runningElsewhereStatus at each step that fails before an HTTP answer is in hand. Once
// there is one, the status is 0 or 1, decided by the JSON in its body.
int callThroughApplication(const DataFolderLock::Holder& application, const std::filesystem::path& folder,
                           const std::filesystem::path& keys, const std::string& tool, const std::string& session,
                           const std::map<std::string, JSONValue>& arguments, std::ostream& out, std::ostream& err) {
    const std::string running = application.describe(folder);
    // The holder has a port only while the application has one recorded in the lock file. The URL
    // below dereferences it, so this check must stay ahead of it.
    if (!application.port) {
        err << "vexo: " << running
            << " but isn't linked to its engine, so the call can't go through it. Try again once it is, or quit it "
               "first.\n";
        return runningElsewhereStatus;
    }
    // Checked before the key is looked up, so a session that can't be addressed doesn't get a key
    // in the file.
    if (!plainPathSegment(session)) {
        err << "vexo: " << running << ", and the session \"" << session
            << "\" can't be named to it (letters, digits, \"-\", \"_\", \".\" and \"~\" only).\n";
        return runningElsewhereStatus;
    }
    std::string key;
    try {
        key = base::AgentKeys(keys).keyFor(session);
    } catch (const std::exception& error) {
        err << "vexo: " << running << ", but the session's key for its engine can't be kept (" << error.what()
            << ").\n";
        return runningElsewhereStatus;
    }
    JSONValue::Object given(arguments.begin(), arguments.end());
    // The id can be fixed because each POST carries a single call, and the reply is matched to it
    // by the HTTP exchange.
    const base::Json request = base::Json::object(
        {{"jsonrpc", "2.0"},
         {"id", 1},
         {"method", "tools/call"},
         {"params", base::Json::object({{"name", tool}, {"arguments", toJSON(JSONValue(std::move(given)))}})}});
    const std::string body = *base::writeJson(request);
    HTTPRequest post;
    post.method = "POST";
    // Port 8123 and session "s1" give a URL ending in ":8123/mcp/s1". The session goes in
    // unescaped, which relies on the plainPathSegment check above.
    post.url = URL("http://127.0.0.1:" + std::to_string(*application.port) + "/mcp/" + session);
    post.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + key}};
    post.body = Data(body.begin(), body.end());
    // A tool may wait minutes for a thread's turn to end; the engine holds the call as long.
    post.timeout = 900;

    HTTPAnswer answer;
    try {
        answer = sendHTTPBlocking(post);
    } catch (const HTTPError& error) {
        err << "vexo: " << running << ", but its engine on port " << *application.port << " didn't answer ("
            << error.what() << ").\n";
        return runningElsewhereStatus;
    }
    try {
        const base::Json reply = base::parseJson(std::string_view(reinterpret_cast<const char*>(answer.body.data()),
                                                                  answer.body.size()));
        // The HTTP status isn't consulted here: a 503 whose body holds a JSON-RPC error still has
        // its message printed below.
        if (const base::Json* result = reply.find("result")) {
            const base::Json* content = result->find("content");
            // Only the first content item is printed. If content is missing, empty or not an
            // array, the text is empty and just a newline comes out.
            const base::Json* first = content && content->asArray() && !content->asArray()->empty()
                                          ? &content->asArray()->front()
                                          : nullptr;
            const base::Json* text = first ? first->find("text") : nullptr;
            const base::Json* isError = result->find("isError");
            const std::string said = text && text->asString() ? *text->asString() : std::string();
            // A tool's own failure arrives inside "result", flagged by isError. A missing or
            // non-boolean flag counts as success.
            if (isError && isError->asBool().value_or(false)) {
                err << said << '\n';
                return 1;
            }
            out << said << '\n';
            return 0;
        }
        const base::Json* error = reply.find("error");
        const base::Json* message = error ? error->find("message") : nullptr;
        err << "vexo: " << (message && message->asString() ? *message->asString() : "the call failed") << '\n';
        return 1;
    } catch (const std::exception&) {
        // The engine did answer, so the tool may have run; hence 1 rather than
        // runningElsewhereStatus.
        err << "vexo: the engine answered the call with HTTP status " << answer.response.statusCode
            << " and nothing that could be read.\n";
        return 1;
    }
}

}  // namespace vexo::host
