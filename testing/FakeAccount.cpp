// An in-memory account service that records every call.

#include "Testing/FakeAccount.h"

#include "Base/FileIO.h"

#include <chrono>

namespace vexo::testing {

// Answers account calls from memory and notes the name of each service call in `calls`, so a test
// can check what was asked and in what order. setState and answer are the test's own controls and
// leave no name there. setState stores the new state before telling observers, so one that asks
// state() in its handler sees the new value. While `failure` is set, token, revoke and request
// throw it, but only after recording the call.
void FakeAccount::setState(SignInState state) {
    signInState = std::move(state);
    observers_.fire();
}

// Replies queue up per path, whatever the method: two answers for one path are served by two
// requests, in the order given here.
void FakeAccount::answer(const std::string& path, std::int64_t status, std::string_view body) {
    answers[path].push_back(HTTPAnswer{Data(body.begin(), body.end()), HTTPResponse{URL("https://api.forgely.test" + path), status, {}}});
}

SignInState FakeAccount::state() {
    calls.push_back("state");
    return signInState;
}

void FakeAccount::signIn() { calls.push_back("signIn"); }

void FakeAccount::cancelSignIn() { calls.push_back("cancelSignIn"); }

void FakeAccount::signOut() {
    calls.push_back("signOut");
    setState(SignInState::signedOut());
}

// The number goes up only after the failure check, so a failed call uses none up.
rt::Task<AccountToken> FakeAccount::token(std::string plugin, TokenRequest request) {
    calls.push_back("token");
    tokenRequests.emplace_back(plugin, request);
    if (failure) throw *failure;
    ++issued_;
    // A lifetime is a fractional number of seconds; 1.5 becomes 1500 ms in clock ticks.
    auto lifetime = std::chrono::duration_cast<std::chrono::system_clock::duration>(
        std::chrono::duration<double>(request.lifetime));
    co_return AccountToken{"token-" + std::to_string(issued_), "secret-" + std::to_string(issued_),
                           Date() + lifetime, request.permissions};
}

// Recorded before the failure check, so a revocation that throws is still listed in `revoked`.
rt::Task<void> FakeAccount::revoke(std::string plugin, AccountToken token) {
    calls.push_back("revoke");
    revoked.emplace_back(plugin, token);
    if (failure) throw *failure;
    co_return;
}

rt::Task<HTTPAnswer> FakeAccount::request(std::string plugin, std::string method, std::string path,
                                          AccountBody body, std::string contentType, double timeout) {
    calls.push_back("request");
    std::optional<Data> sent = body.bytes;
    if (body.file) {
        try {
            // The file's contents replace `bytes` when a body has both. An unreadable file throws
            // before `requests` gets its entry, leaving only the name in `calls`.
            sent = base::readFile(*body.file);
        } catch (const base::FileError& error) {
            throw AccountError::unreachable(error.what());  // as the real request fails
        }
    }
    requests.push_back({plugin, method, path, std::move(sent), body.file, contentType, timeout});
    if (failure) throw *failure;
    auto queued = answers.find(path);
    // A path with no queued answer, or whose answers are used up, gets status 200 with an empty
    // JSON object.
    if (queued == answers.end() || queued->second.empty()) {
        std::string_view empty = "{}";
        co_return HTTPAnswer{Data(empty.begin(), empty.end()), HTTPResponse{URL("https://api.forgely.test" + path), 200, {}}};
    }
    HTTPAnswer next = std::move(queued->second.front());
    queued->second.pop_front();
    co_return next;
}

Off FakeAccount::observe(std::function<void()> handler) {
    calls.push_back("observe");
    return observers_.add(std::move(handler));
}

}  // namespace vexo::testing
