#pragma once

// An account signed in to the fake Forgely as one login, for code that reaches the service through
// the host's account: its requests go to the fake with that login's token.

#include "Kit/AccountHTTP.h"
#include "Runtime/ObserverList.h"
#include "Runtime/Task.h"
#include "Testing/FakeForgely.h"

#include <string>

namespace vexo::testing {

// An account signed in to the fake as one login; its requests carry that login's token.
class ForgelyAccount : public AccountAccess {
public:
    ForgelyAccount(FakeForgely& forgely, std::string login)
        : origin_(forgely.origin()), token_("fgt_" + login + "_token") {
        forgely.acceptToken(token_, login);
        URL origin(origin_);
        account_ = Account{"id-" + login, login, std::nullopt, std::nullopt, std::nullopt, {origin, origin, origin}};
        state_ = SignInState::signedIn(account_);
    }

    void setState(SignInState state) {
        state_ = std::move(state);
        observers_.fire();
    }
    void signBackIn() { setState(SignInState::signedIn(account_)); }
    int signIns = 0;

    SignInState state() override { return state_; }
    void signIn() override { ++signIns; }
    void cancelSignIn() override {}
    void signOut() override { setState(SignInState::signedOut()); }
    rt::Task<AccountToken> token(std::string, TokenRequest) override { throw AccountError::signedOut(); }
    rt::Task<void> revoke(std::string, AccountToken) override { throw AccountError::signedOut(); }
    rt::Task<HTTPAnswer> request(std::string, std::string method, std::string path, AccountBody body,
                                             std::string contentType, double timeout) override {
        if (!state_.account()) throw AccountError::signedOut();
        return sendAccountRequest(URL(origin_), token_, std::move(method), std::move(path), std::move(body),
                                        std::move(contentType), timeout);
    }
    Off observe(std::function<void()> handler) override { return observers_.add(std::move(handler)); }

private:
    std::string origin_;
    std::string token_;
    Account account_;
    SignInState state_;
    rt::ObserverList<> observers_;
};

}  // namespace vexo::testing
