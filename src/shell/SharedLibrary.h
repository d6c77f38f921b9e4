#pragma once

#include <QThreadPool>

#include <memory>

// Shares a value that nobody changes any more. Whoever drops the last
// reference, the value is freed on a pool thread: freeing a library of
// 150,000 tracks would stall the main thread.
template <class T>
std::shared_ptr<const T> ShareFreedOffThread(std::unique_ptr<T> AValue)
{
    if (!AValue)
        return {};
    return std::shared_ptr<const T>(AValue.release(), [](const T* AOld) { QThreadPool::globalInstance()->start([AOld] { delete AOld; }); });
}
