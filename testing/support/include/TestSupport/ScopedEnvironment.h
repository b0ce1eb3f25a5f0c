#pragma once

// One environment variable set (or with nothing, unset) for a test and restored when it ends.

#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace vexo::testing {

class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = ::getenv(name_.c_str())) old_ = old;
        apply(value);
    }
    ~ScopedEnvironment() { apply(old_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // tzset makes a change of TZ take effect at once.
    void apply(const std::optional<std::string>& value) {
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);
        else ::unsetenv(name_.c_str());
        ::tzset();
    }

    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace vexo::testing
