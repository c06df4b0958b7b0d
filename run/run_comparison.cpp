// Reading an earlier run's report and comparing this run's rows with it.
#include "run_comparison.h"

#include "picture_fingerprint.h"
#include "safe_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

// The NUL between the two parts keeps pairs such as ("ab", "c") and ("a", "bc") on different keys.
QString Key(const QString& url, const QString& picture) {
    return url + QChar(0) + picture;
}

}  // namespace

QString ForEachReportLine(const QString& path,
                          const std::function<void(const QByteArray&, const QJsonObject&)>& line,
                          qint64* overlong) {
    QFile file(path);
    if (const QString why = OpenRegularFileForReading(file); !why.isEmpty()) return why;
    // Read in blocks; a line is held only up to the bound, the rest of a longer one is skipped to its end.
    QByteArray text;
    bool skipping = false;
    // Reads 64 KiB at a time. A line that spans several blocks is built up in text until its line
    // break comes.
    char block[65536];
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n < 0) return file.errorString();
        if (n == 0) break;  // a last line without its line break was cut off by a kill
        for (qint64 at = 0; at < n;) {
            const char* end = static_cast<const char*>(std::memchr(block + at, '\n', size_t(n - at)));
            // upTo is one past the line break, or n when the block ends mid-line, so the rest of
            // that line is carried into the next read.
            const qint64 upTo = end ? end - block + 1 : n;
            if (!skipping) {
                // Checked before appending: with text 10 bytes short of the bound and a 20-byte
                // piece coming, the line is dropped. squeeze frees what was held. Because skipping
                // stays set until the line break, each overlong line is counted once.
                if (text.size() + (upTo - at) > kMaxReportLineBytes) {
                    skipping = true;
                    text.clear();
                    text.squeeze();
                    if (overlong) ++*overlong;
                } else {
                    text.append(block + at, upTo - at);
                }
            }
            at = upTo;
            if (end) {
                // text still holds its trailing line break. A line that is not a JSON object
                // reaches line with an empty object, because fromJson yields a null document on
                // error.
                if (!skipping) line(text, QJsonDocument::fromJson(text).object());
                // Reset at every line break, so a skipped line never affects the one after it.
                skipping = false;
                text.clear();
            }
        }
    }
    return {};
}

bool ReportLineFieldsFit(const QJsonObject& line) {
    for (const char* key : {"url", "picture"})
        if (line.value(QLatin1String(key)).toString().size() > kMaxReportFieldChars) return false;
    return true;
}

qint64 ReportLineRow(const QJsonObject& line) {
    const QJsonValue row = line.value(QStringLiteral("row"));
    const double number = row.toDouble(-1);
    if (!row.isDouble() || !(number >= 0 && number <= 9007199254740992.0) || number != std::floor(number))
        return -1;
    return qint64(number);
}

TEarlierRun TEarlierRun::FromReport(const QString& path) {
    TEarlierRun earlier;
    const QString error = ForEachReportLine(
        path,
        [&earlier](const QByteArray&, const QJsonObject& o) {
            // Fields that are too long go into the same counter as overlong lines.
            if (!ReportLineFieldsFit(o)) {
                ++earlier.m_damaged;
                return;
            }
            const QString status = o.value(QStringLiteral("status")).toString();
            // Lines with any other status, or none, are skipped without being counted as damaged.
            if (status != QLatin1String("ok") && status != QLatin1String("failed"))
                return;  // vanished, damaged
            Row row{o.value(QStringLiteral("url")).toString(), o.value(QStringLiteral("picture")).toString(),
                    status == QLatin1String("ok"),
                    FingerprintFromText(o.value(QStringLiteral("phash")).toString(),
                                        o.value(QStringLiteral("mean_colour")).toString()),
                    false};
            const QString key = Key(row.url, row.picture);
            // A repeated key keeps the position of its first line in m_order, but insert replaces
            // the row, so the later line's data wins.
            if (!earlier.m_rows.contains(key)) earlier.m_order.push_back(key);
            earlier.m_rows.insert(key, std::move(row));
        },
        &earlier.m_damaged);
    // Rows read before a read error are thrown away with earlier.
    if (!error.isEmpty())
        throw std::runtime_error(
            QCoreApplication::translate("bildoro", "the earlier report \"%1\" cannot be read: %2")
                .arg(path, error)
                .toStdString());
    return earlier;
}

TEarlierRun::Verdict TEarlierRun::Compare(const QString& url, const QString& picture,
                                          const std::optional<TFingerprint>& print, int changeDistance) {
    Verdict verdict;
    const auto at = m_rows.find(Key(url, picture));
    // An unknown row leaves isNew true and both changed and distance empty.
    if (at == m_rows.end()) return verdict;
    at->seen = true;
    verdict.isNew = false;
    verdict.wasOk = at->ok;
    if (print && at->print) {
        const TFingerprint& was = *at->print;
        verdict.distance = HashDistance(print->hash, was.hash);
        // Takes the largest per-channel difference. For example, red 10 against 30, with the other
        // channels equal, gives 20.
        const int colour = std::max({std::abs(print->red - was.red), std::abs(print->green - was.green),
                                     std::abs(print->blue - was.blue)});
        // changed and distance stay empty unless both this picture and the earlier one have a
        // fingerprint.
        verdict.changed = *verdict.distance > changeDistance || colour > kChangeColour;
    }
    return verdict;
}

std::optional<std::pair<TEarlierRun, QString>> TEarlierRun::NewestIn(const QString& folder) {
    if (folder.isEmpty()) return std::nullopt;
    const QFileInfoList reports =
        QDir(folder).entryInfoList({QStringLiteral("*.jsonl")}, QDir::Files | QDir::Readable, QDir::Time);
    for (const QFileInfo& report : reports) {
        try {
            TEarlierRun earlier = FromReport(report.filePath());
            // A report with no "ok" or "failed" rows is passed over just like an unreadable one.
            if (earlier.Rows() > 0) return std::pair{std::move(earlier), report.fileName()};
        } catch (const std::exception&) {
            // Not readable after all: the next one.
        }
    }
    return std::nullopt;
}

std::vector<TEarlierRun::Row> TEarlierRun::Unseen() const {
    std::vector<Row> rows;
    // Walking m_order rather than the hash gives the earlier report's order.
    for (const QString& key : m_order)
        if (const Row& row = m_rows[key]; !row.seen) rows.push_back(row);
    return rows;
}
