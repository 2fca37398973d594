// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>

class QEvent;

namespace tessvane {

/// An event filter that hands the events of the objects it is installed on (see
/// QObject::installEventFilter) to a function. The function returns true for an event it has
/// dealt with and that the object should not see. Lets a class that is no QObject react to events
/// of its widgets; the objects stop passing their events on when the hook is destroyed.
class EventHook : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<bool(QObject& watched, QEvent& event)>;

    explicit EventHook(Handler handler);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler handler;
};

}  // namespace tessvane
