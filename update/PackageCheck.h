#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace Quorvel::Update {

struct ReleaseEntry;

// The checks that every package passes before it is kept or applied: the
// entry's signature, then the file's size and SHA-256 against the entry.
// Each throws std::runtime_error saying which check failed.
class PackageCheck {
public:
    static void VerifySignature(const ReleaseEntry& entry, const QByteArray& publicKey);
    static void VerifyContent(const ReleaseEntry& entry, std::int64_t size, const QByteArray& sha256);
    // All three, reading the file at path once.
    static void VerifyFile(const QString& path, const ReleaseEntry& entry, const QByteArray& publicKey);
};

} // namespace Quorvel::Update
