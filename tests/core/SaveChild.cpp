// A program that saves a file with TextFile::Write and stops itself on
// entering the step that the test names, for the test to look at the folder
// and kill it there. Usage: quorvel-save-child PATH BYTES STEP, where STEP is
// one of
//   none        save and exit 0
//   write       stop at the first write of the new content
//   sync        stop when the written content is synced
//   link        stop when the complete file is given a name
//   size-limit  let the file size limit (half of BYTES) kill it mid-write
#include "TextFile.h"

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/types.h>

namespace {

const char* StopAt = "none";

void StopIfAt(const char* step)
{
    if (std::strcmp(StopAt, step) == 0)
        std::raise(SIGSTOP);
}

template <typename Function>
Function Real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

bool Written = false;

} // namespace

// The C library's functions, each passed through after the check.
extern "C" ssize_t pwrite(int descriptor, const void* data, size_t size, off_t offset)
{
    if (!std::exchange(Written, true))
        StopIfAt("write");
    static const auto real = Real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return real(descriptor, data, size, offset);
}

extern "C" int fsync(int descriptor)
{
    StopIfAt("sync");
    static const auto real = Real<int (*)(int)>("fsync");
    return real(descriptor);
}

extern "C" int linkat(int oldDirectory, const char* oldPath, int newDirectory, const char* newPath, int flags)
{
    StopIfAt("link");
    static const auto real = Real<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(oldDirectory, oldPath, newDirectory, newPath, flags);
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: quorvel-save-child PATH BYTES STEP\n");
        return 2;
    }
    const qsizetype bytes = std::atoll(argv[2]);
    StopAt = argv[3];
    if (std::strcmp(StopAt, "size-limit") == 0) {
        const rlim_t half = static_cast<rlim_t>(bytes / 2);
        const rlimit limit{half, half};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::signal(SIGXFSZ, SIG_DFL);
    }
    try {
        Quorvel::Core::TextFile::Write(QString::fromLocal8Bit(argv[1]), QString(bytes, u'x'));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
