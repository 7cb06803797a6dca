// Making what was written to a stream durable before something irreversible depends on it.
#pragma once

#include <cstdio>

namespace tovrin {

// Flushes the stream and, when it is a file on disk, has the system write it to the disk; a pipe
// or a terminal has nothing further to keep. False when either step fails.
bool sync_to_disk(std::FILE* stream);

}  // namespace tovrin
