#pragma once

// Names a callback of the main loop that held it past the stall threshold without a Doing inside
// to say what it did: from where in the code the callback was made. Used by LoopCore only when a
// stall is reported, so the cost of reading symbols is paid then and never on an ordinary turn.

#include <string>
#include <string_view>
#include <typeinfo>

namespace vexo::rt::detail {

// What the loop knows of a callback when it runs it: the type of the function object (a lambda's
// type is named after the function that wrote it) and, for a Resumption, the code of the
// coroutine it resumes.
struct CallbackOrigin {
    const std::type_info* type = nullptr;
    const void* code = nullptr;
};

// "<kind> made in <function> (<library>)": the function that made the lambda, or the coroutine
// resumed, and the plug-in or library it lives in when that is not the program itself. Falls back
// to the kind alone when nothing better is known.
std::string callbackName(std::string_view kind, CallbackOrigin origin);

// The name a type's lambda gets from the function that wrote it, with the namespaces that every
// name shares left out: "vexo::host::(anonymous namespace)::Feed::start()::{lambda()#1}" gives
// "host::Feed::start()". Exposed for its test.
std::string functionOfType(std::string_view demangled);

}  // namespace vexo::rt::detail
