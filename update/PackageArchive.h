#pragma once

#include <QString>

namespace Quorvel::Update {

// Release packages: zip archives of a program folder, read and written with
// libarchive. Failures throw std::runtime_error.
class PackageArchive {
public:
    // Packs the files and folders under folder, with their permissions, into
    // a new zip archive at package. Refuses a folder that holds a symbolic
    // link or a special file; a file with other names is packed as a file.
    static void Pack(const QString& folder, const QString& package);

    // Extracts package (zip or tar) into folder, which must exist and should
    // be empty. Refuses the whole package, partly extracted or not, when an
    // entry is absolute, has a ".." component, or is anything but a file or a
    // folder: a symbolic or hard link, a device or another special file.
    // Permissions are kept but for set-id and sticky bits and write access
    // for others.
    static void Extract(const QString& package, const QString& folder);
};

} // namespace Quorvel::Update
