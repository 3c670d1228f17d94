/*
 * Reads a feed entry from JSON and throws through Fail at the first unfit field. It also writes an
 * entry back with the same keys and builds the statement that release signatures cover.
 */
#include "ReleaseEntry.h"

#include "Fail.h"

#include <QJsonValue>
#include <QRegularExpression>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

namespace {

QString Text(const QJsonObject& json, const QString& key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        Fail(u"The release entry has no text \"%1\"."_s.arg(key));
    return value.toString();
}

} // namespace

ReleaseEntry ReleaseEntry::FromJson(const QJsonObject& json)
{
    const QString versionText = Text(json, u"version"_s);
    const std::optional<SemanticVersion> version = SemanticVersion::Parse(versionText);
    if (!version)
        Fail(u"\"%1\" is not a release version."_s.arg(versionText));
    // Size starts at 0 and is set only after its own checks pass. Sha256 and Signature are kept as
    // Latin-1 bytes and checked below.
    ReleaseEntry entry{*version, Text(json, u"file"_s), 0, Text(json, u"sha256"_s).toLatin1(), Text(json, u"signature"_s).toLatin1()};

    // The name becomes a file in the packages folder and part of a URL.
    if (!IsPlainFileName(entry.FileName))
        Fail(u"\"%1\" is not a plain package file name."_s.arg(entry.FileName));

    // JSON numbers are doubles: sizes past 2^53 do not come through exactly.
    const QJsonValue size = json.value(u"size"_s);
    const double sizeValue = size.toDouble(-1);
    if (!size.isDouble() || sizeValue < 1 || sizeValue > 9007199254740992.0 || sizeValue != static_cast<double>(static_cast<std::int64_t>(sizeValue)))
        Fail(u"The release entry's size is not a positive whole number."_s);
    entry.Size = static_cast<std::int64_t>(sizeValue);

    static const QRegularExpression sha256(u"^[0-9a-f]{64}\\z"_s);
    if (!sha256.match(QString::fromLatin1(entry.Sha256)).hasMatch())
        Fail(u"The release entry's SHA-256 is not 64 lower-case hexadecimal digits."_s);
    const auto signature = QByteArray::fromBase64Encoding(entry.Signature, QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != 64)
        Fail(u"The release entry's signature is not a Base64 Ed25519 signature."_s);
    return entry;
}

QJsonObject ReleaseEntry::ToJson() const
{
    return {
        {u"version"_s, Version.Text()},
        {u"file"_s, FileName},
        {u"size"_s, static_cast<double>(Size)},
        {u"sha256"_s, QString::fromLatin1(Sha256)},
        {u"signature"_s, QString::fromLatin1(Signature)},
    };
}

bool ReleaseEntry::IsPlainFileName(const QString& name)
{
    // The first character excludes the dot, so ".hidden" and ".." fail. Slashes never match, \z
    // (unlike $) lets no trailing newline through, and the limit is 128 characters.
    static const QRegularExpression plain(u"^[A-Za-z0-9_+-][A-Za-z0-9._+-]{0,127}\\z"_s);
    return plain.match(name).hasMatch();
}

QByteArray ReleaseEntry::SignedStatement() const
{
    // Every field ends in a newline, as in "quorvel-release\nversion 1.2.0\nfile
    // quorvel-1.2.0.zip\nsize 123\nsha256 …\n", and the signature itself is left out.
    // ReleaseSigner and ReleaseSignature both use these bytes, so any change to them invalidates
    // every existing signature.
    return "quorvel-release\nversion " + Version.Text().toUtf8() + "\nfile " + FileName.toUtf8() + "\nsize "
        + QByteArray::number(Size) + "\nsha256 " + Sha256 + '\n';
}

} // namespace Quorvel::Update
