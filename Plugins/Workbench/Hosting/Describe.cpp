// Turning errors into the texts the hosting views show.

#include "Hosting/Describe.h"

#include "Hosting/HostingError.h"

#include "Kit/Account.h"

namespace vexo::workbench {

// The error is thrown again so that the handlers can pick it by type, and they run from special to
// general: HostingError derives from std::runtime_error, so behind the std::exception handler it
// would never be reached. The pointer must not be null, as std::rethrow_exception requires.
std::string describeHostingError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const AccountError& account) {
        switch (account.kind()) {
            case AccountError::Kind::refused:
                return "The server refused (" + std::to_string(account.status()) + "): " + account.message();
            case AccountError::Kind::unreachable: return "Couldn't reach the server: " + account.message();
            case AccountError::Kind::signedOut: return "Not signed in.";
        }
        // Reached only for a kind that none of the cases above returns for.
        return account.what();
    } catch (const HostingError& hosting) {
        return hosting.message();
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "An unknown error occurred.";
    }
}

}  // namespace vexo::workbench
