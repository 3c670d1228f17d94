#pragma once

#include <QString>

namespace Quorvel::Update {

// Release packages: zip archives of a program folder, read and written with
// libarchive. Failures throw std::runtime_error.
class PackageArchive {
public:
    // Packs the files, folders and symbolic links under folder, with their
    // permissions, into a new zip archive at package.
    static void Pack(const QString& folder, const QString& package);

    // Extracts package (zip or tar) into folder, which must exist and should
    // be empty. Refuses the whole package, partly extracted or not, when an
    // entry is absolute, has a ".." component, is a hard link, device or
    // other special file, lies beneath a symbolic link, or is a symbolic link
    // whose target is absolute or leads out of folder. Permissions are kept
    // but for set-id and sticky bits and write access for others.
    static void Extract(const QString& package, const QString& folder);
};

} // namespace Quorvel::Update
