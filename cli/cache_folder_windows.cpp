#include <cstdlib>
#include <string>

#include "cli/cache_folder.h"

namespace tovrin {

std::string user_cache_folder() {
    const char* local = std::getenv("LOCALAPPDATA");
    if (local != nullptr && local[0] != '\0') {
        return std::string(local) + "\\tovrin";
    }
    return "";
}

}  // namespace tovrin
