#pragma once

// A system notification centre for tests: whether the application is active, the permission
// requests (answered at once unless `holdAnswers`), and every notification added and removed.

#include "Kit/Notify.h"

#include <functional>
#include <string>
#include <vector>

namespace vexo::testing {

class FakeNotificationCenter : public UserNotificationCenter {
public:
    struct Posted {
        std::string id;
        std::string title;
        std::string body;
    };

    bool active = false;
    bool granted = true;
    bool holdAnswers = false;  // keep the permission answers in `pendingAnswers`
    int authorizationRequests = 0;
    std::vector<std::function<void(bool)>> pendingAnswers;
    std::vector<Posted> added;
    std::vector<std::string> removed;

    bool isApplicationActive() override { return active; }
    void requestAuthorization(std::function<void(bool)> answer) override {
        ++authorizationRequests;
        if (holdAnswers) pendingAnswers.push_back(std::move(answer));
        else answer(granted);
    }
    void add(const std::string& id, const std::string& title, const std::string& body) override {
        added.push_back({id, title, body});
    }
    void removeDelivered(const std::string& id) override { removed.push_back(id); }
};

}  // namespace vexo::testing
