#include "JsonSyntaxHighlighter.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Quorvel::Core {

const QColor JsonSyntaxHighlighter::KeyColor(0x56, 0x9C, 0xD6);
const QColor JsonSyntaxHighlighter::StringColor(0xCE, 0x91, 0x78);
const QColor JsonSyntaxHighlighter::NumberColor(0xB5, 0xCE, 0xA8);
const QColor JsonSyntaxHighlighter::KeywordColor(0xC5, 0x86, 0xC0);

namespace {

// The first decimal digit outside ASCII, ARABIC-INDIC DIGIT ZERO.
constexpr char16_t FirstWideDigit = 0x0660;

constexpr qsizetype BlockSize = 64;

// Unicode category Nd, one bit per UTF-16 code unit.
class DigitTable {
public:
    DigitTable()
    {
        for (char32_t c = FirstWideDigit; c <= 0xFFFF; ++c) {
            if (QChar::isDigit(c))
                _bits[c >> 6] |= std::uint64_t(1) << (c & 63);
        }
    }

    bool Contains(char16_t c) const { return (_bits[c >> 6] >> (c & 63)) & 1; }

private:
    std::array<std::uint64_t, 1024> _bits{};
};

// Built on first need, so that ASCII-only texts never pay for it.
const DigitTable& WideDigits()
{
    static const DigitTable table;
    return table;
}

bool IsDigit(char16_t c)
{
    if (c < 0x80)
        return char16_t(c - u'0') < 10;
    return c >= FirstWideDigit && WideDigits().Contains(c);
}

// Where, in a block of 64 code units, a token may start and where quotation
// marks and line feeds stand; one bit per code unit.
struct BlockMasks {
    std::uint64_t TokenStarts = 0;
    std::uint64_t Quotes = 0;
    std::uint64_t LineFeeds = 0;
};

#if defined(__SSE2__)
// The tests see the code units packed into bytes with signed saturation:
// ASCII stays itself, U+0080 to U+7FFF becomes 0x7F and U+8000 up 0x80.
__m128i PackedUnits(const char16_t* units)
{
    const auto* vectors = reinterpret_cast<const __m128i*>(units);
    return _mm_packs_epi16(_mm_loadu_si128(vectors), _mm_loadu_si128(vectors + 1));
}

std::uint64_t Bits(__m128i bytes, int part)
{
    return std::uint64_t(unsigned(_mm_movemask_epi8(bytes))) << (16 * part);
}

// Every code unit that may start a token and a few more that are cheaper to
// let through than to sort out: a quotation mark, - . / and the ASCII digits,
// t, f, n, DEL and every code unit beyond ASCII.
__m128i MayStartToken(__m128i bytes)
{
    // x - y saturates to 0 exactly when x <= y, an unsigned comparison.
    const __m128i minusToNine = _mm_cmpeq_epi8(
        _mm_subs_epu8(_mm_sub_epi8(bytes, _mm_set1_epi8('-')), _mm_set1_epi8('9' - '-')), _mm_setzero_si128());
    // 0x7F and 0x80 become the two smallest signed bytes.
    const __m128i beyondAscii = _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(-126));
    const __m128i letters = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('t')),
                                                      _mm_cmpeq_epi8(bytes, _mm_set1_epi8('f'))),
                                         _mm_cmpeq_epi8(bytes, _mm_set1_epi8('n')));
    return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), minusToNine),
                        _mm_or_si128(letters, beyondAscii));
}

BlockMasks ClassifyBlock(const char16_t* block)
{
    BlockMasks masks;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = PackedUnits(block + 16 * part);
        masks.TokenStarts |= Bits(MayStartToken(bytes), part);
        masks.Quotes |= Bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), part);
        masks.LineFeeds |= Bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), part);
    }
    return masks;
}

std::uint64_t QuotesAndLineFeeds(const char16_t* block)
{
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = PackedUnits(block + 16 * part);
        mask |= Bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                     part);
    }
    return mask;
}
#else
// A code unit that may start a token: a quotation mark, a minus sign, an ASCII
// digit, t, f, n, or anything from U+0660 up (a digit, maybe).
bool MayStartToken(char16_t c)
{
    return c == u'"' || c == u'-' || c == u't' || c == u'f' || c == u'n' || char16_t(c - u'0') < 10
           || c >= FirstWideDigit;
}

BlockMasks ClassifyBlock(const char16_t* block)
{
    BlockMasks masks;
    for (qsizetype i = 0; i < BlockSize; ++i) {
        masks.TokenStarts |= std::uint64_t(MayStartToken(block[i])) << i;
        masks.Quotes |= std::uint64_t(block[i] == u'"') << i;
        masks.LineFeeds |= std::uint64_t(block[i] == u'\n') << i;
    }
    return masks;
}

std::uint64_t QuotesAndLineFeeds(const char16_t* block)
{
    const BlockMasks masks = ClassifyBlock(block);
    return masks.Quotes | masks.LineFeeds;
}
#endif

// Classifies the block of 64 code units that starts at index block; the last
// one is read from a copy padded with spaces, which nothing looks for.
template <typename Masks>
Masks ClassifyAt(const char16_t* text, qsizetype size, qsizetype block, Masks (*classify)(const char16_t*))
{
    if (size - block >= BlockSize)
        return classify(text + block);
    std::array<char16_t, BlockSize> padded;
    padded.fill(u' ');
    std::copy(text + block, text + size, padded.begin());
    return classify(padded.data());
}

// Bit i of the result is the parity of the set bits 0 to i.
std::uint64_t PrefixParity(std::uint64_t bits)
{
    for (int shift = 1; shift < 64; shift *= 2)
        bits ^= bits << shift;
    return bits;
}

// Finds the next quotation mark or line feed, classifying each block of 64
// code units once; used for strings that run past their block.
class QuoteFinder {
public:
    QuoteFinder(const char16_t* text, qsizetype size)
        : _text(text), _size(size)
    {
    }

    // The index of the first quotation mark or line feed at or after from, or the text's size.
    qsizetype Next(qsizetype from)
    {
        while (from < _size) {
            const qsizetype block = from & ~(BlockSize - 1);
            if (block != _block) {
                _mask = ClassifyAt(_text, _size, block, QuotesAndLineFeeds);
                _block = block;
            }
            const std::uint64_t mask = _mask & (~std::uint64_t(0) << (from - block));
            if (mask != 0)
                return block + std::countr_zero(mask);
            from = block + BlockSize;
        }
        return _size;
    }

private:
    const char16_t* const _text;
    const qsizetype _size;
    qsizetype _block = -1;
    std::uint64_t _mask = 0;
};

// Goes through the text block by block. Within a block whose lines each hold
// an even number of quotation marks, the strings pair up in the order of the
// marks, so that the tokens follow from bit masks without a search each; the
// rest goes token by token.
class Scanner {
public:
    Scanner(const char16_t* text, qsizetype size)
        : _text(text), _size(size), _quotes(text, size)
    {
    }

    QList<SyntaxHighlightRange> Run()
    {
        qsizetype i = 0;
        while (i < _size)
            i = ScanBlock(i);
        return std::move(_ranges);
    }

private:
    // Colours the tokens that start in the block of from, at or after from;
    // returns where to go on.
    qsizetype ScanBlock(qsizetype from)
    {
        const qsizetype block = from & ~(BlockSize - 1);
        const BlockMasks masks = ClassifyAt(_text, _size, block, ClassifyBlock);
        const std::uint64_t ahead = ~std::uint64_t(0) << (from - block);
        const std::uint64_t quotes = masks.Quotes & ahead;
        // Set from each opening quotation mark up to its closing one.
        const std::uint64_t inString = PrefixParity(quotes);
        std::uint64_t pending = masks.TokenStarts & ahead;
        // A line with an odd number of marks has one without a partner.
        if ((inString & masks.LineFeeds) != 0)
            return ScanOneByOne(block, pending);

        std::uint64_t opens = quotes & inString;
        std::uint64_t closes = quotes & ~inString;
        // A string still open at the block's end closes in a later block or never.
        const std::uint64_t lastOpen = (inString >> 63) ? std::uint64_t(1) << (63 - std::countl_zero(opens)) : 0;
        opens &= ~lastOpen;
        pending = opens | (pending & ~inString & ~quotes);
        while (pending != 0) {
            const qsizetype at = block + std::countr_zero(pending);
            if ((opens >> (at - block)) & 1) {
                Emit(at, block + std::countr_zero(closes));
                closes &= closes - 1;
                pending &= pending - 1;
                continue;
            }
            const qsizetype end = Other(at);
            if (end - block >= BlockSize)
                return end;
            pending &= ~std::uint64_t(0) << (end - block);
        }
        if (lastOpen != 0)
            return String(block + std::countr_zero(lastOpen));
        return block + BlockSize;
    }

    qsizetype ScanOneByOne(qsizetype block, std::uint64_t pending)
    {
        while (pending != 0) {
            const qsizetype at = block + std::countr_zero(pending);
            const qsizetype end = _text[at] == u'"' ? String(at) : Other(at);
            if (end - block >= BlockSize)
                return end;
            pending &= ~std::uint64_t(0) << (end - block);
        }
        return block + BlockSize;
    }

    // A quotation mark without a partner later on its line starts no token. A
    // search that fails covers the rest of the line, and no quotation mark
    // follows there, so each line is searched in vain at most once.
    qsizetype String(qsizetype open)
    {
        const qsizetype close = _quotes.Next(open + 1);
        if (close == _size || _text[close] == u'\n')
            return open + 1;
        Emit(open, close);
        return close + 1;
    }

    // The string from open to close is a key when a colon follows it, white space aside.
    void Emit(qsizetype open, qsizetype close)
    {
        qsizetype next = close + 1;
        while (next < _size && _text[next] != u':' && QChar::isSpace(_text[next]))
            ++next;
        const bool isKey = next < _size && _text[next] == u':';
        Append(isKey ? &JsonSyntaxHighlighter::KeyColor : &JsonSyntaxHighlighter::StringColor, open, close + 1 - open);
    }

    // A number or keyword at at, or no token; returns where it ends.
    qsizetype Other(qsizetype at)
    {
        const char16_t c = _text[at];
        if (IsDigit(c) || (c == u'-' && at + 1 < _size && IsDigit(_text[at + 1])))
            return Number(at);
        if (Starts(at, u"true") || Starts(at, u"null")) {
            Append(&JsonSyntaxHighlighter::KeywordColor, at, 4);
            return at + 4;
        }
        if (Starts(at, u"false")) {
            Append(&JsonSyntaxHighlighter::KeywordColor, at, 5);
            return at + 5;
        }
        return at + 1;
    }

    qsizetype Number(qsizetype start)
    {
        qsizetype i = SkipDigits(_text[start] == u'-' ? start + 1 : start);
        if (i + 1 < _size && _text[i] == u'.' && IsDigit(_text[i + 1]))
            i = SkipDigits(i + 1);
        Append(&JsonSyntaxHighlighter::NumberColor, start, i - start);
        return i;
    }

    qsizetype SkipDigits(qsizetype i) const
    {
        while (i < _size && IsDigit(_text[i]))
            ++i;
        return i;
    }

    template <std::size_t N>
    bool Starts(qsizetype i, const char16_t (&word)[N]) const
    {
        constexpr qsizetype length = N - 1;
        return _size - i >= length && std::equal(word, word + length, _text + i);
    }

    void Append(const QColor* color, qsizetype start, qsizetype length)
    {
        _ranges.append({color, std::int32_t(start), std::int32_t(length)});
    }

    const char16_t* const _text;
    const qsizetype _size;
    QuoteFinder _quotes;
    QList<SyntaxHighlightRange> _ranges;
};

} // namespace

QList<SyntaxHighlightRange> JsonSyntaxHighlighter::Parse(const QString& text)
{
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    return Scanner(units, text.size()).Run();
}

} // namespace Quorvel::Core
