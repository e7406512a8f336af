#pragma once
// Posts a function to the thread of a QObject without waiting for it.
//
// Qt's event queue is not built for ThreadSanitizer, so the hand-over of the function's
// captures from the worker to the object's thread is invisible to it. A mutex that both
// sides take makes the order visible; it is held only while the event is posted.
#include <QMetaObject>
#include <QObject>

#include <mutex>
#include <utility>

namespace serial_detail {
inline std::mutex &handOverMutex()
{
    static std::mutex m;
    return m;
}
}  // namespace serial_detail

template<class F>
bool postQueued(QObject *context, F &&fn)
{
    std::lock_guard<std::mutex> posting(serial_detail::handOverMutex());
    return QMetaObject::invokeMethod(
        context,
        [fn = std::forward<F>(fn)]() mutable {
            {
                std::lock_guard<std::mutex> received(serial_detail::handOverMutex());
            }
            fn();
        },
        Qt::QueuedConnection);
}
