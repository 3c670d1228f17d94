#pragma once

#include <QString>

#include <atomic>
#include <stdexcept>
#include <variant>

namespace Quorvel::Core {

// A library opened at run time whose functions are looked up by name, so that
// it costs nothing until it is first needed. Failures throw
// std::runtime_error naming the library's kind ("HTTP library"), its file and
// the loader's reason; the library is closed again unless Keep() was called.
class SharedLibrary {
public:
    SharedLibrary(const char* fileName, const QString& kind);
    ~SharedLibrary();

    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    template <typename Function>
    void Resolve(const char* name, Function& function)
    {
        function = reinterpret_cast<Function>(Symbol(name));
    }

    // Leaves the library loaded for the rest of the process: exit-time
    // clean-up may still call into it.
    void Keep();

    // The process's one Library made from fileName, by the first call. A
    // failure is kept: that call and every later one throw the same error.
    template <typename Library>
    static const Library& LoadOnce(const char* fileName)
    {
        static const std::variant<Library, std::runtime_error> loaded = [fileName]() -> std::variant<Library, std::runtime_error> {
            try {
                return Library(fileName);
            } catch (const std::runtime_error& error) {
                return error;
            }
        }();
        _loaded<Library>.store(true);
        if (const auto* error = std::get_if<std::runtime_error>(&loaded))
            throw *error;
        return std::get<Library>(loaded);
    }

    // Whether LoadOnce<Library> has ended, loaded or failed; never waits.
    template <typename Library>
    static bool IsLoaded()
    {
        return _loaded<Library>.load();
    }

private:
    template <typename Library>
    static inline std::atomic<bool> _loaded{false};

    void* Symbol(const char* name) const;

    void* _handle = nullptr;
    QString _fileName;
    QString _kind;
};

} // namespace Quorvel::Core
