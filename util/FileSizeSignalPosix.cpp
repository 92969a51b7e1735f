/*
 * Blocks SIGXFSZ around one write retried on EINTR, takes back a signal that the write raised, and
 * restores errno from the write.
 */
#include "util/FileSizeSignalPosix.h"

#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <unistd.h>

ssize_t WriteWithinFileSizeLimit(int fd, const void* data, size_t size)
{
    sigset_t fileSize, before, pending;
    sigemptyset(&fileSize);
    sigaddset(&fileSize, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &fileSize, &before);
    ssize_t n;
    do n = write(fd, data, size);
    while (n < 0 && errno == EINTR);
    int error = errno;
    sigpending(&pending);
    const timespec now{0, 0};
    // Taken back only if the caller had not blocked it already; one pending from before stays
    // pending.
    if (!sigismember(&before, SIGXFSZ) && sigismember(&pending, SIGXFSZ)) sigtimedwait(&fileSize, nullptr, &now);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return n;
}
