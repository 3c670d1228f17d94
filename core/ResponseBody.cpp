/*
 * Counts a response body's bytes against MaxBytes and passes them on to the UTF-8 stream decoder.
 * Expect makes room for a declared length and Append takes each piece as it arrives. Both turn an
 * oversized body or a failed allocation into false, with the reason left in _error.
 */
#include "ResponseBody.h"

#include <new>

namespace Quorvel::Core {

using namespace Qt::StringLiterals;

namespace {

QString TooLarge()
{
    return u"The response body is larger than %1 bytes."_s.arg(ResponseBody::MaxBytes);
}

} // namespace

bool ResponseBody::Expect(std::int64_t length)
{
    if (length > MaxBytes) {
        _error = TooLarge();
        return false;
    }
    try {
        _decoder.Reserve(length);
    } catch (const std::bad_alloc&) {
        _error = u"Not enough memory for a response body of %1 bytes."_s.arg(length);
        return false;
    }
    return true;
}

bool ResponseBody::Append(QByteArrayView bytes)
{
    // The count grows before the check, so after a refusal Size() includes the refused piece.
    _size += bytes.size();
    if (_size > MaxBytes) {
        _error = TooLarge();
        return false;
    }
    try {
        _decoder.Append(bytes);
    } catch (const std::bad_alloc&) {
        _error = u"Not enough memory for the response body."_s;
        return false;
    }
    return true;
}

} // namespace Quorvel::Core
