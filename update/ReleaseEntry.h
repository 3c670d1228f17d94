#pragma once

#include "SemanticVersion.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>

namespace Quorvel::Update {

// One full release as the feed lists it: the package's file name in the feed
// folder, its size, SHA-256 and the Ed25519 signature over all of these.
struct ReleaseEntry {
    SemanticVersion Version;
    QString FileName;
    std::int64_t Size = 0;
    // Lower-case hexadecimal.
    QByteArray Sha256;
    // Base64.
    QByteArray Signature;

    // Throws std::runtime_error when a member is missing or unfit: a version
    // that is not semantic, a file name that is not a plain name, a size that
    // is not positive, a checksum or signature of the wrong form.
    static ReleaseEntry FromJson(const QJsonObject& json);
    QJsonObject ToJson() const;

    // A name for a file in a folder or URL: no separators, no leading dot.
    static bool IsPlainFileName(const QString& name);

    // The bytes that the signature covers. The version is part of them, so a
    // signed package cannot be offered again under another version.
    QByteArray SignedStatement() const;
};

} // namespace Quorvel::Update
