#pragma once

// A stand-in for the code-hosting service Forgely that a test starts on 127.0.0.1 (a free port):
// the account's calls (GET /user, POST /tokens, DELETE /tokens/<id>), repository creation
// (PUT /repos/<login>/<name>, one bare repository each in the given folder), deployment uploads
// (checked as a readable gzip tar; a "preview" query item makes a preview deployment with a
// `urls.preview` address), whose files it serves on GET at their addresses, HEAD on production
// addresses (scripted statuses or a stall),
// repositories' workflow runs (FakeWorkflows), and git's smart HTTP for those repositories through
// `git http-backend`, behind Basic authentication with an issued token. It records every request
// and answers scripted failures. Stops and joins its threads when destroyed. Safe from any thread.

#include "Testing/FakeWorkflows.h"

#include "Testing/FakeRooms.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vexo::testing {

class FakeForgely {
public:
    struct Request {
        std::string method;
        std::string path;   // without the query
        std::string query;  // after "?", as sent
        std::map<std::string, std::string> headers;  // names in lower case
        std::string body;
    };
    struct Answer {
        int status = 200;
        std::string body;
    };

    // Listens at once; repositories live under `folder`.
    explicit FakeForgely(std::filesystem::path folder, std::string login = "ada");
    ~FakeForgely();
    FakeForgely(const FakeForgely&) = delete;
    FakeForgely& operator=(const FakeForgely&) = delete;

    // "http://127.0.0.1:<port>", the API, web and git origin alike.
    std::string origin() const;
    const std::string& login() const;
    // The workflow runs, logs and files the test scripts.
    FakeWorkflows& workflows();

    // A token the service accepts, as a sign-in would have saved it.
    void acceptToken(const std::string& secret);
    // A token of another account, whose requests act as that login.
    void acceptToken(const std::string& secret, const std::string& login);
    // The room projects, canvases, tickets and the room server.
    FakeRooms& rooms();
    // Tokens issued by POST /tokens and not revoked yet, by id.
    std::map<std::string, std::string> liveTokens() const;
    std::vector<std::string> revokedTokens() const;

    // The next request whose method and path start so gets this answer instead.
    void failNext(const std::string& method, const std::string& pathPrefix, Answer answer);
    // Deployments answer without a "production" address (or without a "deployment" one).
    void omitProductionURL(bool omit);
    void omitDeploymentURL(bool omit);
    // Whether recorded requests and uploads keep their bodies (on by default); off, large uploads
    // are checked and answered but not held.
    void keepBodies(bool keep);
    // HEAD on a path under "/sites/" answers this status; `stall` holds the answer until the end.
    void siteStatus(int status, bool stall = false);

    // The bare repository of a made repository.
    std::filesystem::path repository(const std::string& owner, const std::string& name) const;
    // Every request so far, in order.
    std::vector<Request> requests() const;
    // The uploads of deployments so far (the request bodies).
    std::vector<std::string> uploads() const;

    // The server's state, private to its source file.
    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace vexo::testing
