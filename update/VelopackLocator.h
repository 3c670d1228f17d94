#pragma once

#include "SemanticVersion.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace Quorvel::Update {

// Where an installed copy of the program lives and what it is. An install is
// a folder holding the manifest, one folder per version (named by the version),
// the "current" entry that names the version to start, and "packages/" for
// downloads. Each version folder holds the program and the updater.
struct VelopackLocator {
    static inline const QString ManifestName = QStringLiteral("install.json");
    static inline const QString PackagesName = QStringLiteral("packages");
    static inline const QString UpdaterName = QStringLiteral("quorvel-updater");
    static inline const QString LogName = QStringLiteral("updater.log");
    // Set by the updater on the program it starts again: "applied" after an
    // update, "failed" when it could not apply one.
    static constexpr char RestartMarkName[] = "QUORVEL_UPDATE_RESTART";

    QString RootDirectory;
    QString PackagesDirectory;
    QString UpdaterPath;
    SemanticVersion CurrentVersion;
    std::int64_t ProcessId = 0;
    // The key that releases for this program must be signed with.
    QByteArray PublicKey;
    // The restart mark this process was started with, if any.
    QByteArray RestartMark;

    // The install that holds the program file executablePath, or nothing when
    // it lies in no install (a build folder, say). Reads no file.
    static std::optional<VelopackLocator> FromExecutable(const QString& executablePath, const QByteArray& publicKey,
                                                         const QByteArray& restartMark);

    // The running program's, as the start hook found it; located on first use
    // when the hook did not run.
    static const std::optional<VelopackLocator>& Current();
    static void SetCurrent(std::optional<VelopackLocator> locator);

    // The key built into the program (the QUORVEL_UPDATE_PUBLIC_KEY setting).
    static QByteArray BuiltInPublicKey();
};

} // namespace Quorvel::Update
