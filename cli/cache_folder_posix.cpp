#include <cstdlib>
#include <string>

#include "cli/cache_folder.h"

namespace tovrin {

std::string user_cache_folder() {
    // The XDG base directory rules: a relative path is not to be used.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        return std::string(xdg) + "/tovrin";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') {
        return std::string(home) + "/.cache/tovrin";
    }
    return "";
}

}  // namespace tovrin
