#include "Utf8StreamDecoder.h"

#include "../support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace Quorvel::Core;
using namespace Qt::StringLiterals;

namespace {

QString DecodeWhole(const QByteArray& bytes)
{
    Utf8StreamDecoder decoder;
    decoder.Append(bytes);
    return decoder.Finish();
}

} // namespace

TEST(Utf8StreamDecoderTest, KeepsMarkAndReplacesMalformedBytes)
{
    EXPECT_EQ(DecodeWhole("\xEF\xBB\xBFok"), u"\uFEFFok"_s);
    EXPECT_EQ(DecodeWhole("a\xFF" "b"), u"a\uFFFDb"_s);
    EXPECT_EQ(DecodeWhole("caf\xC3"), u"caf\uFFFD"_s);
    EXPECT_EQ(DecodeWhole(""), QString());
}

// Every cut of every sample must give what one piece gives: the pieces are
// where network reads happen to end.
TEST(Utf8StreamDecoderTest, AnySplitGivesTheWholeResult)
{
    const QByteArray samples[] = {
        "\xEF\xBB\xBF{\"k\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"}",
        "x\xE2\x82" "A\xF0\x9F\x98y\xC3",
        "\xE0\x80\x80\xED\xA0\x80\xF4\x90\x80\x80\xC0\xAF\xF5\x80",
        "\x80\x80\xC3\xC3\xA9\xE2\xE2\x82\xAC",
    };
    for (const QByteArray& sample : samples) {
        const QString whole = DecodeWhole(sample);
        for (qsizetype first = 0; first <= sample.size(); ++first) {
            for (qsizetype second = first; second <= sample.size(); ++second) {
                Utf8StreamDecoder decoder;
                decoder.Append(QByteArrayView(sample).first(first));
                decoder.Append(QByteArrayView(sample).sliced(first, second - first));
                decoder.Append(QByteArrayView(sample).sliced(second));
                EXPECT_EQ(decoder.Finish(), whole) << sample.toHex().constData() << " cut at " << first << ", " << second;
            }
        }
    }
}

// A declared length is a promise the sender may break: a huge one reserves
// only a bounded part up front, and a true one still ends as one exact text.
TEST(Utf8StreamDecoderTest, ReservesABoundedPartOfTheExpectedLength)
{
    Utf8StreamDecoder liar;
    liar.Reserve(2'147'483'647);
    liar.Append("0123456789");
    const QString text = liar.Finish();
    EXPECT_EQ(text, u"0123456789"_s);
    EXPECT_LE(text.capacity(), 8 * 1024 * 1024 + 64);

    const QByteArray body(20 * 1024 * 1024, 'x');
    Utf8StreamDecoder honest;
    honest.Reserve(body.size());
    for (qsizetype at = 0; at < body.size(); at += 1 << 20)
        honest.Append(QByteArrayView(body).sliced(at, 1 << 20));
    const QString whole = honest.Finish();
    EXPECT_EQ(whole.size(), body.size());
    EXPECT_LE(whole.capacity(), body.size() + 64);
}
