#pragma once

// A login record that tests set: the earliest login is whatever the test put there.

#include "Terminals/LoginRecord.h"

namespace vexo::engine {

class FakeLoginRecord final : public LoginRecord {
public:
    explicit FakeLoginRecord(std::optional<base::Date> login = std::nullopt) : login_(login) {}
    std::optional<base::Date> earliestLogin() const override;

private:
    std::optional<base::Date> login_;
};

}  // namespace vexo::engine
