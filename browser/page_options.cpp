// What a page needs of this program to be loaded and shot as the user asks.
#include "page_options.h"

double TPageOptions::DeviceScale() const {
    if (scale > 0) return scale;
    return mobile ? kMobileScale : 1;
}

QString MobileUserAgent(const QString& desktopUserAgent) {
    QString ua = desktopUserAgent;
    const qsizetype open = ua.indexOf(u'(');
    const qsizetype close = open < 0 ? -1 : ua.indexOf(u')', open);
    if (close > open) ua.replace(open + 1, close - open - 1, QStringLiteral("Linux; Android 10; K"));
    if (!ua.contains(QLatin1String("Mobile Safari/")))
        ua.replace(QLatin1String("Safari/"), QLatin1String("Mobile Safari/"));
    return ua;
}
