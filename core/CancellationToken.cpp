/*
 * Implements a token whose shared State holds an atomic cancelled flag and a list of callbacks
 * tagged with ids, guarded by one recursive mutex. Register either adds a callback or, once
 * cancelled, runs it at once. Cancel sets the flag a single time, then runs the list it took while
 * holding the mutex. A Registration erases its entry by id under that mutex, so it cannot finish
 * while another thread is still running callbacks. Every copy of a token shares one State.
 */
#include "CancellationToken.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace Quorvel::Core {

struct CancellationToken::State {
    std::atomic<bool> cancelled = false;
    // Held while callbacks run, so a Registration going away waits for its own.
    std::recursive_mutex mutex;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
    std::uint64_t nextId = 1;
};

CancellationToken CancellationToken::CreateCancellable()
{
    CancellationToken token;
    token._state = std::make_shared<State>();
    return token;
}

bool CancellationToken::IsCancellationRequested() const
{
    return _state && _state->cancelled.load(std::memory_order_acquire);
}

CancellationToken::Registration CancellationToken::Register(std::function<void()> callback) const
{
    if (!_state)
        return {};
    {
        std::lock_guard lock(_state->mutex);
        if (!_state->cancelled.load(std::memory_order_acquire)) {
            // Ids start at 1, so none equals the 0 of an empty Registration.
            const std::uint64_t id = _state->nextId++;
            _state->callbacks.emplace_back(id, std::move(callback));
            return Registration(_state, id);
        }
    }
    // Runs outside the lock, on the caller's thread; the empty Registration returned erases
    // nothing.
    callback();
    return {};
}

void CancellationToken::Cancel() const
{
    // The exchange lets only the first Cancel go on; every later call returns here.
    if (!_state || _state->cancelled.exchange(true, std::memory_order_acq_rel))
        return;
    std::lock_guard lock(_state->mutex);
    // The list is taken out, so each callback runs once and a later Reset finds nothing to erase.
    const auto callbacks = std::exchange(_state->callbacks, {});
    for (const auto& entry : callbacks)
        entry.second();
}

CancellationToken::Registration::Registration(std::shared_ptr<State> state, std::uint64_t id)
    : _state(std::move(state))
    , _id(id)
{
}

CancellationToken::Registration::Registration(Registration&& other) noexcept
    : _state(std::move(other._state))
    , _id(std::exchange(other._id, 0))
{
}

CancellationToken::Registration& CancellationToken::Registration::operator=(Registration&& other) noexcept
{
    if (this != &other) {
        // Drops this object's own callback before taking over the other's.
        Reset();
        _state = std::move(other._state);
        _id = std::exchange(other._id, 0);
    }
    return *this;
}

CancellationToken::Registration::~Registration()
{
    Reset();
}

void CancellationToken::Registration::Reset()
{
    if (!_state)
        return;
    {
        std::lock_guard lock(_state->mutex);
        std::erase_if(_state->callbacks, [this](const auto& entry) { return entry.first == _id; });
    }
    _state.reset();
    _id = 0;
}

} // namespace Quorvel::Core
