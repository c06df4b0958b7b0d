// TCaptureOptions: how the pages of a run are captured and written beyond the view's size and the thumbnail
// width (when to shoot, who is asking, what to shoot: the page's; what to write: the pictures'), and the
// readers of their texts.
#pragma once

#include "page_options.h"
#include "picture_options.h"

#include <QByteArray>

struct TCaptureOptions : TPageOptions, TPictureOptions {
    bool operator==(const TCaptureOptions&) const = default;
};

// Bounds of the files read for the options.
constexpr qint64 kMaxCookieFileBytes = 64 * 1024 * 1024;
constexpr qint64 kMaxOptionFileBytes = 1024 * 1024;

// Each reader returns why the text cannot be used (empty when it can) and fills the value.
// "Name: value": a header name of token characters, a value without line breaks or other control characters.
QString ReadHeader(const QString& text, QPair<QString, QString>& header);
// "NAME=VALUE" for the rows' own sites.
QString ReadCookie(const QString& text, TCookie& cookie);
// A cookie file in the format browsers' export add-ons, curl and wget write (Netscape cookies.txt): one
// cookie per line, seven fields separated by tabs (domain, subdomains too, path, secure, expiry, name,
// value); "#" lines are comments except "#HttpOnly_" before a domain. `source` names the file in the reasons.
QString ReadCookieFile(const QByteArray& content, const QString& source, QList<TCookie>& cookies);
// The same, of the file at `path`: a regular file of at most kMaxCookieFileBytes (a FIFO, a device or a
// folder is refused, never waited on or read without end).
QString ReadCookieFileAt(const QString& path, QList<TCookie>& cookies);
// The lines of the file an option names as "@FILE" (curl's convention: secrets kept out of the command line),
// each with its number from 1: blank lines and lines starting with "#" left out, a line's CR removed. The
// file must be a regular file of at most kMaxOptionFileBytes (a FIFO, a device or a folder is refused, never
// waited on). Returns why it cannot be read, naming the file, or an empty text.
QString ReadOptionFile(const QString& path, QList<QPair<int, QString>>& lines);
// "USER:PASSWORD" (the password may hold ':').
QString ReadCredentials(const QString& text, QPair<QString, QString>& credentials);
// A proxy address: http://, https:// or socks5:// with a host and a port.
QString ProxyProblem(const QString& text);
// "W1,W2,...": widths of at least 1 pixel, each once.
QString ReadWidths(const QString& text, QList<int>& widths);
// Why a text cannot be a CSS selector as far as can be told without a page: empty, too long, control
// characters, brackets or quotes that do not close, or characters that end a selector ("{", "}", ";").
QString SelectorProblem(const QString& text);
