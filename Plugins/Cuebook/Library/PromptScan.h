#pragma once

// The scan of one library folder into its sorted prompts: which files are prompts, skills and the
// global instructions, and which are passed over. Touches only the file system; any thread (the
// store runs it off the main thread).

#include "Prompt.h"

#include <vector>

namespace cuebook {

// Creates the folder when it is missing. Reads only regular files that hold valid UTF-8; a file
// that cannot be read, a FIFO or a device (also behind a link) is left out, and nothing is reported.
std::vector<Prompt> scan(const PromptLibrary& library);

}  // namespace cuebook
