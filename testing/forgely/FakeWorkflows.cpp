// The fake Forgely's workflow runs: the scripted runs, logs and workflow files, and the answers to
// the seven workflow requests.

#include "Testing/FakeWorkflows.h"

#include "Base/Json.h"
#include "Base/JsonParser.h"
#include "Base/JsonWriter.h"

#include <algorithm>

namespace vexo::testing {

namespace {

using Answer = FakeWorkflows::Answer;

// A value that writeJson cannot write still gives a valid answer, with "{}" as its body.
Answer jsonAnswer(int status, const base::Json& json) { return {status, base::writeJson(json).value_or("{}")}; }

Answer refusal(int status, const std::string& message) {
    return jsonAnswer(status, base::JsonObject{{"error", message}});
}

// An absent value becomes an empty Json instead of being left out, so jobJSON keeps its "result"
// key whether or not the job has one. runJSON does the opposite and omits the key.
base::Json optionalText(const std::optional<std::string>& text) { return text ? base::Json(*text) : base::Json(); }

base::Json optionalNumber(const std::optional<double>& number) { return number ? base::Json(*number) : base::Json(); }

base::Json runJSON(const FakeWorkflows::Run& run) {
    base::JsonArray workflows(run.workflows.begin(), run.workflows.end());
    base::JsonObject object{{"id", run.id},          {"number", run.number},    {"event", run.event},
                            {"ref", run.ref},        {"sha", run.sha},          {"status", run.status},
                            {"workflows", std::move(workflows)},               {"createdAt", run.createdAt}};
    // These three keys appear only when the run has a value for them, so a client sees no
    // "completedAt" at all for a run that has not ended.
    if (run.completedAt) object.push_back({"completedAt", *run.completedAt});
    if (run.workflow) object.push_back({"workflow", *run.workflow});
    if (run.actor) object.push_back({"actor", base::JsonObject{{"login", *run.actor}}});
    return object;
}

base::Json jobJSON(const FakeWorkflows::Job& job) {
    base::JsonArray steps;
    for (const auto& step : job.steps)
        steps.push_back(base::JsonObject{
            {"id", step.id}, {"name", step.name}, {"order", step.order}, {"status", step.status}});
    return base::JsonObject{{"id", job.id},
                            {"key", job.key},
                            {"name", job.name},
                            {"workflow", job.workflow},
                            {"status", job.status},
                            {"result", optionalText(job.result)},
                            {"startedAt", optionalNumber(job.startedAt)},
                            {"completedAt", optionalNumber(job.completedAt)},
                            {"steps", std::move(steps)}};
}

// The value of `key` in a query "a=1&b=2"; nothing when it is missing or not a whole number.
std::optional<std::int64_t> queryNumber(const std::string& query, const std::string& key) {
    // Walks the query pair by pair. For key "b" in "a=1&b=2" the first pass reads "a=1" and sets
    // start to 4, and the second reads "b=2" and returns 2. When no "&" is left, the min turns
    // npos into the query's length, so start then passes the end and the loop stops.
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = std::min(query.find('&', start), query.size());
        std::string pair = query.substr(start, end - start);
        if (pair.starts_with(key + "=")) {
            try {
                std::size_t used = 0;
                std::int64_t value = std::stoll(pair.substr(key.size() + 1), &used);
                // stoll stops at the first character that is not a digit, so the whole value must
                // have been used: "12x" uses 2 of 3 characters and is rejected. An empty or too
                // large number throws and ends the same way.
                if (used == pair.size() - key.size() - 1) return value;
            } catch (const std::exception&) {
            }
            // The first pair with the key decides, and a later duplicate is not tried.
            return std::nullopt;
        }
        start = end + 1;
    }
    return std::nullopt;
}

// Decides between cancel and rerun in answer(): an open run can be canceled but not rerun, and any
// other status, even an unknown one, counts as finished.
bool isOpen(const std::string& status) {
    return status == "captured" || status == "queued" || status == "running" || status == "canceling";
}

}  // namespace

// Call it with mutex_ held, and use the pointer only while the lock lasts, since it points into
// the stored runs. It never creates a repository. If two runs share an id, the one nearer the
// front wins, which is the one added last.
FakeWorkflows::Run* FakeWorkflows::find(const std::string& owner, const std::string& name, const std::string& id) {
    auto repository = repositories_.find({owner, name});
    if (repository == repositories_.end()) return nullptr;
    auto& runs = repository->second.runs;
    auto found = std::ranges::find(runs, id, &Run::id);
    return found == runs.end() ? nullptr : &*found;
}

void FakeWorkflows::addRun(const std::string& owner, const std::string& name, Run run) {
    std::lock_guard lock(mutex_);
    auto& runs = repositories_[{owner, name}].runs;
    // Runs are kept newest first, the order in which the list request returns them and cuts them
    // at its limit.
    runs.insert(runs.begin(), std::move(run));
}

bool FakeWorkflows::setStatus(const std::string& owner, const std::string& name, const std::string& id,
                              std::string status, std::optional<double> completedAt) {
    std::lock_guard lock(mutex_);
    Run* run = find(owner, name, id);
    if (!run) return false;
    run->status = std::move(status);
    // Replaces the old time even when none is given, so setting a status without a time clears an
    // earlier completion.
    run->completedAt = completedAt;
    return true;
}

bool FakeWorkflows::setJobs(const std::string& owner, const std::string& name, const std::string& id,
                            std::vector<Job> jobs) {
    std::lock_guard lock(mutex_);
    Run* run = find(owner, name, id);
    if (!run) return false;
    run->jobs = std::move(jobs);
    return true;
}

void FakeWorkflows::setFiles(const std::string& owner, const std::string& name, std::vector<File> files) {
    std::lock_guard lock(mutex_);
    repositories_[{owner, name}].files = std::move(files);
}

void FakeWorkflows::appendLog(const std::string& owner, const std::string& name, const std::string& id,
                              const std::vector<LogLine>& lines) {
    std::lock_guard lock(mutex_);
    // Creates the repository and the log when needed, so lines can be scripted before the run is
    // added. The log request still answers 404 until that run exists.
    auto& log = repositories_[{owner, name}].logs[id].lines;
    log.insert(log.end(), lines.begin(), lines.end());
}

void FakeWorkflows::dropLog(const std::string& owner, const std::string& name, const std::string& id,
                            std::int64_t count) {
    std::lock_guard lock(mutex_);
    // The count is absolute and does not add to an earlier one. The lines stay stored, so the
    // cursors of later lines do not shift; the log request just starts no earlier than this
    // position.
    repositories_[{owner, name}].logs[id].dropped = count;
}

void FakeWorkflows::setPageSize(std::int64_t lines) {
    std::lock_guard lock(mutex_);
    // At least one line per page, so a client that follows "next" moves forward as long as lines
    // remain.
    pageSize_ = std::max<std::int64_t>(1, lines);
}

void FakeWorkflows::scriptPages(const std::string& owner, const std::string& name, const std::string& id,
                                std::optional<PageScript> script) {
    std::lock_guard lock(mutex_);
    // The script applies to every page of this log until it is replaced; passing nullopt restores
    // the computed values.
    repositories_[{owner, name}].logs[id].script = script;
}

void FakeWorkflows::refuseNext(const std::string& method, std::vector<std::string> segments, int status,
                               std::string body) {
    std::lock_guard lock(mutex_);
    // Each entry serves one request, and equal entries are used up in the order they were added.
    // The segments must match the whole path, including owner, name and "actions"; the query is
    // not compared.
    refusals_.emplace_back(method, std::move(segments), status, std::move(body));
}

void FakeWorkflows::hold(const std::string& owner, const std::string& name) {
    std::lock_guard lock(mutex_);
    // Only the request that lists runs waits for this; the others answer as usual.
    held_.insert({owner, name});
}

void FakeWorkflows::release(const std::string& owner, const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        held_.erase({owner, name});
    }
    // Wakes every waiter, because requests for different repositories share this condition; those
    // whose repository is still held go back to sleep.
    released_.notify_all();
}

void FakeWorkflows::releaseAll() {
    {
        std::lock_guard lock(mutex_);
        held_.clear();
        // While this is set no list request waits, even if hold() is called again.
        stopping_ = true;
    }
    released_.notify_all();
}

std::vector<FakeWorkflows::Call> FakeWorkflows::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<FakeWorkflows::Dispatch> FakeWorkflows::dispatches() const {
    std::lock_guard lock(mutex_);
    return dispatches_;
}

std::optional<FakeWorkflows::Run> FakeWorkflows::run(const std::string& owner, const std::string& name,
                                                     const std::string& id) const {
    std::lock_guard lock(mutex_);
    // find() is not const because other callers change the run it returns. Here the run is only
    // read, and the caller gets a copy that stays valid after the lock is gone.
    auto* self = const_cast<FakeWorkflows*>(this);
    Run* found = self->find(owner, name, id);
    return found ? std::optional<Run>(*found) : std::nullopt;
}

std::optional<FakeWorkflows::Answer> FakeWorkflows::answer(const std::string& method,
                                                           const std::vector<std::string>& segments,
                                                           const std::string& query, const std::string& body) {
    // Not a workflow request: the caller gets nothing back, and the call is not recorded.
    if (segments.size() < 3 || segments[2] != "actions") return std::nullopt;
    std::unique_lock lock(mutex_);
    // Recorded before any refusal or wait, so a test can see in calls() that a held request has
    // arrived.
    calls_.push_back({method, segments, query, body});
    for (auto it = refusals_.begin(); it != refusals_.end(); ++it) {
        if (std::get<0>(*it) != method || std::get<1>(*it) != segments) continue;
        Answer scripted{std::get<2>(*it), std::get<3>(*it)};
        // The answer was copied first, because erasing destroys the entry and invalidates the
        // iterator.
        refusals_.erase(it);
        return scripted;
    }
    const std::string& owner = segments[0];
    const std::string& name = segments[1];
    // Creates the entry for an unknown repository, so its runs and workflows are answered as empty
    // lists, not as 404.
    Repository& repository = repositories_[{owner, name}];
    std::vector<std::string> rest(segments.begin() + 3, segments.end());

    if (method == "GET" && rest == std::vector<std::string>{"runs"}) {
        // The wait gives up the mutex, so the test can change runs and call release() meanwhile.
        // The list is built afterwards and shows those changes.
        released_.wait(lock, [&] { return stopping_ || !held_.contains({owner, name}); });
        std::int64_t limit = queryNumber(query, "limit").value_or(20);
        base::JsonArray list;
        for (const Run& run : repository.runs) {
            if (static_cast<std::int64_t>(list.size()) >= limit) break;
            list.push_back(runJSON(run));
        }
        return jsonAnswer(200, list);
    }
    if (method == "GET" && rest == std::vector<std::string>{"workflows"}) {
        base::JsonArray list;
        for (const File& file : repository.files)
            list.push_back(base::JsonObject{
                {"path", file.path}, {"name", file.name}, {"state", file.state}, {"dispatch", file.dispatch}});
        return jsonAnswer(200, list);
    }
    if (method == "POST" && rest.size() == 3 && rest[0] == "workflows" && rest[2] == "dispatches") {
        auto file = std::ranges::find_if(repository.files, [&](const File& f) {
            // The file can be named by its full path or its last part. The added "/" keeps
            // "ci.yml" from matching "dir/my-ci.yml".
            return f.path == rest[1] || f.path.ends_with("/" + rest[1]);
        });
        if (file == repository.files.end()) return refusal(404, "No workflow " + rest[1]);
        std::optional<std::string> ref;
        try {
            base::Json sent = base::parseJson(body);
            ref = sent.stringAt("ref");
            // Either field missing, like a body that does not parse, leaves ref empty and leads to
            // the 422 below.
            if (!sent.stringAt("request_id")) ref.reset();
        } catch (const std::exception&) {
        }
        if (!ref) return refusal(422, "A dispatch needs \"ref\" and \"request_id\".");
        if (!file->dispatch) return refusal(409, "Workflow does not have 'workflow_dispatch' trigger");
        // Only accepted dispatches are recorded, with the file name and body as they were sent.
        dispatches_.push_back({owner, name, rest[1], body});
        Run run;
        std::int64_t number = 0;
        double created = 0;
        for (const Run& r : repository.runs) {
            number = std::max(number, r.number);
            created = std::max(created, r.createdAt);
        }
        // Number and time follow from the repository's own runs, not from a clock: after runs 4
        // and 7, the latest created at 5000, the new one is number 8 at 6000. The first run of a
        // repository gets 1 and 1000.
        run.number = number + 1;
        run.id = "dispatched-" + std::to_string(++started_);
        run.event = "workflow_dispatch";
        // A short name is taken as a branch, so "main" becomes "refs/heads/main", while
        // "refs/tags/v1" stays as it is.
        run.ref = ref->starts_with("refs/") ? *ref : "refs/heads/" + *ref;
        run.status = "queued";
        run.workflow = file->path;
        run.workflows = {file->path};
        run.createdAt = created + 1000;
        repository.runs.insert(repository.runs.begin(), run);
        return jsonAnswer(201, runJSON(run));
    }
    if (rest.size() < 2 || rest[0] != "runs") return refusal(404, "Not found");
    Run* run = find(owner, name, rest[1]);
    if (!run) return refusal(404, "No run " + rest[1]);
    if (method == "GET" && rest.size() == 2) {
        base::JsonArray jobs;
        for (const Job& job : run->jobs) jobs.push_back(jobJSON(job));
        return jsonAnswer(200, base::JsonObject{{"run", runJSON(*run)}, {"jobs", std::move(jobs)}});
    }
    if (method == "GET" && rest.size() == 3 && rest[2] == "logs") {
        std::optional<std::int64_t> after = queryNumber(query, "after");
        // The cursor is required, unlike the list's limit, which falls back to 20.
        if (!after || *after < 0) return refusal(400, "\"after\" is a cursor");
        Log& log = repository.logs[run->id];
        bool truncated = *after < log.dropped;
        std::int64_t start = std::max(*after, log.dropped);
        std::int64_t total = static_cast<std::int64_t>(log.lines.size());
        std::int64_t end = std::min(total, std::max(start, start + pageSize_));
        base::JsonArray lines;
        for (std::int64_t i = start; i < end; ++i) {
            const LogLine& line = log.lines[static_cast<std::size_t>(i)];
            base::JsonObject object{{"at", line.at}, {"data", line.data}};
            if (line.job) object.insert(object.begin(), {"job", *line.job});
            lines.push_back(std::move(object));
        }
        // A cursor beyond the end comes back unchanged with no lines: with 10 lines, after=12
        // gives next 12, so the client is never sent backwards.
        std::int64_t next = std::max(end, *after);
        bool more = next < total;
        // The script overrides only these two values, each on its own; the lines and "truncated"
        // stay as computed.
        if (log.script && log.script->next) next = *log.script->next;
        if (log.script && log.script->more) more = *log.script->more;
        return jsonAnswer(200, base::JsonObject{
                                   {"lines", std::move(lines)}, {"next", next}, {"more", more}, {"truncated", truncated}});
    }
    if (method == "POST" && rest.size() == 3 && rest[2] == "cancel") {
        if (!isOpen(run->status)) return refusal(409, "The run has already finished.");
        run->status = "canceled";
        return jsonAnswer(202, base::JsonObject{});
    }
    if (method == "POST" && rest.size() == 3 && rest[2] == "rerun") {
        if (isOpen(run->status)) return refusal(409, "The run is still going.");
        run->status = "queued";
        // Without a completion time runJSON leaves the key out, as for a run that has not ended.
        // The run keeps its id and number.
        run->completedAt.reset();
        return jsonAnswer(201, base::JsonObject{});
    }
    return refusal(404, "Not found");
}

}  // namespace vexo::testing
