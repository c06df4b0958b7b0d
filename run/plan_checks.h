// What a run's plan needs of the machine, checked before any page loads.
#pragma once

#include <QString>

// Why the proxy a run is to go through cannot carry it: its host cannot be found, or nothing answers at its
// port within `boundMs`; an empty text when it answers (or no proxy is given).
QString ProxyUnansweredReason(const QString& proxy, int boundMs = 3000);
