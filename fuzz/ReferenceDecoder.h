#pragma once

#include <QByteArrayView>
#include <QString>

// Plain decoders, one code point at a time, for comparison with the real
// ones: every code unit that does not belong to a whole, valid sequence
// becomes one U+FFFD.
namespace ReferenceDecoder {

// QString::fromUcs4 would drop a U+FEFF as a byte-order mark.
inline void Append(QString& text, char32_t codePoint)
{
    if (codePoint > 0xFFFF) {
        text += QChar(QChar::highSurrogate(codePoint));
        text += QChar(QChar::lowSurrogate(codePoint));
    } else {
        text += QChar(char16_t(codePoint));
    }
}

inline unsigned Byte(QByteArrayView bytes, qsizetype at)
{
    return static_cast<unsigned char>(bytes[at]);
}

// UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF; a byte-order mark is text here.
inline QString Utf8(QByteArrayView bytes)
{
    QString text;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const unsigned first = Byte(bytes, i);
        int length = 0;
        unsigned low = 0x80;
        unsigned high = 0xBF;
        if (first < 0x80) {
            Append(text, first);
            ++i;
            continue;
        }
        if (first >= 0xC2 && first <= 0xDF)
            length = 2;
        else if (first >= 0xE0 && first <= 0xEF)
            length = 3;
        else if (first >= 0xF0 && first <= 0xF4)
            length = 4;
        if (first == 0xE0)
            low = 0xA0;
        else if (first == 0xED)
            high = 0x9F;
        else if (first == 0xF0)
            low = 0x90;
        else if (first == 0xF4)
            high = 0x8F;

        bool whole = length > 0 && i + length <= bytes.size();
        for (int k = 1; whole && k < length; ++k) {
            const unsigned next = Byte(bytes, i + k);
            whole = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
        }
        if (!whole) {
            Append(text, 0xFFFD);
            ++i;
            continue;
        }
        char32_t codePoint = first & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k)
            codePoint = (codePoint << 6) | (Byte(bytes, i + k) & 0x3F);
        Append(text, codePoint);
        i += length;
    }
    return text;
}

inline char32_t Unit(QByteArrayView bytes, qsizetype at, int size, bool bigEndian)
{
    char32_t unit = 0;
    for (int k = 0; k < size; ++k)
        unit |= char32_t(Byte(bytes, at + k)) << (8 * (bigEndian ? size - 1 - k : k));
    return unit;
}

inline QString Utf16(QByteArrayView bytes, bool bigEndian)
{
    QString text;
    const qsizetype units = bytes.size() / 2;
    for (qsizetype i = 0; i < units; ++i) {
        const char32_t unit = Unit(bytes, 2 * i, 2, bigEndian);
        const char32_t next = i + 1 < units ? Unit(bytes, 2 * i + 2, 2, bigEndian) : 0;
        if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            Append(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            ++i;
        } else {
            Append(text, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
        }
    }
    if (bytes.size() % 2 != 0)
        Append(text, 0xFFFD);
    return text;
}

inline QString Utf32(QByteArrayView bytes, bool bigEndian)
{
    QString text;
    for (qsizetype i = 0; i + 4 <= bytes.size(); i += 4) {
        const char32_t unit = Unit(bytes, i, 4, bigEndian);
        Append(text, unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF) ? 0xFFFD : unit);
    }
    if (bytes.size() % 4 != 0)
        Append(text, 0xFFFD);
    return text;
}

// A file's text: the byte-order mark, where there is one, decides the
// encoding and is not part of the text.
inline QString File(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4)))
        return Utf32(bytes.sliced(4), false);
    if (bytes.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4)))
        return Utf32(bytes.sliced(4), true);
    if (bytes.startsWith(QByteArrayView("\xEF\xBB\xBF", 3)))
        return Utf8(bytes.sliced(3));
    if (bytes.startsWith(QByteArrayView("\xFF\xFE", 2)))
        return Utf16(bytes.sliced(2), false);
    if (bytes.startsWith(QByteArrayView("\xFE\xFF", 2)))
        return Utf16(bytes.sliced(2), true);
    return Utf8(bytes);
}

} // namespace ReferenceDecoder
