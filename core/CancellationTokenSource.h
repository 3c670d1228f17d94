#pragma once

#include "CancellationToken.h"

namespace Quorvel::Core {

// Owner side of a cancellation: Cancel() may be called from any thread, any
// number of times; the first call runs the tokens' registered callbacks.
class CancellationTokenSource {
public:
    CancellationTokenSource();

    void Cancel();
    bool IsCancellationRequested() const;
    CancellationToken Token() const;

private:
    CancellationToken _token;
};

} // namespace Quorvel::Core
