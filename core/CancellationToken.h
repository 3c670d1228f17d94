#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace Quorvel::Core {

// A view on one CancellationTokenSource: cheap to copy, safe to use from any
// thread. A default token is never cancelled.
class CancellationToken {
    struct State;

public:
    // Keeps a callback registered for as long as it lives. Its destructor
    // waits for the callback when that runs on another thread at that moment.
    class Registration {
    public:
        Registration() = default;
        Registration(Registration&& other) noexcept;
        Registration& operator=(Registration&& other) noexcept;
        ~Registration();

        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        friend class CancellationToken;
        Registration(std::shared_ptr<State> state, std::uint64_t id);
        void Reset();

        std::shared_ptr<State> _state;
        std::uint64_t _id = 0;
    };

    CancellationToken() = default;

    bool IsCancellationRequested() const;

    // Calls callback once when cancellation is requested, on the thread that
    // requests it; at once, on this thread, when it already has been.
    [[nodiscard]] Registration Register(std::function<void()> callback) const;

private:
    friend class CancellationTokenSource;
    static CancellationToken CreateCancellable();
    void Cancel() const;

    std::shared_ptr<State> _state;
};

} // namespace Quorvel::Core
