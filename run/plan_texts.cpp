// The one reader that makes a run plan of what the user gave.
#include "plan_texts.h"

#include "capture_size.h"
#include "int_text.h"

#include <QCoreApplication>
#include <cmath>

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("bildoro-batch", text);
}

// A whole number from `low` to `high`, or nothing.
std::optional<qint64> Number(const QString& text, qint64 low, qint64 high) {
    bool ok = false;
    // Surrounding spaces are dropped and both bounds are inclusive: " 5 " from 0 to 10 gives 5,
    // while "5x", an empty text and 11 give nothing.
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok || n < low || n > high) return std::nullopt;
    return n;
}

// One value of a text that may hold a secret, and where it came from: "FILE, line N: " for a value read from
// a file, empty for one given as it stands.
struct Given {
    QString text;
    QString where;
};

// The values a text gives: the text itself, or with "@FILE" each line of FILE. Returns why the file cannot be
// read, or an empty text.
QString ValuesOf(const QString& text, QList<Given>& given) {
    // Cleared first so that the caller sees only this text's values.
    given.clear();
    if (!text.startsWith(u'@')) {
        given.append({text, {}});
        return {};
    }
    // "@/tmp/h" names the file "/tmp/h".
    const QString path = text.mid(1);
    QList<QPair<int, QString>> lines;
    if (const QString why = ReadOptionFile(path, lines); !why.isEmpty()) return why;
    for (const auto& [number, line] : lines) given.append({line, Tr("%1, line %2: ").arg(path).arg(number)});
    return {};
}

// "N needs a number from LOW to HIGH".
QString Range(const QString& name, qint64 low, qint64 high) {
    return Tr("%1 needs a number from %2 to %3").arg(name).arg(low).arg(high);
}

// The run's own texts: the view, the thumbnail, the waits and the limits.
QString ReadRunTexts(const TPlanTexts& t, TRunPlan& plan, const TPlanName& name) {
    if (t.resolution) {
        const std::optional<QSize> size = ResolutionOfText(*t.resolution);
        if (!size) return Tr("unknown resolution '%1'").arg(*t.resolution);
        plan.captureWidth = size->width();
        plan.captureHeight = size->height();
    }
    if (t.width) {
        // Converted as the window converts its field; a text that gives no width would fail every row after
        // its page has loaded.
        const std::optional<int> width = StrToInt32(*t.width);
        if (!width) return name("width") + QStringLiteral(": ") + NotAnIntegerMessage(*t.width);
        if (*width < 1) return Tr("%1 needs at least 1 pixel, not %2").arg(name("width")).arg(*width);
        // The text itself is kept, not the number, and is converted again when the row is reduced.
        plan.widthText = *t.width;
    }
    if (t.filter) {
        const std::optional<ThumbnailFilter> filter = ThumbnailFilterOfText(*t.filter);
        if (!filter) return Tr("unknown filter '%1' (exact or smooth)").arg(*t.filter);
        plan.filter = *filter;
    }
    if (t.timeout) {
        bool ok = false;
        const double seconds = t.timeout->toDouble(&ok);
        // Not a number, infinity or more than a day would leave a row without a bound.
        if (!ok || !std::isfinite(seconds) || seconds <= 0 || seconds > kMaxTimeoutSeconds)
            return Tr("%1 needs a number of seconds above 0, at most %2")
                .arg(name("timeout"))
                .arg(kMaxTimeoutSeconds);
        // The bounds are exclusive at 0 and inclusive at kMaxTimeoutSeconds, so 0.5 passes and 0
        // does not.
        plan.timeoutSeconds = seconds;
    }
    if (t.settle) {
        const std::optional<qint64> ms = Number(*t.settle, 0, kMaxSettleMs);
        if (!ms) return Range(name("settle-ms"), 0, kMaxSettleMs);
        plan.settleMs = int(*ms);
    }
    if (t.memoryLimit) {
        // At least kLeastMemoryLimitMiB, and at most 2^40 MiB.
        const std::optional<qint64> mib = Number(*t.memoryLimit, kLeastMemoryLimitMiB, qint64(1) << 40);
        if (!mib) return Tr("%1 needs at least %2 (MiB)").arg(name("memory-limit")).arg(kLeastMemoryLimitMiB);
        plan.memoryLimitMiB = *mib;
    }
    if (t.jobs) {
        // Only "auto", after trimming, turns on automatic jobs. In that case `plan.jobs` keeps its
        // value. Any other text clears autoJobs before the number is checked.
        plan.autoJobs = t.jobs->trimmed() == u"auto";
        if (!plan.autoJobs) {
            const std::optional<qint64> jobs = Number(*t.jobs, 1, kMaxJobs);
            if (!jobs) return Tr("%1 needs a number from 1 to %2, or auto").arg(name("jobs")).arg(kMaxJobs);
            plan.jobs = int(*jobs);
        }
    }
    if (t.pageMemory) {
        const std::optional<qint64> mib = Number(*t.pageMemory, 0, qint64(1) << 40);
        // 0 passes, and so does any value from kLeastPageMemoryMiB up. Values in between fail.
        if (!mib || (*mib != 0 && *mib < kLeastPageMemoryMiB))
            return Tr("%1 needs 0 or at least %2 (MiB)").arg(name("page-memory")).arg(kLeastPageMemoryMiB);
        plan.pageMemoryMiB = *mib;
    }
    if (t.perHost) {
        const std::optional<qint64> pages = Number(*t.perHost, 0, kMaxJobs);
        if (!pages) return Range(name("per-host"), 0, kMaxJobs);
        plan.perHost = int(*pages);
    }
    if (t.retry) {
        const std::optional<qint64> tries = Number(*t.retry, 0, kMaxRetries);
        if (!tries) return Range(name("retry"), 0, kMaxRetries);
        plan.retries = int(*tries);
    }
    if (t.shard) {
        const QStringList parts = t.shard->split(u'/');
        // N is checked first, because it bounds K: "2/8" gives shard 2 of 8. "9/8", "0/8", "2/8/1"
        // and "2" all fail.
        const std::optional<qint64> n = parts.size() == 2 ? Number(parts[1], 1, 1 << 30) : std::nullopt;
        const std::optional<qint64> k = n ? Number(parts[0], 1, *n) : std::nullopt;
        if (!k) return Tr("%1 needs K/N with 1 <= K <= N, e.g. 2/8").arg(name("shard"));
        plan.shard = int(*k);
        plan.shards = int(*n);
    }
    if (t.changeDistance) {
        // The change distance is 0 to 64 bits. The group distance below is 0 to 32.
        const std::optional<qint64> bits = Number(*t.changeDistance, 0, 64);
        if (!bits) return Range(name("change-distance"), 0, 64);
        plan.changeDistance = int(*bits);
    }
    if (t.groupDistance) {
        const std::optional<qint64> bits = Number(*t.groupDistance, 0, 32);
        if (!bits) return Range(name("group-distance"), 0, 32);
        plan.groupDistance = int(*bits);
    }
    return {};
}

// The capture controls: when to shoot, who is asking, what to shoot, what to write.
QString ReadCaptureTexts(const TPlanTexts& t, TCaptureOptions& o, const TPlanName& name) {
    // Both selectors are checked before either is stored. A blank or absent one is skipped and
    // stored as an empty text.
    for (const auto& [option, text] : {std::pair{"wait-for", t.waitFor}, {"element", t.element}})
        if (text && !text->trimmed().isEmpty())
            if (const QString why = SelectorProblem(text->trimmed()); !why.isEmpty())
                return name(option) + QStringLiteral(": ") + why;
    o.waitFor = t.waitFor.value_or(QString()).trimmed();
    o.element = t.element.value_or(QString()).trimmed();
    // Blank hide entries are dropped. Each other entry is checked and stored trimmed.
    for (const QString& s : t.hide) {
        if (s.trimmed().isEmpty()) continue;
        if (const QString why = SelectorProblem(s.trimmed()); !why.isEmpty())
            return name("hide") + QStringLiteral(": ") + why;
        o.hide << s.trimmed();
    }
    if (t.delay) {
        const std::optional<qint64> delay = Number(*t.delay, 0, kMaxDelayMs);
        if (!delay)
            return Tr("%1 needs a number of milliseconds from 0 to %2").arg(name("delay")).arg(kMaxDelayMs);
        o.delayMs = int(*delay);
    }

    for (const QString& h : t.headers) {
        QList<Given> given;
        if (const QString why = ValuesOf(h, given); !why.isEmpty())
            return name("header") + QStringLiteral(": ") + why;
        for (const Given& g : given) {
            QPair<QString, QString> header;
            if (const QString why = ReadHeader(g.text, header); !why.isEmpty())
                return name("header") + QStringLiteral(": ") + g.where + why;
            o.headers << header;
        }
    }
    o.headersEverywhere = t.headersEverywhere;
    // This is checked only after every header, including those from files, has been read.
    if (o.headersEverywhere && o.headers.isEmpty())
        return Tr("%1 needs %2").arg(name("header-everywhere"), name("header"));
    // Cookies work like headers. Each is parsed by ReadCookie and appended in the order given.
    for (const QString& c : t.cookies) {
        QList<Given> given;
        if (const QString why = ValuesOf(c, given); !why.isEmpty())
            return name("cookie") + QStringLiteral(": ") + why;
        for (const Given& g : given) {
            TCookie cookie;
            if (const QString why = ReadCookie(g.text, cookie); !why.isEmpty())
                return name("cookie") + QStringLiteral(": ") + g.where + why;
            o.cookies << cookie;
        }
    }
    if (t.cookieFile && !t.cookieFile->trimmed().isEmpty()) {
        o.cookieFile = t.cookieFile->trimmed();
        // The file's cookies are added after those given one by one. Its failure is named under
        // "cookies".
        if (const QString why = ReadCookieFileAt(o.cookieFile, o.cookies); !why.isEmpty())
            return name("cookies") + QStringLiteral(": ") + why;
    }
    if (t.userAgent) {
        // The agent is stored as given, untrimmed. The check then refuses a blank text or one with
        // a line break.
        o.userAgent = *t.userAgent;
        if (o.userAgent.trimmed().isEmpty() || o.userAgent.contains(u'\n') || o.userAgent.contains(u'\r'))
            return Tr("%1 needs a text of one line").arg(name("user-agent"));
    }
    if (t.auth) {
        QList<Given> given;
        if (const QString why = ValuesOf(*t.auth, given); !why.isEmpty())
            return name("auth") + QStringLiteral(": ") + why;
        // A plain text always gives exactly one value, so this check only applies to "@FILE". For
        // example, a file of two lines yields "holds 2 lines", naming the path after the "@".
        if (given.size() != 1)
            return name("auth") + QStringLiteral(": ") +
                   Tr("\"%1\" holds %2 lines; the credentials are one line USER:PASSWORD")
                       .arg(t.auth->mid(1))
                       .arg(given.size());
        QPair<QString, QString> credentials;
        if (const QString why = ReadCredentials(given[0].text, credentials); !why.isEmpty())
            return name("auth") + QStringLiteral(": ") + given[0].where + why;
        o.credentials = credentials;
    }
    if (t.proxy && !t.proxy->trimmed().isEmpty()) {
        // A blank proxy is skipped. Any other is checked and stored trimmed.
        if (const QString why = ProxyProblem(t.proxy->trimmed()); !why.isEmpty())
            return name("proxy") + QStringLiteral(": ") + why;
        o.proxy = t.proxy->trimmed();
    }

    o.fullPage = t.fullPage;
    if (t.maxHeight) {
        const std::optional<qint64> height = Number(*t.maxHeight, 1, kMaxFullPageHeight);
        if (!height)
            return Tr("%1 needs a number of pixels from 1 to %2")
                .arg(name("max-height"))
                .arg(kMaxFullPageHeight);
        o.maxHeight = int(*height);
    }
    // Checked after both the full-page switch and the element are set, whatever order they were
    // given in.
    if (o.fullPage && !o.element.isEmpty())
        return Tr("%1 and %2 cannot go together").arg(name("full-page"), name("element"));
    if (t.scale && !t.scale->trimmed().isEmpty()) {
        bool ok = false;
        // For example, 0.5 and 0 both parse, but only 0 passes below; 2 passes when kMaxScale is
        // at least 2.
        o.scale = t.scale->trimmed().toDouble(&ok);
        // 0 is the view's own scale.
        if (!ok || !std::isfinite(o.scale) || (o.scale != 0 && (o.scale < 1 || o.scale > kMaxScale)))
            return Tr("%1 needs a number from 1 to %2").arg(name("scale")).arg(kMaxScale);
    }
    o.mobile = t.mobile;
    o.dark = t.dark;

    if (t.format) {
        const std::optional<PictureFormat> format = PictureFormatOfText(*t.format);
        if (!format) return Tr("unknown format '%1' (jpeg, png or webp)").arg(*t.format);
        o.format = *format;
    }
    if (t.quality) {
        const std::optional<qint64> quality = Number(*t.quality, 1, 100);
        if (!quality) return Range(name("quality"), 1, 100);
        o.quality = int(*quality);
    }
    // A blank widths text leaves `o.widths` as it was.
    if (t.widths && !t.widths->trimmed().isEmpty())
        if (const QString why = ReadWidths(*t.widths, o.widths); !why.isEmpty())
            return name("widths") + QStringLiteral(": ") + why;
    o.keepCapture = t.keepCapture;
    return {};
}

}  // namespace

// The run texts are read first and the capture texts second, into fresh options. `plan.capture` is
// replaced only when every capture text passes, while run fields may already be set when a capture
// text fails.
QString ReadPlanTexts(const TPlanTexts& texts, TRunPlan& plan, const TPlanName& name) {
    if (const QString why = ReadRunTexts(texts, plan, name); !why.isEmpty()) return why;
    TCaptureOptions capture;
    if (const QString why = ReadCaptureTexts(texts, capture, name); !why.isEmpty()) return why;
    plan.capture = capture;
    // A phone's view instead of the resolution's.
    if (capture.mobile) {
        // This is applied last, so the phone's size wins over any resolution that was given.
        plan.captureWidth = kMobileWidth;
        plan.captureHeight = kMobileHeight;
    }
    return {};
}
