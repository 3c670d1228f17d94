#include "TextFile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

#include <stdexcept>

namespace Quorvel::Core {

namespace {

struct Bom {
    QByteArrayView bytes;
    QStringConverter::Encoding encoding;
};

// UTF-32 LE must be tried before UTF-16 LE: its mark begins with UTF-16 LE's.
const Bom Boms[] = {
    {QByteArrayView("\xFF\xFE\x00\x00", 4), QStringConverter::Utf32LE},
    {QByteArrayView("\x00\x00\xFE\xFF", 4), QStringConverter::Utf32BE},
    {QByteArrayView("\xEF\xBB\xBF", 3), QStringConverter::Utf8},
    {QByteArrayView("\xFF\xFE", 2), QStringConverter::Utf16LE},
    {QByteArrayView("\xFE\xFF", 2), QStringConverter::Utf16BE},
};

[[noreturn]] void Fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

QString TextFile::Decode(const QByteArray& bytes)
{
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    QByteArrayView content(bytes);
    for (const Bom& bom : Boms) {
        if (content.startsWith(bom.bytes)) {
            encoding = bom.encoding;
            content = content.sliced(bom.bytes.size());
            break;
        }
    }
    // The mark has been taken off, so a second one is text; Stateless turns a
    // sequence cut off at the end into U+FFFD instead of holding it back.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(content);
}

QByteArray TextFile::Encode(const QString& text)
{
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            const QString codeUnit = QString::number(c.unicode(), 16).toUpper();
            Fail(QStringLiteral("The text cannot be written as UTF-8: it holds an unpaired surrogate "
                                "U+%1 at position %2.")
                     .arg(codeUnit)
                     .arg(i));
        }
    }
    return text.toUtf8();
}

QString TextFile::Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        Fail(QStringLiteral("Cannot read '%1': %2").arg(path, file.errorString()));
    return Decode(bytes);
}

void TextFile::Write(const QString& path, const QString& text)
{
    const QByteArray bytes = Encode(text);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        Fail(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        Fail(QStringLiteral("Cannot write '%1': %2").arg(path, file.errorString()));
}

void TextFile::CreateNew(const QString& path, const QString& text)
{
    const QByteArray bytes = Encode(text);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        Fail(QStringLiteral("Cannot create '%1': %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString error = file.errorString();
        file.close();
        file.remove();
        Fail(QStringLiteral("Cannot create '%1': %2").arg(path, error));
    }
}

} // namespace Quorvel::Core
