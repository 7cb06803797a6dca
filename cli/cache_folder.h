// Where tovrin-cli keeps its cache files: the user's cache folder, the platform's own.
#pragma once

#include <string>

namespace tovrin {

// $XDG_CACHE_HOME/tovrin (or ~/.cache/tovrin) on Linux, %LOCALAPPDATA%\tovrin on Windows; empty
// when the environment names none.
std::string user_cache_folder();

}  // namespace tovrin
