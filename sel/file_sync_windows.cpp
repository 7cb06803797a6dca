#include <windows.h>
// After windows.h, which it needs.
#include <io.h>

#include "sel/file_sync.h"

namespace tovrin {

bool sync_to_disk(std::FILE* stream) {
    if (std::fflush(stream) != 0) {
        return false;
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    return GetFileType(handle) != FILE_TYPE_DISK || FlushFileBuffers(handle) != 0;
}

}  // namespace tovrin
