#pragma once

// The text a failed request shows: an account error's description ("Forgely refused (409): …",
// "Couldn't reach Forgely: …", "Not signed in to Forgely."), else the error's own message.

#include <exception>
#include <string>

namespace vexo::conveyor {

std::string failureText(const std::exception& error);

}  // namespace vexo::conveyor
