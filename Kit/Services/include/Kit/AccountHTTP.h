#pragma once

// The host's side of an account request to Forgely's API, for its AccountAccess::request: the API
// origin joined with the path, the token as a bearer credential, sent through the kit's HTTP client
// (https only; plain http only to this machine). Every failure is an AccountError; an answer comes
// back whatever its status. The token is never logged.

#include "Kit/Account.h"
#include "Kit/Export.h"
#include "Kit/HTTP.h"

#include "Runtime/Task.h"

#include <optional>
#include <string>
#include <string_view>

namespace vexo {

// The API origin joined with an API path. The path must begin with one "/" and hold no white space,
// control characters, backslash, fragment or "." and ".." segments, so it can never leave the
// origin; otherwise AccountError::unreachable says why.
VEXO_EXPORT URL accountAPIURL(const URL& api, std::string_view path);

// Sends the request with "Authorization: Bearer <token>" (none for an empty token) and the body's
// content type; a body file that cannot be read is unreachable too. A refused address, a failed connection or a time-out throw AccountError::unreachable.
VEXO_EXPORT rt::Task<HTTPAnswer> sendAccountRequest(URL api, std::string token, std::string method, std::string path,
                                                    AccountBody body, std::string contentType, double timeout);

}  // namespace vexo
