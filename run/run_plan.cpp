// A run as the user asked for it.
#include "run_plan.h"

#include "pages_in_flight.h"

#include <QFile>
#include <algorithm>

// Joins the view, the width text, the filter and the format with its quality, then adds each
// option only when it differs from a plain capture, all separated by ", ". The report stores this
// text as the row's settings, and TDoneRows keys done rows on it, so any change to a word here
// makes a resumed run capture every row again.
QString TRunPlan::PictureSettings() const {
    const TCaptureOptions& c = capture;
    QStringList s{QStringLiteral("view %1x%2").arg(captureWidth).arg(captureHeight),
                  QStringLiteral("width %1").arg(widthText.trimmed()),
                  filter == ThumbnailFilter::Smooth ? QStringLiteral("smooth") : QStringLiteral("exact"),
                  QStringLiteral("%1 %2").arg(PictureFormatName(c.format)).arg(c.quality)};
    if (!c.widths.isEmpty()) {
        QStringList widths;
        for (int w : c.widths) widths << QString::number(w);
        s << QStringLiteral("widths ") + widths.join(u',');
    }
    if (c.keepCapture) s << QStringLiteral("capture kept");
    if (c.fullPage) s << QStringLiteral("full page to %1").arg(c.maxHeight);
    if (!c.element.isEmpty()) s << QStringLiteral("element ") + c.element;
    if (!c.hide.isEmpty()) s << QStringLiteral("hide ") + c.hide.join(u' ');
    if (c.DeviceScale() != 1) s << QStringLiteral("scale %1").arg(c.DeviceScale());
    if (c.mobile) s << QStringLiteral("phone");
    if (c.dark) s << QStringLiteral("dark");
    if (!c.waitFor.isEmpty()) s << QStringLiteral("wait for ") + c.waitFor;
    if (c.delayMs > 0) s << QStringLiteral("delay %1").arg(c.delayMs);
    return s.join(QStringLiteral(", "));
}

// Example: 4 cores with room for 20 pages beside the browser gives most = min(32, 20) = 20 (if
// kMaxJobs allows it), first = min(8, 20) = 8 and least = min(4, 8) = 4. A limit at or below
// kBrowserMiB makes byMemory 0 or less, so all three clamp to 1. The nested mins keep least <=
// first <= most.
AutoJobsRange AutoJobs(int cores, qint64 memoryLimitMiB) {
    cores = std::max(1, cores);
    const qint64 byMemory = (memoryLimitMiB - TPagesInFlight::kBrowserMiB) / TPagesInFlight::kFirstPageMiB;
    AutoJobsRange range;
    range.most = int(std::clamp<qint64>(std::min<qint64>(8 * cores, byMemory), 1, kMaxJobs));
    range.first = std::min(2 * cores, range.most);
    range.least = std::min(cores, range.first);
    return range;
}

// MemTotal is given in kB: "MemTotal:   16384000 kB" is cut after its 9 characters, trimmed, and
// split at the space, giving 16384000 / 1024 = 16000 MiB.
qint64 MachineMemoryMiB() {
    QFile info(QStringLiteral("/proc/meminfo"));
    if (info.open(QIODevice::ReadOnly))
        for (const QByteArray& line : info.readAll().split('\n'))
            if (line.startsWith("MemTotal:"))
                return line.mid(9).trimmed().split(' ').first().toLongLong() / 1024;
    return 4096;
}
