#pragma once

#include "EnvironmentFile.h"
#include "HttpRequestModel.h"

#include <QString>

#include <optional>

namespace Quorvel::Core {

// The environments of a workspace, read from its env.json (EnvironmentFile),
// and the {{name}} substitution that turns a request as written into the
// request as sent.
class EnvironmentManager {
public:
    using Variables = EnvironmentFile::Variables;

    // Environment name to its variables, both in the order of env.json.
    EnvironmentFile::Environments Environments;

    // Replaces the environments with those of folder/env.json. Never fails: a
    // missing or broken file leaves no environments, or those before the fault.
    void Load(const QString& folder);

    // A copy of request with the references of the named environment replaced in
    // the URL, the header names and values, and the body; request itself when the
    // name is empty or not an environment.
    HttpRequestModel ApplyVariables(const HttpRequestModel& request, const QString& environmentName) const;

    // Replaces every {{name}} of text (the name trimmed, case-sensitive) by its
    // variable's value in one pass; unknown names stay as written.
    static QString Replace(const QString& text, const Variables& variables);
    static std::optional<QString> Replace(const std::optional<QString>& text, const Variables& variables);
};

} // namespace Quorvel::Core
