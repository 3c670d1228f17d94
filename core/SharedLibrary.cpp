/*
 * Opens a library with dlopen and looks up its functions with dlsym, turning each failure into a
 * thrown error that carries dlerror's text. RTLD_NOW resolves every reference at load time, so a
 * library that cannot be fully bound fails here rather than later.
 */
#include "SharedLibrary.h"

#include "Fail.h"

#include <dlfcn.h>

namespace Quorvel::Core {

using namespace Qt::StringLiterals;

SharedLibrary::SharedLibrary(const char* fileName, const QString& kind)
    : _handle(dlopen(fileName, RTLD_NOW | RTLD_LOCAL))
    , _fileName(QString::fromUtf8(fileName))
    , _kind(kind)
{
    if (!_handle)
        Fail(u"The %1 %2 could not be loaded: %3"_s.arg(_kind, _fileName, QString::fromUtf8(dlerror())));
}

SharedLibrary::~SharedLibrary()
{
    if (_handle)
        dlclose(_handle);
}

void SharedLibrary::Keep()
{
    // With no handle, the destructor leaves the library open.
    _handle = nullptr;
}

void* SharedLibrary::Symbol(const char* name) const
{
    void* address = dlsym(_handle, name);
    if (!address)
        Fail(u"The %1 %2 lacks the function %3: %4"_s.arg(_kind, _fileName, QString::fromUtf8(name), QString::fromUtf8(dlerror())));
    return address;
}

} // namespace Quorvel::Core
