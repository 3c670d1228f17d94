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

// One bit per code unit of a block of 64: set where the predicate holds.
#if defined(__SSE2__)
// The predicate sees the code units packed into bytes with signed saturation:
// ASCII stays itself, U+0080 to U+7FFF becomes 0x7F and U+8000 up 0x80.
template <typename Test>
std::uint64_t ClassifyBlock(const char16_t* block, Test test)
{
    std::uint64_t mask = 0;
    for (int part = 0; part < 4; ++part) {
        const auto* units = reinterpret_cast<const __m128i*>(block + 16 * part);
        const __m128i bytes = _mm_packs_epi16(_mm_loadu_si128(units), _mm_loadu_si128(units + 1));
        mask |= std::uint64_t(unsigned(_mm_movemask_epi8(test(bytes)))) << (16 * part);
    }
    return mask;
}

// Every code unit that may start a token and a few more that are cheaper to
// let through than to sort out: a quotation mark, - . / and the ASCII digits,
// t, f, n, DEL and every code unit beyond ASCII.
std::uint64_t TokenStarts(const char16_t* block)
{
    return ClassifyBlock(block, [](__m128i bytes) {
        // x - y saturates to 0 exactly when x <= y, an unsigned comparison.
        const __m128i zero = _mm_setzero_si128();
        const __m128i minusToNine =
            _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(bytes, _mm_set1_epi8('-')), _mm_set1_epi8('9' - '-')), zero);
        // 0x7F and 0x80 become the two smallest signed bytes.
        const __m128i beyondAscii = _mm_cmplt_epi8(_mm_add_epi8(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(-126));
        const __m128i letters = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('t')),
                                                          _mm_cmpeq_epi8(bytes, _mm_set1_epi8('f'))),
                                             _mm_cmpeq_epi8(bytes, _mm_set1_epi8('n')));
        return _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), minusToNine),
                            _mm_or_si128(letters, beyondAscii));
    });
}

std::uint64_t QuotesAndLineFeeds(const char16_t* block)
{
    return ClassifyBlock(block, [](__m128i bytes) {
        return _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('"')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    });
}
#else
// A code unit that may start a token: a quotation mark, a minus sign, an ASCII
// digit, t, f, n, or anything from U+0660 up (a digit, maybe).
bool MayStartToken(char16_t c)
{
    return c == u'"' || c == u'-' || c == u't' || c == u'f' || c == u'n' || char16_t(c - u'0') < 10
           || c >= FirstWideDigit;
}

bool IsQuoteOrLineFeed(char16_t c)
{
    return c == u'"' || c == u'\n';
}

template <bool (*Test)(char16_t)>
std::uint64_t ClassifyBlock(const char16_t* block)
{
    std::uint64_t mask = 0;
    for (qsizetype i = 0; i < BlockSize; ++i)
        mask |= std::uint64_t(Test(block[i])) << i;
    return mask;
}

std::uint64_t TokenStarts(const char16_t* block)
{
    return ClassifyBlock<MayStartToken>(block);
}

std::uint64_t QuotesAndLineFeeds(const char16_t* block)
{
    return ClassifyBlock<IsQuoteOrLineFeed>(block);
}
#endif

// Finds the next code unit of one kind. Each block of 64 code units is
// classified once into a bit mask, so that going from one token to the next
// costs a bit scan rather than a loop whose exit the processor cannot predict.
template <std::uint64_t (*Classify)(const char16_t*)>
class UnitFinder {
public:
    UnitFinder(const char16_t* text, qsizetype size)
        : _text(text), _size(size)
    {
    }

    // The index of the first code unit of the kind at or after from, or the text's size.
    qsizetype Next(qsizetype from)
    {
        while (from < _size) {
            const qsizetype block = from & ~(BlockSize - 1);
            if (block != _block) {
                _mask = Load(block);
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
    std::uint64_t Load(qsizetype block) const
    {
        if (_size - block >= BlockSize)
            return Classify(_text + block);
        // The last block is read from a copy padded with spaces, which no search looks for.
        std::array<char16_t, BlockSize> padded;
        padded.fill(u' ');
        std::copy(_text + block, _text + _size, padded.begin());
        return Classify(padded.data());
    }

    const char16_t* const _text;
    const qsizetype _size;
    qsizetype _block = -1;
    std::uint64_t _mask = 0;
};

class Scanner {
public:
    Scanner(const char16_t* text, qsizetype size)
        : _text(text), _size(size), _tokenStarts(text, size), _quotesAndLineFeeds(text, size)
    {
    }

    QList<SyntaxHighlightRange> Run()
    {
        qsizetype i = 0;
        while ((i = _tokenStarts.Next(i)) < _size) {
            const char16_t c = _text[i];
            if (c == u'"') {
                i = String(i);
            } else if (IsDigit(c) || (c == u'-' && i + 1 < _size && IsDigit(_text[i + 1]))) {
                i = Number(i);
            } else if (Starts(i, u"true") || Starts(i, u"null")) {
                Append(&JsonSyntaxHighlighter::KeywordColor, i, 4);
                i += 4;
            } else if (Starts(i, u"false")) {
                Append(&JsonSyntaxHighlighter::KeywordColor, i, 5);
                i += 5;
            } else {
                ++i;
            }
        }
        return std::move(_ranges);
    }

private:
    // A quotation mark without a partner later on its line starts no token. A
    // search that fails covers the rest of the line, and no quotation mark
    // follows there, so each line is searched in vain at most once.
    qsizetype String(qsizetype open)
    {
        const qsizetype close = _quotesAndLineFeeds.Next(open + 1);
        if (close == _size || _text[close] == u'\n')
            return open + 1;
        qsizetype next = close + 1;
        while (next < _size && _text[next] != u':' && QChar::isSpace(_text[next]))
            ++next;
        const bool isKey = next < _size && _text[next] == u':';
        Append(isKey ? &JsonSyntaxHighlighter::KeyColor : &JsonSyntaxHighlighter::StringColor, open, close + 1 - open);
        return close + 1;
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
    UnitFinder<TokenStarts> _tokenStarts;
    UnitFinder<QuotesAndLineFeeds> _quotesAndLineFeeds;
    QList<SyntaxHighlightRange> _ranges;
};

} // namespace

QList<SyntaxHighlightRange> JsonSyntaxHighlighter::Parse(const QString& text)
{
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    return Scanner(units, text.size()).Run();
}

} // namespace Quorvel::Core
