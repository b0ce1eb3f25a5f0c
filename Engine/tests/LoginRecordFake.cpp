// The login record of tests.

#include "LoginRecordFake.h"

namespace vexo::engine {

std::optional<base::Date> FakeLoginRecord::earliestLogin() const {
    return login_;
}

}  // namespace vexo::engine
