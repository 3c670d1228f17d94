/*
 * Checks a package against its release entry: first the entry's signature under the public key,
 * then the file's size and SHA-256 against the signed values. VerifyFile runs both and hashes the
 * file in one pass of 64 KiB reads.
 */
#include "PackageCheck.h"

#include "Fail.h"
#include "ReleaseEntry.h"
#include "ReleaseSignature.h"

#include <QCryptographicHash>
#include <QFile>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Quorvel::Update {

void PackageCheck::VerifySignature(const ReleaseEntry& entry, const QByteArray& publicKey)
{
    if (!ReleaseSignature::IsValid(entry, publicKey))
        Fail(u"The signature of release %1 is not valid."_s.arg(entry.Version.Text()));
}

void PackageCheck::VerifyContent(const ReleaseEntry& entry, std::int64_t size, const QByteArray& sha256)
{
    if (size != entry.Size)
        Fail(u"The package %1 has %2 bytes, not %3."_s.arg(entry.FileName).arg(size).arg(entry.Size));
    // This compares hex text, so the entry's lower-case digits must match what toHex produces.
    if (sha256 != entry.Sha256)
        Fail(u"The SHA-256 of the package %1 does not match its release entry."_s.arg(entry.FileName));
}

void PackageCheck::VerifyFile(const QString& path, const ReleaseEntry& entry, const QByteArray& publicKey)
{
    VerifySignature(entry, publicKey);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(u"Cannot read the package %1: %2"_s.arg(path, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::int64_t size = 0;
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (qint64 read; (read = file.read(buffer.data(), buffer.size())) > 0;) {
        hash.addData(QByteArrayView(buffer.constData(), read));
        size += read;
        // A file longer than its entry is wrong whatever follows.
        if (size > entry.Size)
            break;
    }
    if (file.error() != QFileDevice::NoError)
        Fail(u"Cannot read the package %1: %2"_s.arg(path, file.errorString()));
    // After an early stop, file.size() is passed instead of the partial count. An entry of 100000
    // bytes and a 200000-byte file therefore report "200000 bytes, not 100000", and the size check
    // fails before the unfinished hash is compared.
    VerifyContent(entry, size > entry.Size ? file.size() : size, hash.result().toHex());
}

} // namespace Quorvel::Update
