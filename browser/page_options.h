// What a page needs of this program to be loaded and shot as the user asks: when to shoot, who is asking,
// what to shoot.
#pragma once

#include "defaults.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// A cookie sent with the pages' requests.
struct TCookie {
    QString name;
    QString value;
    QString domain;  // empty: the row's own site, whatever it is; ".example.com": its subdomains too
    QString path = QStringLiteral("/");
    bool secure = false;
    bool httpOnly = false;
    qint64 expires = 0;  // seconds since 1970; 0 for the browser's session

    bool operator==(const TCookie&) const = default;
};

// The defaults are the browser's own: the top of the page in the view, at load plus the settle wait, as the
// browser asks by itself.
struct TPageOptions {
    // When to shoot: after the page is ready, until an element matching waitFor (CSS) exists and is visible
    // (within the row's bound), then delayMs more.
    QString waitFor;
    int delayMs = 0;

    // Who is asking. Headers go to each row's own site only (unless headersEverywhere); cookies without a
    // domain go to each row's own site, the others only to theirs; userAgent replaces the whole text the
    // browser sends; the credentials answer HTTP authentication of each row's own site only; the proxy
    // carries the browser's every request.
    QList<QPair<QString, QString>> headers;
    bool headersEverywhere = false;  // the headers go with every request of the pages, to any site
    QList<TCookie> cookies;
    QString cookieFile;  // the file the cookies with a domain came from, if any (its name only)
    QString userAgent;
    std::optional<QPair<QString, QString>> credentials;  // user, password
    QString proxy;

    // What to shoot: the whole page down to maxHeight CSS pixels, or the first element matching `element`;
    // the elements matching `hide` hidden first; scale device pixels per CSS pixel; a phone (kMobileWidth x
    // kMobileHeight CSS pixels, scale kMobileScale, touch, a mobile user agent); the dark colour scheme.
    bool fullPage = false;
    int maxHeight = kDefaultMaxHeight;
    QString element;
    QStringList hide;
    double scale = 0;  // 0: not given
    bool mobile = false;
    bool dark = false;

    bool operator==(const TPageOptions&) const = default;

    // True when the picture is not the view at scale 1: the whole page, an element, or a scale of its own.
    bool OwnShot() const { return fullPage || !element.isEmpty() || DeviceScale() != 1; }
    // True when something is done between the page's being ready and its capture (wait, pause, hide).
    bool StepsBeforeCapture() const { return !waitFor.isEmpty() || delayMs > 0 || !hide.isEmpty(); }
    // The scale the page is drawn at: the one given, else a phone's when mobile, else 1.
    double DeviceScale() const;
};

// A phone's view.
constexpr int kMobileWidth = 390;
constexpr int kMobileHeight = 844;
constexpr double kMobileScale = 3;

// A user agent of a phone made from the browser's own: the platform in its parentheses becomes Android's,
// and "Safari/" becomes "Mobile Safari/".
QString MobileUserAgent(const QString& desktopUserAgent);
