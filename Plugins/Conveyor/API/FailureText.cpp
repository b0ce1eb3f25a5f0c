// The text of a failed request.

#include "API/FailureText.h"

#include "Kit/Account.h"

namespace vexo::conveyor {

std::string failureText(const std::exception& error) {
    if (const auto* account = dynamic_cast<const AccountError*>(&error)) return account->description();
    return error.what();
}

}  // namespace vexo::conveyor
