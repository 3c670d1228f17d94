/*
 * Owns one cancellable token and forwards each call to it; every copy from Token() shares its
 * state, so Cancel reaches them all.
 */
#include "CancellationTokenSource.h"

namespace Quorvel::Core {

CancellationTokenSource::CancellationTokenSource()
    : _token(CancellationToken::CreateCancellable())
{
}

void CancellationTokenSource::Cancel()
{
    _token.Cancel();
}

bool CancellationTokenSource::IsCancellationRequested() const
{
    return _token.IsCancellationRequested();
}

CancellationToken CancellationTokenSource::Token() const
{
    return _token;
}

} // namespace Quorvel::Core
