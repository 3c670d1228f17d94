#pragma once

#include <QCoreApplication>
#include <QEvent>

// Runs the layout passes that are waiting, as the event loop does before it
// paints. Each pass through a nested layout asks for one more above it, so
// the passes run round by round, more rounds than any window here is deep.
inline void SettleLayouts()
{
    for (int round = 0; round < 16; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
}
