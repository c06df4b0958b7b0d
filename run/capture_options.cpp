// How the pages of a run are captured and written, and the readers of the options' texts.
#include "capture_options.h"

#include "safe_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

// Looks the text up in the "bildoro" translation context, so it is German only when that context's
// texts are installed, else the English as written here.
QString Tr(const char* text) {
    return QCoreApplication::translate("bildoro", text);
}

// True for any character below 0x20 (tab, CR and LF among them) or DEL; an empty text has none.
bool HasControl(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

// RFC 9110 token characters (header and cookie names).
bool IsToken(const QString& text) {
    // Anchored at both ends and needing one character or more, so an empty name or one with a
    // space or ":" fails; compiled once for all calls.
    static const QRegularExpression token(QStringLiteral("^[!#$%&'*+.^_`|~0-9A-Za-z-]+$"));
    return token.match(text).hasMatch();
}

}  // namespace

// Splits at the first colon so a value may hold more: "Authorization: Basic a:b" gives the name
// "Authorization" and the value "Basic a:b", both trimmed; `header` is set only on success.
QString ReadHeader(const QString& text, QPair<QString, QString>& header) {
    const qsizetype colon = text.indexOf(u':');
    const QString name = text.left(colon).trimmed();
    const QString value = colon < 0 ? QString() : text.mid(colon + 1).trimmed();
    if (colon < 0 || !IsToken(name))
        return Tr(
            "A header is not of the form \"Name: value\" (its text is not repeated here: it may hold a "
            "secret)");
    // A line break would end the header and begin another one of the page's choosing.
    if (HasControl(value))
        return Tr("The header \"%1\" holds a line break or other control character").arg(name);
    // The browser itself sets these, and refuses a page's (or this program's) own: every request of the
    // row would fail.
    static const QStringList browsers = {
        QStringLiteral("host"),       QStringLiteral("content-length"), QStringLiteral("transfer-encoding"),
        QStringLiteral("keep-alive"), QStringLiteral("upgrade"),        QStringLiteral("te"),
        QStringLiteral("trailer")};
    // Compared lower-cased, so "Host" and "HOST" are refused alike, as is every "Proxy-..." name.
    if (browsers.contains(name.toLower()) || name.toLower().startsWith(QLatin1String("proxy-")))
        return Tr("The header \"%1\" is the browser's own to set; it cannot be sent").arg(name);
    header = {name, value};
    return {};
}

// Splits at the first "=": "id=a=b" gives the name "id" and the value "a=b". The position is below
// 1 both without "=" (-1) and for an empty name ("=x", 0). The cookie is reset first, so on
// failure it holds this text's parts, not an earlier cookie.
QString ReadCookie(const QString& text, TCookie& cookie) {
    const qsizetype equals = text.indexOf(u'=');
    cookie = TCookie{};
    cookie.name = text.left(equals);
    cookie.value = text.mid(equals + 1);
    if (equals < 1 || !IsToken(cookie.name))
        return Tr(
            "A cookie is not of the form NAME=VALUE (its text is not repeated here: it may hold a secret)");
    if (HasControl(cookie.value) || cookie.value.contains(u';'))
        return Tr("The cookie %1 holds a \";\" or a control character").arg(cookie.name);
    return {};
}

// Appends to `cookies` without clearing them and stops at the first bad line, leaving the earlier
// lines' cookies appended. Line numbers count every line from 1, comments and blanks too; the
// empty piece after a final line break is skipped.
QString ReadCookieFile(const QByteArray& content, const QString& source, QList<TCookie>& cookies) {
    const QList<QByteArray> lines = content.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        QString line = QString::fromUtf8(lines[i]);
        if (line.endsWith(u'\r')) line.chop(1);
        bool httpOnly = false;
        // Checked before the comment rule, since these lines also start with "#"; the prefix is 10
        // characters, so what remains begins with the domain field.
        if (line.startsWith(QLatin1String("#HttpOnly_"))) {
            httpOnly = true;
            line = line.mid(10);
        } else if (line.trimmed().isEmpty() || line.startsWith(u'#')) {
            continue;
        }
        const QStringList f = line.split(u'\t');
        bool expiresOk = false;
        TCookie c;
        // A line with any other number of fields keeps expiresOk false and is refused below.
        if (f.size() == 7) {
            c.domain = f[0].trimmed();
            c.path = f[2].isEmpty() ? QStringLiteral("/") : f[2];
            c.secure = f[3].compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
            // The expiry must be a whole number; any other text, an empty one included, refuses
            // the line.
            c.expires = f[4].toLongLong(&expiresOk);
            c.name = f[5];
            c.value = f[6];
            c.httpOnly = httpOnly;
            // "Subdomains too" is said by the domain's leading dot as the browser reads it.
            const bool subdomains = f[1].compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
            // "example.com" with TRUE becomes ".example.com"; ".example.com" with FALSE becomes
            // "example.com".
            if (subdomains && !c.domain.startsWith(u'.')) c.domain.prepend(u'.');
            if (!subdomains && c.domain.startsWith(u'.')) c.domain.remove(0, 1);
        }
        // A size below 2 refuses an empty domain and the lone "." an empty one becomes with
        // subdomains.
        if (!expiresOk || c.domain.size() < 2 || !IsToken(c.name) || HasControl(c.value) ||
            HasControl(c.domain) || !c.path.startsWith(u'/'))
            return Tr("%1, line %2: not a cookie line (domain, subdomains, path, secure, expiry, name and "
                      "value, "
                      "separated by tabs)")
                .arg(source)
                .arg(i + 1);
        cookies.append(c);
    }
    return {};
}

namespace {

// The whole content of the regular file at `path` (a FIFO, a device or a folder is refused, never waited on
// or read without end) of at most maxBytes. Returns why it cannot be read, naming the file, or an empty text.
QString ReadSmallFile(const QString& path, qint64 maxBytes, const QString& tooLarge, QByteArray& content) {
    QFile file(path);
    QString why = OpenRegularFileForReading(file);
    // The size is checked before reading, so a large file is refused without being read.
    if (why.isEmpty() && file.size() > maxBytes) why = tooLarge;
    if (why.isEmpty()) {
        // One byte past the bound is asked for, so a file that grew beyond it after the size check
        // is still caught.
        content = file.read(maxBytes + 1);
        if (file.error() != QFileDevice::NoError)
            why = file.errorString();
        else if (content.size() > maxBytes)  // it grew meanwhile
            why = tooLarge;
    }
    return why.isEmpty() ? QString() : Tr("\"%1\" cannot be read: %2").arg(path, why);
}

}  // namespace

QString ReadCookieFileAt(const QString& path, QList<TCookie>& cookies) {
    QByteArray content;
    if (const QString why = ReadSmallFile(path, kMaxCookieFileBytes, Tr("larger than 64 MiB"), content);
        !why.isEmpty())
        return why;
    return ReadCookieFile(content, path, cookies);
}

// The list is cleared only once the file was read, so a failure leaves the caller's lines as they
// were; the numbers are the lines' places in the file, skipped lines counted.
QString ReadOptionFile(const QString& path, QList<QPair<int, QString>>& lines) {
    QByteArray content;
    if (const QString why = ReadSmallFile(path, kMaxOptionFileBytes, Tr("larger than 1 MiB"), content);
        !why.isEmpty())
        return why;
    lines.clear();
    const QList<QByteArray> raw = content.split('\n');
    for (int i = 0; i < raw.size(); ++i) {
        QString line = QString::fromUtf8(raw[i]);
        if (line.endsWith(u'\r')) line.chop(1);
        // Only a "#" in the first column makes a comment; an indented "#" line is kept.
        if (line.trimmed().isEmpty() || line.startsWith(u'#')) continue;
        lines.append({i + 1, line});
    }
    return {};
}

// Splits at the first colon: "ann:pa:ss" gives the user "ann" and the password "pa:ss". Below 1
// means no colon or an empty user. The pair is filled before the control check, so that failure
// leaves it holding the parts.
QString ReadCredentials(const QString& text, QPair<QString, QString>& credentials) {
    const qsizetype colon = text.indexOf(u':');
    if (colon < 1) return Tr("The credentials are not of the form USER:PASSWORD");
    credentials = {text.left(colon), text.mid(colon + 1)};
    if (HasControl(text)) return Tr("The credentials hold a control character");
    return {};
}

QString ProxyProblem(const QString& text) {
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || url.port() < 1 ||
        (scheme != u"http" && scheme != u"https" && scheme != u"socks5") || !url.userInfo().isEmpty() ||
        (url.path() != u"" && url.path() != u"/") || url.hasQuery() || url.hasFragment())
        // Not repeated: a user and password in it would be shown.
        return Tr(
            "The proxy is not an address of the form http://, https:// or socks5:// with a host and a "
            "port, and no user or password");
    return {};
}

// The list is cleared first; on failure it holds the widths before the bad part. "160, 640" gives
// 160 and 640; an empty part, as in "160,,640" or a trailing comma, fails.
QString ReadWidths(const QString& text, QList<int>& widths) {
    QSet<int> seen;
    widths.clear();
    for (const QString& part : text.split(u',')) {
        bool ok = false;
        const int width = part.trimmed().toInt(&ok);
        if (!ok || width < 1 || width > 100000)
            return Tr("\"%1\" is not a list of widths in pixels (for example 160,640)").arg(text.left(200));
        if (seen.contains(width)) return Tr("The width %1 is given twice").arg(width);
        seen.insert(width);
        widths.append(width);
    }
    return {};
}

QString SelectorProblem(const QString& text) {
    if (text.trimmed().isEmpty()) return Tr("An empty selector selects nothing");
    if (text.size() > 1000) return Tr("The selector is longer than 1000 characters");
    if (HasControl(text)) return Tr("The selector \"%1\" holds a control character").arg(text.left(200));
    // Brackets and quotes, as CSS reads them: a backslash escapes the next character.
    QString open;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash skips the next character, inside quotes too; one at the very end just ends
        // the loop.
        if (c == u'\\') {
            ++i;
            continue;
        }
        // Inside quotes only the same quote ends them, so brackets and "{" there pass:
        // a[title="{x}"].
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'(' || c == u'[') {
            open.append(c);
        } else if (c == u')' || c == u']') {
            // A closer must match the innermost opener: "(]" fails.
            if (open.isEmpty() || open.back() != (c == u')' ? u'(' : u'['))
                return Tr("\"%1\" is not a CSS selector: \"%2\" closes nothing").arg(text.left(200), c);
            open.chop(1);
        } else if (c == u'{' || c == u'}' || c == u';' || c == u'<' || c == u'!') {
            return Tr("\"%1\" is not a CSS selector: \"%2\" has no place in one").arg(text.left(200), c);
        }
    }
    if (!quote.isNull() || !open.isEmpty())
        return Tr("\"%1\" is not a CSS selector: a bracket or quote does not close").arg(text.left(200));
    const QString t = text.trimmed();
    // "div >" and "a," are refused; a leading combinator such as "> p" is allowed.
    if (t.endsWith(u',') || t.startsWith(u',') || t.endsWith(u'>') || t.endsWith(u'+') || t.endsWith(u'~'))
        return Tr("\"%1\" is not a CSS selector: it ends in the middle").arg(text.left(200));
    return {};
}
