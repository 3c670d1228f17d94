#include "JsonSyntaxHighlighter.h"

#include <QChar>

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

// Unicode category Nd, one bit per UTF-16 code unit.
class DigitTable {
public:
    DigitTable()
    {
        for (char32_t c = 0; c <= 0xFFFF; ++c) {
            if (QChar::isDigit(c))
                _bits[c >> 6] |= std::uint64_t(1) << (c & 63);
        }
    }

    bool Contains(char16_t c) const { return (_bits[c >> 6] >> (c & 63)) & 1; }

private:
    std::array<std::uint64_t, 1024> _bits{};
};

class Scanner {
public:
    Scanner(const char16_t* text, qsizetype size)
        : _text(text), _end(text + size)
    {
    }

    QList<SyntaxHighlightRange> Run()
    {
        const char16_t* p = _text;
        while ((p = NextCandidate(p)) != _end) {
            const char16_t c = *p;
            if (c == u'"') {
                p = String(p);
            } else if (IsDigit(c) || (c == u'-' && p + 1 != _end && IsDigit(p[1]))) {
                p = Number(p);
            } else if (Starts(p, u"true") || Starts(p, u"null")) {
                Append(&JsonSyntaxHighlighter::KeywordColor, p, 4);
                p += 4;
            } else if (Starts(p, u"false")) {
                Append(&JsonSyntaxHighlighter::KeywordColor, p, 5);
                p += 5;
            } else {
                ++p;
            }
        }
        return std::move(_ranges);
    }

private:
    bool IsDigit(char16_t c) const
    {
        if (c < 0x80)
            return char16_t(c - u'0') < 10;
        return c >= FirstWideDigit && Digits().Contains(c);
    }

    // The first code unit at or after p that may start a token: a quotation
    // mark, a minus sign, a digit, t, f, n, or a code unit from U+0660 up.
    const char16_t* NextCandidate(const char16_t* p) const
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi16(u'"');
        const __m128i minus = _mm_set1_epi16(u'-');
        const __m128i zero = _mm_set1_epi16(u'0');
        const __m128i nine = _mm_set1_epi16(9);
        const __m128i t = _mm_set1_epi16(u't');
        const __m128i f = _mm_set1_epi16(u'f');
        const __m128i n = _mm_set1_epi16(u'n');
        const __m128i belowWide = _mm_set1_epi16(FirstWideDigit - 1);
        const __m128i none = _mm_setzero_si128();
        for (; _end - p >= 8; p += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            // Unsigned comparisons through saturating subtraction: x - y saturates to 0 when x <= y.
            const __m128i notDigit = _mm_subs_epu16(_mm_sub_epi16(units, zero), nine);
            const __m128i notWide = _mm_subs_epu16(units, belowWide);
            const __m128i hit = _mm_or_si128(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, minus)),
                             _mm_or_si128(_mm_cmpeq_epi16(units, t), _mm_cmpeq_epi16(units, f))),
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, n), _mm_cmpeq_epi16(notDigit, none)),
                             _mm_xor_si128(_mm_cmpeq_epi16(notWide, none), _mm_set1_epi16(-1))));
            const unsigned mask = unsigned(_mm_movemask_epi8(hit));
            if (mask != 0)
                return p + std::countr_zero(mask) / 2;
        }
#endif
        for (; p != _end; ++p) {
            const char16_t c = *p;
            if (c == u'"' || c == u'-' || c == u't' || c == u'f' || c == u'n' || char16_t(c - u'0') < 10
                || c >= FirstWideDigit)
                return p;
        }
        return _end;
    }

    // The first quotation mark or line feed at or after p.
    const char16_t* NextQuoteOrLineFeed(const char16_t* p) const
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi16(u'"');
        const __m128i lineFeed = _mm_set1_epi16(u'\n');
        for (; _end - p >= 8; p += 8) {
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i hit = _mm_or_si128(_mm_cmpeq_epi16(units, quote), _mm_cmpeq_epi16(units, lineFeed));
            const unsigned mask = unsigned(_mm_movemask_epi8(hit));
            if (mask != 0)
                return p + std::countr_zero(mask) / 2;
        }
#endif
        for (; p != _end; ++p) {
            if (*p == u'"' || *p == u'\n')
                return p;
        }
        return _end;
    }

    // A quotation mark without a partner later on its line starts no token. A
    // search that fails covers the rest of the line, and no quotation mark
    // follows there, so each line is searched in vain at most once.
    const char16_t* String(const char16_t* open)
    {
        const char16_t* close = NextQuoteOrLineFeed(open + 1);
        if (close == _end || *close == u'\n')
            return open + 1;
        const char16_t* after = close + 1;
        const char16_t* next = after;
        while (next != _end && QChar::isSpace(*next))
            ++next;
        const bool isKey = next != _end && *next == u':';
        Append(isKey ? &JsonSyntaxHighlighter::KeyColor : &JsonSyntaxHighlighter::StringColor, open, after - open);
        return after;
    }

    const char16_t* Number(const char16_t* start)
    {
        const char16_t* p = *start == u'-' ? start + 1 : start;
        p = SkipDigits(p);
        if (p != _end && *p == u'.' && p + 1 != _end && IsDigit(p[1]))
            p = SkipDigits(p + 1);
        Append(&JsonSyntaxHighlighter::NumberColor, start, p - start);
        return p;
    }

    const char16_t* SkipDigits(const char16_t* p) const
    {
        while (p != _end && IsDigit(*p))
            ++p;
        return p;
    }

    template <std::size_t N>
    bool Starts(const char16_t* p, const char16_t (&word)[N]) const
    {
        constexpr std::size_t length = N - 1;
        if (std::size_t(_end - p) < length)
            return false;
        for (std::size_t i = 0; i < length; ++i) {
            if (p[i] != word[i])
                return false;
        }
        return true;
    }

    void Append(const QColor* color, const char16_t* start, qsizetype length)
    {
        _ranges.append({color, std::int32_t(start - _text), std::int32_t(length)});
    }

    // Built on first need, so that ASCII-only texts never pay for it.
    static const DigitTable& Digits()
    {
        static const DigitTable table;
        return table;
    }

    const char16_t* const _text;
    const char16_t* const _end;
    QList<SyntaxHighlightRange> _ranges;
};

} // namespace

QList<SyntaxHighlightRange> JsonSyntaxHighlighter::Parse(const QString& text)
{
    const auto* units = reinterpret_cast<const char16_t*>(text.constData());
    return Scanner(units, text.size()).Run();
}

} // namespace Quorvel::Core
