/*
 * Replaces the C library's open, and open64 with it, in the test process. While unsupported is
 * set, an open that asks for an unnamed file fails with EOPNOTSUPP and is counted. Every other
 * call goes on to the next open found after this one, with the same path, flags and mode.
 */
#include "UnnamedFileInterposer.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>

#include <dlfcn.h>
#include <fcntl.h>

namespace {

std::atomic<bool> Unsupported = false;
std::atomic<int> RefusedOpens = 0;

} // namespace

void UnnamedFileInterposer::SetUnsupported(bool unsupported)
{
    Unsupported = unsupported;
}

int UnnamedFileInterposer::Refused()
{
    return RefusedOpens;
}

extern "C" int open(const char* path, int flags, ...)
{
    // The mode argument is there only for these flags.
    mode_t mode = 0;
    // O_TMPFILE shares bits with O_DIRECTORY, so all of its bits must be set; a plain directory
    // open must not match.
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if (Unsupported && (flags & O_TMPFILE) == O_TMPFILE) {
        ++RefusedOpens;
        errno = EOPNOTSUPP;
        return -1;
    }
    using Function = int (*)(const char*, int, ...);
    static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "open"));
    return real(path, flags, mode);
}

// The same function under its other name.
extern "C" int open64(const char* path, int flags, ...) __attribute__((alias("open")));
