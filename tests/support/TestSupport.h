#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>

namespace TestSupport {

// Runs the event loop until APredicate holds or ATimeout passes; true when it held.
bool WaitFor(const std::function<bool()>& APredicate, std::chrono::milliseconds ATimeout = std::chrono::seconds(10));

// Lets queued calls and deferred deletes run.
void DrainEvents();

QByteArray ReadFile(const QString& APath);
bool WriteFile(const QString& APath, const QByteArray& AData);

// Folder of the repository's sources and of the built binaries.
QString SourceDir();
QString BinDir();

} // namespace TestSupport
