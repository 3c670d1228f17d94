/*
 * A renameat2 with C linkage defined in the test binary takes the place of the C library's for
 * every caller in the process. The two flags below, set by the static methods, are checked on each
 * call.
 */
#include "RenameInterposer.h"

#include <cerrno>
#include <optional>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::optional<QByteArray> Planted;
bool Unsupported = false;

} // namespace

void RenameInterposer::PlantAtNextTarget(const QByteArray& bytes)
{
    Planted = bytes;
}

void RenameInterposer::SetUnsupported(bool unsupported)
{
    Unsupported = unsupported;
}

extern "C" int renameat2(int oldDirectory, const char* oldPath, int newDirectory, const char* newPath,
                         unsigned int flags)
{
    if (Planted) {
        // O_EXCL creates the file only if the target is free.
        const int file = openat(newDirectory, newPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file >= 0) {
            [[maybe_unused]] const ssize_t written = write(file, Planted->constData(), Planted->size());
            close(file);
        }
        // The plant is dropped even when creating the file failed, so only the next call acts on
        // it.
        Planted.reset();
    }
    if (Unsupported) {
        errno = EINVAL;
        return -1;
    }
    using Function = int (*)(int, const char*, int, const char*, unsigned int);
    // RTLD_NEXT looks up the library's own renameat2, once.
    static const auto real = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "renameat2"));
    return real(oldDirectory, oldPath, newDirectory, newPath, flags);
}
