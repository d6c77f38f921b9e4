#pragma once

#include <QString>

namespace TestSupport {

// A loopback address of its own for every call: 127.P.P.N, where P.P comes from
// the process id and N counts the calls. Tests run as separate processes side by
// side (and servers listen on the fixed port 9720), so no two running tests share
// an address.
QString LoopbackAddress();

// The same address with every part written as three digits ("127.001.042.007").
QString ZeroPadded(const QString& AAddress);

} // namespace TestSupport
