#pragma once

// An in-memory account service for plug-in tests: a sign-in state the test sets (observers are
// told), tokens it issues, answers it scripts per path, and a record of every call.

#include "Kit/Account.h"
#include "Runtime/ObserverList.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexo::testing {

class FakeAccount : public AccountAccess {
public:
    struct Request {
        std::string plugin;
        std::string method;
        std::string path;
        std::optional<Data> body;  // the bytes sent: the request's own, or its file's as read at the call
        std::optional<std::string> bodyFile;
        std::string contentType;
        double timeout = 0;
    };

    // Requirement names in the order called.
    std::vector<std::string> calls;
    SignInState signInState = SignInState::signedOut();
    std::vector<std::pair<std::string, TokenRequest>> tokenRequests;  // plug-in and request
    std::vector<std::pair<std::string, AccountToken>> revoked;
    std::vector<Request> requests;
    // Answers by path, taken in order; a path without one answers 200 with "{}".
    std::map<std::string, std::deque<HTTPAnswer>> answers;
    std::optional<AccountError> failure;  // thrown by token, revoke and request

    // Sets the state and tells the observers.
    void setState(SignInState state);
    // Queues an answer with the status and body for the path.
    void answer(const std::string& path, std::int64_t status, std::string_view body);
    std::size_t observerCount() const { return observers_.size(); }

    SignInState state() override;
    void signIn() override;
    void cancelSignIn() override;
    void signOut() override;
    // A token "token-<n>" with the request's permissions, expiring after its lifetime.
    rt::Task<AccountToken> token(std::string plugin, TokenRequest request) override;
    rt::Task<void> revoke(std::string plugin, AccountToken token) override;
    rt::Task<HTTPAnswer> request(std::string plugin, std::string method, std::string path, AccountBody body,
                                 std::string contentType, double timeout) override;
    Off observe(std::function<void()> handler) override;

private:
    rt::ObserverList<> observers_;
    int issued_ = 0;
};

}  // namespace vexo::testing
