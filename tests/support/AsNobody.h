#pragma once

#include <sys/fsuid.h>
#include <unistd.h>

// For one scope, this thread meets the file system's permission checks as
// nobody does when the test runs as root, who may write anything: a test of
// what the program may not do then means the same whoever runs it. What the
// test touches must let others in.
class AsNobody {
public:
    AsNobody()
    {
        if (_asNobody) {
            setfsgid(Nobody);
            setfsuid(Nobody);
        }
    }
    ~AsNobody()
    {
        if (_asNobody) {
            setfsuid(0);
            setfsgid(0);
        }
    }
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

private:
    static constexpr unsigned Nobody = 65534;

    const bool _asNobody = geteuid() == 0;
};
