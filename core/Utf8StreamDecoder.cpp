#include "Utf8StreamDecoder.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace Quorvel::Core {

namespace {

// The most input that an expected length makes room for before any of it
// arrives; once this much has come, the sender is taken at its word.
constexpr std::int64_t MaxUpFrontBytes = 8 * 1024 * 1024;

constexpr qsizetype HugePage = 2 * 1024 * 1024;
// What a block holds besides the text: the allocator's header, QString's
// header and the closing NUL.
constexpr qsizetype BlockOverhead = 64;

// The largest capacity whose block is a whole number of huge pages.
qsizetype WholeHugePages(qsizetype capacity)
{
    const qsizetype bytes = capacity * qsizetype(sizeof(QChar)) + BlockOverhead;
    return ((bytes + HugePage - 1) / HugePage * HugePage - BlockOverhead) / qsizetype(sizeof(QChar));
}

bool IsContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The length of the sequence that byte starts; 1 for ASCII and for bytes that
// can start none, which the decoder replaces on their own.
int SequenceLength(char byte)
{
    const auto b = static_cast<unsigned char>(byte);
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 1;
}

// How many bytes at the end of bytes start a sequence that is not complete yet.
qsizetype IncompleteTail(QByteArrayView bytes)
{
    const qsizetype size = bytes.size();
    for (qsizetype i = size - 1; i >= 0 && i >= size - 3; --i) {
        if (IsContinuation(bytes[i]))
            continue;
        return SequenceLength(bytes[i]) > size - i ? size - i : 0;
    }
    return 0;
}

} // namespace

// Stateless decoding is exact here because pieces are only ever cut between
// sequences; ConvertInitialBom keeps a leading mark as text.
Utf8StreamDecoder::Utf8StreamDecoder()
    : _decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom)
{
}

void Utf8StreamDecoder::Reserve(std::int64_t bytes)
{
    // A UTF-8 byte never yields more than one UTF-16 unit; the slack covers
    // the decoder's own margin per piece.
    _expected = _text.size() + static_cast<qsizetype>(bytes) + 16;
    Grow(_text.size() + static_cast<qsizetype>(std::min(bytes, MaxUpFrontBytes)) + 16);
}

// Past the allocator's threshold (at most 32 MiB) a text is mapped memory of
// its own, which realloc grows by moving its pages (mremap), never by copying
// the text, as long as the mapping is one piece: advice to part of it would
// split it, and realloc would then copy. So the advice covers the whole
// mapping, from the page of the block's header to the end of the block. A
// block of whole huge pages is mapped on a huge-page boundary, so that its
// huge pages also move whole instead of being broken up; filling a text page
// by page is mostly page faults, which huge pages cut 512-fold.
void Utf8StreamDecoder::Grow(qsizetype capacity)
{
    if (capacity * qsizetype(sizeof(QChar)) < HugePage) {
        _text.reserve(capacity);
        return;
    }
    _text.reserve(WholeHugePages(capacity));
    const std::uintptr_t page = getpagesize();
    const auto text = reinterpret_cast<std::uintptr_t>(_text.constData());
    const std::uintptr_t begin = text & ~(page - 1);
    const std::uintptr_t end = (text + static_cast<std::uintptr_t>(_text.capacity() + 1) * sizeof(QChar) + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void Utf8StreamDecoder::Append(QByteArrayView bytes)
{
    if (_pendingSize > 0) {
        const int missing = SequenceLength(_pending[0]) - _pendingSize;
        qsizetype taken = 0;
        while (taken < missing && taken < bytes.size() && IsContinuation(bytes[taken]))
            _pending[_pendingSize++] = bytes[taken++];
        bytes = bytes.sliced(taken);
        if (taken < missing && bytes.isEmpty())
            return;
        Decode(QByteArrayView(_pending, _pendingSize));
        _pendingSize = 0;
    }
    const qsizetype tail = IncompleteTail(bytes);
    Decode(bytes.chopped(tail));
    std::copy(bytes.end() - tail, bytes.end(), _pending);
    _pendingSize = static_cast<int>(tail);
}

QString Utf8StreamDecoder::Finish()
{
    if (_pendingSize > 0) {
        Decode(QByteArrayView(_pending, _pendingSize));
        _pendingSize = 0;
    }
    // Gives back the room that was never filled; shrinking a block moves nothing.
    _text.squeeze();
    return std::exchange(_text, QString());
}

void Utf8StreamDecoder::Decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    const qsizetype needed = _decoder.requiredSpace(bytes.size());
    const qsizetype size = _text.size();
    if (_text.capacity() - size < needed) {
        const qsizetype capacity = _expected >= size + needed ? _expected : std::max(size + needed, _text.capacity() + _text.capacity() / 2);
        Grow(capacity);
    }
    QChar* begin = _text.data();
    QChar* end = _decoder.appendToBuffer(begin + size, bytes);
    _text.resize(end - begin);
}

} // namespace Quorvel::Core
