/*
 * These overloads let GoogleTest print Qt values readably when an assertion fails. The optional
 * overload reuses the QString one, so a present value prints in quotes and an empty one as
 * (absent).
 */
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>
#include <ostream>

// Readable failure messages for Qt types in GoogleTest assertions.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

inline void PrintTo(const std::optional<QString>& text, std::ostream* os)
{
    if (text)
        PrintTo(*text, os);
    else
        *os << "(absent)";
}

// HexArgb keeps alpha, so colours that differ only in transparency print differently.
inline void PrintTo(const QColor& colour, std::ostream* os)
{
    *os << colour.name(QColor::HexArgb).toStdString();
}
