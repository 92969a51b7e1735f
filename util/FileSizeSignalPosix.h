// One write(2) that a file-size limit cannot turn into the end of the program: past the limit the
// kernel raises SIGXFSZ, whose default action kills the process. Blocked on the calling thread
// around the write and one raised taken back, so the write just fails with EFBIG.
#pragma once

#include <sys/types.h>

#include <cstddef>

// write() retried on EINTR; on failure returns -1 with errno as the write left it.
ssize_t WriteWithinFileSizeLimit(int fd, const void* data, size_t size);
