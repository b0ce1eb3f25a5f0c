// Writing the generated Codex and Copilot homes.

#include "ProviderHomes.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace vexo::bench {
namespace {

constexpr std::size_t kilobyte = 1024;

// The size of file `i` of `count`: most are small, a long tail grows to the largest.
std::size_t fileSize(std::size_t i, std::size_t count, std::size_t largest) {
    // The size is 100 KB times (largest / 100 KB) to the power share^4, so it goes from 100 KB at
    // i = 0 to `largest` at the last file. With 50 MB the ratio is 512: half-way, 0.5^4 = 0.0625
    // gives a factor of about 1.48, so 148 KB; at three quarters, 0.75^4 = 0.316 gives about 720
    // KB.
    double share = static_cast<double>(i) / static_cast<double>(count - 1);
    double smallest = 100.0 * kilobyte;
    return static_cast<std::size_t>(smallest * std::pow(static_cast<double>(largest) / smallest, std::pow(share, 4)));
}

// Built from its two numbers alone, so a thread has the same id in each run, and the provider
// number keeps Codex and Copilot ids apart: uuidFor(2, 10) is
// 00000002-0000-4000-8000-00000000000a.
std::string uuidFor(std::size_t provider, std::size_t i) {
    char text[64];
    std::snprintf(text, sizeof text, "%08zx-0000-4000-8000-%012zx", provider, i);
    return text;
}

// Turns of a prompt and a reply of about 1 KB each, with a tool call between, until `size`.
template <class Turn>
void writeTurns(std::ofstream& out, std::size_t size, Turn turn) {
    std::string filler(900, 'x');
    // The size is checked between turns, so a file ends on a whole turn and passes `size` by less
    // than one turn. The caller's opening line is not counted, and a size of 0 writes no turn.
    for (std::size_t written = 0, n = 0; written < size; ++n) {
        std::string lines = turn(n, filler);
        out << lines;
        written += lines.size();
    }
}

// `out` closes on return, and make() relies on that: it then sets the file's time and reads its
// size, and a later flush would change both.
void writeRollout(const std::filesystem::path& file, const std::string& id, const std::string& cwd, std::size_t size) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << R"({"timestamp":"2026-12-01T10:00:00.000Z","type":"session_meta","payload":{"id":")" << id
        << R"(","cwd":")" << cwd << "\"}}\n";
    writeTurns(out, size, [](std::size_t n, const std::string& filler) {
        std::string number = std::to_string(n);
        return R"({"timestamp":"2026-12-01T10:00:01.000Z","type":"event_msg","payload":{"type":"task_started"}})"
               "\n"
               R"({"timestamp":"2026-12-01T10:00:01.000Z","type":"event_msg","payload":{"type":"user_message","message":"Step )" +
               number + " " + filler.substr(0, 100) +
               "\"}}\n"
               R"({"timestamp":"2026-12-01T10:00:02.000Z","type":"response_item","payload":{"type":"function_call","name":"exec_command","arguments":"{\"cmd\":\"make test\"}","call_id":"c)" +
               number +
               "\"}}\n"
               R"({"timestamp":"2026-12-01T10:00:03.000Z","type":"response_item","payload":{"type":"function_call_output","call_id":"c)" +
               number + R"(","output":")" + filler +
               "\"}}\n"
               R"({"timestamp":"2026-12-01T10:00:04.000Z","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":"Done )" +
               number + " " + filler +
               "\"}]}}\n"
               R"({"timestamp":"2026-12-01T10:00:05.000Z","type":"event_msg","payload":{"type":"task_complete"}})"
               "\n";
    });
}

void writeEvents(const std::filesystem::path& file, const std::string& cwd, std::size_t size) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << R"({"type":"session.start","data":{"context":{"cwd":")" << cwd
        << R"("}},"timestamp":"2026-12-01T10:00:00.000Z"})" << "\n";
    writeTurns(out, size, [](std::size_t n, const std::string& filler) {
        std::string number = std::to_string(n);
        return R"({"type":"user.message","data":{"content":"Step )" + number + " " + filler.substr(0, 100) +
               R"("},"timestamp":"2026-12-01T10:00:01.000Z"})"
               "\n"
               R"({"type":"assistant.turn_start","data":{},"timestamp":"2026-12-01T10:00:01.500Z"})"
               "\n"
               R"({"type":"tool.execution_complete","data":{"output":")" +
               filler +
               R"("},"timestamp":"2026-12-01T10:00:02.000Z"})"
               "\n"
               R"({"type":"assistant.message","data":{"content":"Done )" +
               number + " " + filler +
               R"("},"timestamp":"2026-12-01T10:00:03.000Z"})"
               "\n"
               R"({"type":"assistant.turn_end","data":{},"timestamp":"2026-12-01T10:00:04.000Z"})"
               "\n";
    });
}

void check(int code, sqlite3* db) {
    if (code != SQLITE_OK && code != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
}

// Writes a tool's output of about `size` bytes as a JSON value, an array of numbers or a text, in
// pieces, so that the benchmark's own memory does not hold it.
void writeLongOutput(std::ofstream& out, std::size_t size, bool array) {
    out << (array ? "[" : "\"");
    std::string piece;
    // Whole pieces are written until `size` is reached: 20 MB of text is 320 pieces of exactly 64
    // KB, while an array piece can run up to 5 bytes over. `n` lives outside the pieces, so the
    // numbers go on from one to the next and wrap after 99999.
    for (std::size_t written = 0, n = 0; written < size; written += piece.size()) {
        piece.clear();
        while (piece.size() < 64 * kilobyte) {
            if (array) piece += std::to_string(n++ % 100000) + ",";
            else piece += std::string(1024, 'x');
        }
        out << piece;
    }
    // Each number was written with a comma after it, so a last 0 has to follow for valid JSON:
    // 0,1,2, ends as [0,1,2,0].
    out << (array ? "0]" : "\"");
}

}  // namespace

// Folders and the open database come first, then for each thread a rollout, its row, perhaps a
// link, and a Copilot session; the long lines and the commit come last. The vectors are filled in
// the order of `i`, which puts the newest in front. The folder stays until remove() is called, as
// no destructor deletes it.
ProviderHomes ProviderHomes::make(std::size_t threads, std::size_t largestMB, std::size_t longLineMB, bool arrayLine) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vexo-bench-providers-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    ProviderHomes homes;
    homes.root = pattern;
    homes.codexHome = homes.root / "codex";
    homes.codexLinks = homes.root / "links";
    homes.copilotHome = homes.root / "copilot";
    homes.copilotSupport = homes.root / "support";
    std::filesystem::create_directories(homes.codexHome);
    std::filesystem::create_directories(homes.codexLinks);
    const std::string cwd = (homes.root / "app").string();
    std::filesystem::create_directories(cwd);
    const std::size_t largest = largestMB * kilobyte * kilobyte;
    const auto now = std::chrono::system_clock::now();
    const std::int64_t nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();

    sqlite3* db = nullptr;
    check(sqlite3_open((homes.codexHome / "state_5.sqlite").c_str(), &db), db);
    // The `begin` at the end opens one transaction for all the inserts, ended by the commit after
    // the loop. Without it each insert would be a transaction of its own, with its own write to
    // disk.
    check(sqlite3_exec(db,
                       "create table threads (id text primary key, rollout_path text, created_at_ms integer, "
                       "updated_at_ms integer, source text, cwd text, name text, first_user_message text, "
                       "archived integer not null default 0); begin",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_stmt* insert = nullptr;
    // The values follow the column order, so a change to the table has to be matched here.
    // Parameters 1 to 6 are id, rollout_path, created_at_ms, updated_at_ms, cwd and
    // first_user_message; source, name and archived are fixed.
    check(sqlite3_prepare_v2(db, "insert into threads values (?, ?, ?, ?, 'cli', ?, null, ?, 0)", -1, &insert, nullptr),
          db);

    for (std::size_t i = 0; i < threads; ++i) {
        // Thread i was updated i minutes ago; the largest files are the oldest.
        const std::size_t size = fileSize(i, threads, largest);
        const auto updated = now - std::chrono::minutes(i);
        // Derived from the same instant as `updated`, so the row and the file time agree: thread 2
        // lies 120,000 ms before `nowMs`.
        const std::int64_t updatedMs = nowMs - static_cast<std::int64_t>(i) * 60'000;

        std::string id = uuidFor(1, i);
        std::filesystem::path rollout = homes.codexHome / "sessions/2026/12/01" / ("rollout-2026-12-01T10-00-00-" + id + ".jsonl");
        writeRollout(rollout, id, cwd, size);
        std::filesystem::last_write_time(rollout, std::chrono::file_clock::from_sys(updated));
        // A statement that has been stepped must be reset before it takes new values.
        // SQLITE_TRANSIENT makes SQLite copy the strings, because the bindings outlive this pass's
        // `id` and `rollout`.
        sqlite3_reset(insert);
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, rollout.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, updatedMs - 3'600'000);
        sqlite3_bind_int64(insert, 4, updatedMs);
        sqlite3_bind_text(insert, 5, cwd.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, "Step 0", -1, SQLITE_TRANSIENT);
        check(sqlite3_step(insert), db);
        // Threads 0, 6, 12 and so on get a link file, 50 of 300, with the id on the first line and
        // the folder on the second.
        if (i % 6 == 0) std::ofstream(homes.codexLinks / ("session-" + std::to_string(i))) << id << "\n" << cwd << "\n";
        homes.rollouts.push_back(rollout);
        homes.totalBytes += std::filesystem::file_size(rollout);

        std::string session = uuidFor(2, i);
        std::filesystem::path folder = homes.copilotHome / "session-state" / session;
        writeEvents(folder / "events.jsonl", cwd, size);
        std::ofstream(folder / "workspace.yaml") << "id: " << session << "\ncwd: " << cwd << "\nname: Session " << i
                                                 << "\n";
        std::filesystem::last_write_time(folder / "events.jsonl", std::chrono::file_clock::from_sys(updated));
        homes.events.push_back(folder / "events.jsonl");
        homes.totalBytes += std::filesystem::file_size(folder / "events.jsonl");
    }
    // Appending moves the file times of thread 0 to the present, so its files stay the newest. The
    // check on `threads` guards front(), which is undefined on an empty vector.
    if (longLineMB > 0 && threads > 0) {
        const std::size_t size = longLineMB * kilobyte * kilobyte;
        std::ofstream rollout(homes.rollouts.front(), std::ios::app);
        rollout << R"({"timestamp":"2026-12-01T10:00:06.000Z","type":"response_item","payload":{"type":"function_call_output","call_id":"long","output":)";
        writeLongOutput(rollout, size, arrayLine);
        rollout << "}}\n";
        std::ofstream events(homes.events.front(), std::ios::app);
        events << R"({"type":"tool.execution_complete","data":{"output":)";
        writeLongOutput(events, size, arrayLine);
        events << R"(},"timestamp":"2026-12-01T10:00:06.000Z"})" << "\n";
    }
    // Finalized before the close, because sqlite3_close refuses a connection that still has open
    // statements.
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    return homes;
}

// Deletes the whole tree. Errors go into `ignored` because ProvidersBench.cpp calls this from an
// exit handler, where an escaping exception would end in std::terminate.
void ProviderHomes::remove() const {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

}  // namespace vexo::bench
