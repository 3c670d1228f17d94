#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

namespace Quorvel::Core {

// The head of a response as libcurl hands it over, one line at a time: the
// status line, header lines (a folded line continues the one before) and the
// empty line that ends a block. An interim 1xx block gives way to the final
// one; nothing after the final block, such as trailers, is kept.
class ResponseHead {
public:
    // Takes one line as received, line end included; true when it completes
    // the final block.
    bool Take(QByteArrayView line);
    bool IsComplete() const { return _complete; }

    // 0 until a status line has come.
    int StatusCode() const { return _statusCode; }
    // Whatever follows the code; empty when the line has no reason.
    const QString& StatusText() const { return _statusText; }
    // The value of the first header of that name, in any case, or nullptr.
    const QByteArray* Find(QByteArrayView name) const;
    // The headers as received, repeats included, read as UTF-8.
    QList<std::pair<QString, QString>> Headers() const;

private:
    int _statusCode = 0;
    QString _statusText;
    QList<std::pair<QByteArray, QByteArray>> _headers;
    bool _complete = false;
};

} // namespace Quorvel::Core
