#pragma once

// Drives a single-line text box the way a user does, for the header box
// benchmarks: a paste with Ctrl+V and keys typed at the end of a long text,
// each typed into the focused control and measured by a WindowProbe until
// the window has painted the result.

#include "WindowProbe.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QString>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// ASCII without spaces, like a token or a base64 value.
inline QString LongValue(qsizetype length)
{
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        text.append(alphabet.at(i % alphabet.size()));
    return text;
}

// Prints "paste response_ms=... stall_ms=..." for one paste of length characters.
inline void MeasurePaste(WindowProbe& probe, QLineEdit* box, qsizetype length)
{
    box->setFocus(Qt::OtherFocusReason);
    QApplication::clipboard()->setText(LongValue(length));
    probe.Idle(300);
    std::printf("paste ");
    probe.Measure([] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier); },
                  [box, length] { return box->text().size() == length; });
}

// Prints one "key response_ms=... stall_ms=..." line per key typed at the
// end of a text of length characters.
inline void MeasureKeys(WindowProbe& probe, QLineEdit* box, qsizetype length, int keys)
{
    box->setFocus(Qt::OtherFocusReason);
    box->setText(LongValue(length));
    box->end(false);
    probe.Idle(500);
    for (int i = 1; i <= keys; ++i) {
        std::printf("key ");
        probe.Measure([] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_X); },
                      [box, length, i] { return box->text().size() == length + i; });
    }
}

// The header box modes of a benchmark's command line: "paste CHARS" or
// "key CHARS KEYS". Returns false when the arguments name neither.
inline bool RunTextBoxMode(WindowProbe& probe, QLineEdit* box, int argc, char** argv)
{
    // Keys go to the focused control, and only an active window has one.
    box->window()->activateWindow();
    if (!QTest::qWaitForWindowActive(box->window()))
        std::fprintf(stderr, "the window did not become active\n");
    if (argc == 3 && std::strcmp(argv[1], "paste") == 0) {
        probe.WaitUntilShown(300);
        MeasurePaste(probe, box, std::atoll(argv[2]));
        return true;
    }
    if (argc == 4 && std::strcmp(argv[1], "key") == 0) {
        probe.WaitUntilShown(300);
        MeasureKeys(probe, box, std::atoll(argv[2]), std::atoi(argv[3]));
        return true;
    }
    return false;
}
