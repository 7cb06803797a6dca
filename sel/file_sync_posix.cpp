#include <sys/stat.h>
#include <unistd.h>

#include "sel/file_sync.h"

namespace tovrin {

bool sync_to_disk(std::FILE* stream) {
    if (std::fflush(stream) != 0) {
        return false;
    }
    const int fd = fileno(stream);
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        return false;
    }
    return !S_ISREG(status.st_mode) || fsync(fd) == 0;
}

}  // namespace tovrin
