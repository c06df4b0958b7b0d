// The report of a long run: JSON Lines written as rows end, read again by a resumed run.
#include "run_report.h"

#include "picture_fingerprint.h"
#include "picture_groups.h"
#include "safe_files.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace {

// Every report error is thrown as one message naming the file, the step that failed and the file's
// own error text; [[noreturn]] lets callers use it where control must not go on.
[[noreturn]] void ThrowReport(const QString& what, const QFile& file) {
    throw std::runtime_error(QCoreApplication::translate("bildoro-batch", "the report \"%1\" %2: %3")
                                 .arg(file.fileName(), what, file.errorString())
                                 .toStdString());
}

// Each complete line of the report at `path` (see ForEachReportLine); throws when it cannot be read.
void ForEachLine(const QString& path, const std::function<void(const QByteArray&, const QJsonObject&)>& line,
                 qint64* overlong = nullptr) {
    // ForEachReportLine reports failure as a text rather than by throwing; an empty text means
    // success, and any other text becomes the same kind of exception that ThrowReport raises.
    if (const QString error = ForEachReportLine(path, line, overlong); !error.isEmpty())
        throw std::runtime_error(
            QCoreApplication::translate("bildoro-batch", "the report \"%1\" %2: %3")
                .arg(path, QCoreApplication::translate("bildoro-batch", "cannot be read"), error)
                .toStdString());
}

// FromReport and GroupEntries compare these words with "ok", so the words must stay as they are
// for earlier reports to keep their meaning.
QString StatusWord(ReportRow::Status status) {
    switch (status) {
        case ReportRow::Status::Ok:
            return QStringLiteral("ok");
        case ReportRow::Status::Failed:
            return QStringLiteral("failed");
    }
    return {};
}

// Keeps one decimal: 12.36 ms is written as 12.4.
QJsonValue Milliseconds(double ms) {
    return std::round(ms * 10) / 10;
}

}  // namespace

// Hashes the address, the path and the settings joined by NUL characters, so "ab" + "c" and "a" +
// "bc" give different keys. The first four bytes are then taken big-endian into 32 bits. A change
// in any of the three gives another key, so Contains no longer matches and the row runs again.
uint32_t TDoneRows::Key(const QString& url, const QString& path, const QString& settings) {
    const QByteArray hash = QCryptographicHash::hash((url + QChar(0) + path + QChar(0) + settings).toUtf8(),
                                                     QCryptographicHash::Sha1)
                                .left(4);
    const uint32_t key = uint32_t(uchar(hash[0])) << 24 | uint32_t(uchar(hash[1])) << 16 |
                         uint32_t(uchar(hash[2])) << 8 | uint32_t(uchar(hash[3]));
    // Setting the lowest bit keeps 0 free as the mark FromReport uses for a row whose last line
    // was not ok. Two hashes that differ only in that bit share a key.
    return key | 1;  // never 0, which means "not done"
}

// m_done is sorted by row and holds one entry per row, so a binary search on the row alone finds
// it. The row counts as done only when the stored key equals the key of the address, path and
// settings it has now.
bool TDoneRows::Contains(qint64 row, const QString& url, const QString& path, const QString& settings) const {
    const auto at = std::lower_bound(m_done.begin(), m_done.end(), std::pair<qint64, uint32_t>(row, 0),
                                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return at != m_done.end() && at->first == row && at->second == Key(url, path, settings);
}

TDoneRows TDoneRows::FromReport(const QString& path) {
    TDoneRows done;
    QFile file(path);
    // A report that does not exist yet means no rows are done. A report that exists but cannot be
    // read throws through ForEachLine.
    if (!file.exists()) return done;
    ForEachLine(path, [&done](const QByteArray&, const QJsonObject& o) {
        // A line without a row number a list can have is a damaged line (a run cut off by a kill left its
        // last line half: that row runs again).
        const qint64 row = ReportLineRow(o);
        if (row < 0) return;
        // A later line of the same row (a run that went on) decides: a failure there undoes an earlier ok.
        const bool ok = o.value(QStringLiteral("status")).toString() == QLatin1String("ok") &&
                        o.value(QStringLiteral("settings")).isString();
        // A failed line, or an ok line without a settings text, records key 0. If that is the
        // row's last line, the row is dropped below, so an earlier ok of that row no longer
        // counts.
        done.m_done.emplace_back(row, ok ? Key(o.value(QStringLiteral("url")).toString(),
                                               o.value(QStringLiteral("path")).toString(),
                                               o.value(QStringLiteral("settings")).toString())
                                         : 0);
    });
    // Sorted by row, the last line of each row kept.
    std::stable_sort(done.m_done.begin(), done.m_done.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Because the sort is stable, the lines of one row keep their file order. Example: the lines
    // (3,A), (5,B), (3,0) sort to (3,A), (3,0), (5,B); this loop keeps (3,0) and (5,B), and the
    // erase below leaves only (5,B).
    std::vector<std::pair<qint64, uint32_t>> last;
    for (const auto& entry : done.m_done) {
        if (!last.empty() && last.back().first == entry.first)
            last.back() = entry;
        else
            last.push_back(entry);
    }
    // A row whose last line failed is removed entirely, so Contains finds nothing for it and the
    // row runs again.
    std::erase_if(last, [](const auto& entry) { return entry.second == 0; });
    last.shrink_to_fit();
    done.m_done = std::move(last);
    return done;
}

TRunReport::TRunReport(const QString& path, bool append) : m_file(path) {
    // Refuses a FIFO or a device at the name before anything is written to it or waited on.
    OpenRegularFileForWriting(m_file, append);
    // A fresh report, or an empty file, has no earlier last line to trim.
    if (!append || m_file.size() == 0) return;
    // A line cut off by a kill is removed, so that the report stays one whole JSON object per line.
    qint64 end = m_file.size();
    // Scans back from the end in blocks of at most 64 KiB for the last newline. Example: a
    // 100000-byte file whose last newline is at offset 99950 is cut to 99951 bytes after one
    // block. A file without any newline ends with end at 0 and is emptied.
    while (end > 0) {
        const qint64 from = std::max<qint64>(0, end - 65536);
        if (!m_file.seek(from))
            ThrowReport(QCoreApplication::translate("bildoro-batch", "cannot be read"), m_file);
        const QByteArray block = m_file.read(end - from);
        // A short read throws instead of searching a partial block.
        if (block.size() != end - from)
            ThrowReport(QCoreApplication::translate("bildoro-batch", "cannot be read"), m_file);
        const qsizetype newline = block.lastIndexOf('\n');
        if (newline >= 0) {
            // end points one past the newline, so the last whole line keeps its newline.
            end = from + newline + 1;
            break;
        }
        end = from;
    }
    // The file is resized only when bytes follow the last newline; a report that already ends in a
    // newline is left as it is.
    if (end < m_file.size() && !m_file.resize(end))
        ThrowReport(QCoreApplication::translate("bildoro-batch", "cannot be written"), m_file);
}

// The fields from row to attempts are written on every line. "consent" starts as null and is
// replaced only when a dialog platform is known. With a result, the fields that do not apply are
// written as null rather than left out; reason and stage are the exceptions and appear only on
// failure.
QJsonObject ReportLine(const ReportRow& row) {
    QJsonObject o{
        {QStringLiteral("row"), double(row.row)},           {QStringLiteral("url"), row.url},
        {QStringLiteral("picture"), row.picture},           {QStringLiteral("path"), row.path},
        {QStringLiteral("status"), StatusWord(row.status)}, {QStringLiteral("attempts"), row.attempts},
        {QStringLiteral("consent"), QJsonValue::Null}};
    const RowResult* r = row.result;
    if (r) {
        if (!r->ok) {
            o.insert(QStringLiteral("reason"), r->reason);
            o.insert(QStringLiteral("stage"), RowStageKey(r->stage));
        }
        // The consent dialog found on the page: its platform and whether it was refused or hidden; null
        // when none was found (or the dialogs were kept).
        if (!r->consentPlatform.isEmpty())
            o.insert(QStringLiteral("consent"), QJsonObject{{QStringLiteral("platform"), r->consentPlatform},
                                                            {QStringLiteral("handled"), r->consentHandled}});
        o.insert(QStringLiteral("timed_out"), r->timedOut);
        // blank is written only for a row that succeeded; a failed row writes null.
        o.insert(QStringLiteral("blank"), r->ok ? QJsonValue(r->blank) : QJsonValue::Null);
        o.insert(QStringLiteral("http_status"),
                 r->httpStatus > 0 ? QJsonValue(r->httpStatus) : QJsonValue::Null);
        o.insert(QStringLiteral("final_url"),
                 r->finalUrl.isEmpty() ? QJsonValue::Null : QJsonValue(r->finalUrl));
        // The title is written, even when empty, if the server answered or a title exists;
        // otherwise it is null. This keeps an empty title of a page that answered apart from a
        // page that never answered.
        o.insert(QStringLiteral("title"),
                 r->httpStatus > 0 || !r->title.isEmpty() ? QJsonValue(r->title) : QJsonValue::Null);
        // A stage the failed row never reached has no time.
        const bool captured = r->ok || (r->stage != RowStage::Load && r->stage != RowStage::Check &&
                                        r->stage != RowStage::Wait);
        // captured holds for an ok row, or for one that failed at capture or later (not at Load,
        // Check or Wait). reduced also needs the row to be ok, to have failed at Reduce, or to
        // carry a reduce time. Example: a row that failed at Load still writes load_ms, but writes
        // capture_ms and reduce_ms as null.
        const bool reduced = captured && (r->ok || r->stage == RowStage::Reduce || r->reduceMs > 0);
        o.insert(QStringLiteral("load_ms"), Milliseconds(r->loadMs));
        o.insert(QStringLiteral("capture_ms"), captured ? Milliseconds(r->captureMs) : QJsonValue::Null);
        o.insert(QStringLiteral("reduce_ms"), reduced ? Milliseconds(r->reduceMs) : QJsonValue::Null);
        // The size fields need a written picture of known width; an ok row of width 0 writes them
        // as null.
        const bool picture = r->ok && r->width > 0;
        o.insert(QStringLiteral("bytes"), picture ? QJsonValue(double(r->bytes)) : QJsonValue::Null);
        o.insert(QStringLiteral("width"), picture ? QJsonValue(r->width) : QJsonValue::Null);
        o.insert(QStringLiteral("height"), picture ? QJsonValue(r->height) : QJsonValue::Null);
        o.insert(QStringLiteral("files"),
                 r->ok ? QJsonValue(QJsonArray::fromStringList(r->files)) : QJsonValue::Null);
    }
    // The settings that shaped the picture, when they are not the program's own (the lines of a plain run
    // stay as they were, for the scripts that read them).
    if (const TCaptureOptions* c = row.capture;
        c &&
        (c->format != PictureFormat::Jpeg || c->DeviceScale() != 1 || c->fullPage || !c->element.isEmpty())) {
        // All four fields are written together as soon as any one differs from JPEG, scale 1, no
        // full page or no element. For example, a PNG capture also records scale 1 and full_page
        // false.
        o.insert(QStringLiteral("format"), PictureFormatName(c->format));
        o.insert(QStringLiteral("scale"), c->DeviceScale());
        o.insert(QStringLiteral("full_page"), c->fullPage);
        o.insert(QStringLiteral("element"), c->element.isEmpty() ? QJsonValue::Null : QJsonValue(c->element));
    }
    // FromReport keys done rows on this text, so a line without it never counts as done on resume.
    if (!row.settings.isEmpty()) o.insert(QStringLiteral("settings"), row.settings);
    // The picture's fingerprint: its perceptual hash and mean colour.
    if (r && r->ok && r->fingerprint) {
        // Only ok rows with a fingerprint get phash and mean_colour; GroupEntries reads phash back
        // to group the pictures.
        o.insert(QStringLiteral("phash"), HashText(r->fingerprint->hash));
        o.insert(QStringLiteral("mean_colour"), ColourText(*r->fingerprint));
    }
    // Present only when an earlier run is compared. previous_status is null for a row that is new;
    // changed and distance are null when the verdict has none.
    if (const TEarlierRun::Verdict* v = row.verdict) {
        o.insert(QStringLiteral("previous_status"),
                 v->isNew ? QJsonValue::Null
                          : QJsonValue(v->wasOk ? QStringLiteral("ok") : QStringLiteral("failed")));
        o.insert(QStringLiteral("new"), v->isNew);
        o.insert(QStringLiteral("changed"), v->changed ? QJsonValue(*v->changed) : QJsonValue::Null);
        o.insert(QStringLiteral("distance"), v->distance ? QJsonValue(*v->distance) : QJsonValue::Null);
    }
    return o;
}

// A row of the earlier run that this run no longer has. Its row is null, so readers do not take it
// for a row line but pick it up by its status "vanished".
QJsonObject VanishedLine(const TEarlierRun::Row& row) {
    return {{QStringLiteral("row"), QJsonValue::Null},
            {QStringLiteral("url"), row.url},
            {QStringLiteral("picture"), row.picture},
            {QStringLiteral("status"), QStringLiteral("vanished")},
            {QStringLiteral("previous_status"), row.ok ? QStringLiteral("ok") : QStringLiteral("failed")}};
}

// Each object goes out as one compact line and is flushed at once, so the lines reach the file as
// the rows end; a short write or a failed flush throws.
void TRunReport::Write(const QJsonObject& o) {
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    if (m_file.write(line) != line.size() || !m_file.flush())
        ThrowReport(QCoreApplication::translate("bildoro-batch", "cannot be written"), m_file);
}

// Missing fields read as empty texts or 0. changed and distance stay unset unless the line holds a
// bool and a number, so null stays distinct from false and 0.
ReportEntry EntryFromLine(const QJsonObject& o) {
    auto text = [&o](const char* key) { return o.value(QLatin1String(key)).toString(); };
    ReportEntry e;
    e.row = ReportLineRow(o);
    e.url = text("url");
    e.picture = text("picture");
    e.path = text("path");
    e.status = text("status");
    e.reason = text("reason");
    e.title = text("title");
    e.httpStatus = o.value(QStringLiteral("http_status")).toInt();
    e.hash = HashFromText(text("phash"));
    e.colour = text("mean_colour");
    e.previousStatus = text("previous_status");
    // ReportLine writes "new" only when there is a verdict, and every vanished line comes from a
    // comparison, so either one marks a compared line.
    e.compared = o.contains(QStringLiteral("new")) || e.status == QLatin1String("vanished");
    e.isNew = o.value(QStringLiteral("new")).toBool();
    if (const QJsonValue v = o.value(QStringLiteral("changed")); v.isBool()) e.changed = v.toBool();
    if (const QJsonValue v = o.value(QStringLiteral("distance")); v.isDouble()) e.distance = v.toInt();
    return e;
}

std::vector<ReportEntry> ReadReportEntries(const QString& path) {
    std::map<qint64, ReportEntry> rows;  // the last line of each row
    std::vector<ReportEntry> vanished;
    ForEachLine(path, [&](const QByteArray&, const QJsonObject& o) {
        if (!ReportLineFieldsFit(o)) return;  // damaged: its texts are neither shown nor printed
        ReportEntry e = EntryFromLine(o);
        // Lines with a row go into the map, where a later line of the same row replaces an earlier
        // one. Lines without a row count only when they are vanished; anything else is dropped.
        // The result holds the rows in ascending order, then the vanished lines in file order.
        if (e.row >= 0)
            rows[e.row] = std::move(e);
        else if (e.status == QLatin1String("vanished"))
            vanished.push_back(std::move(e));
    });
    std::vector<ReportEntry> entries;
    entries.reserve(rows.size() + vanished.size());
    for (auto& [row, e] : rows) entries.push_back(std::move(e));
    for (ReportEntry& e : vanished) entries.push_back(std::move(e));
    return entries;
}

// Only this run's ok rows with a hash are grouped, and GroupByHash's 0 means no group. sizes is
// indexed by group number - 1, and each slot is created with the entry that grows the vector to
// it. Example: groups 1, 0, 2, 1 for entries 4, 6, 9 and 11 give [(2,4), (1,9)]. The sort puts the
// largest group first and keeps equal sizes in group order. Callers find a group's number through
// its first entry's group field.
std::vector<std::pair<int, size_t>> GroupEntries(std::vector<ReportEntry>& entries, int distance) {
    std::vector<uint64_t> hashes;
    std::vector<size_t> hashed;  // the entries with a picture of this run
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].row >= 0 && entries[i].status == QLatin1String("ok") && entries[i].hash) {
            hashes.push_back(*entries[i].hash);
            hashed.push_back(i);
        }
    const std::vector<int> groups = GroupByHash(hashes, distance);
    std::vector<std::pair<int, size_t>> sizes;  // by group number - 1: size, first entry
    for (size_t k = 0; k < hashed.size(); ++k) {
        ReportEntry& e = entries[hashed[k]];
        e.group = groups[k];
        if (e.group == 0) continue;
        if (size_t(e.group) > sizes.size()) sizes.resize(size_t(e.group), {0, hashed[k]});
        ++sizes[size_t(e.group) - 1].first;
    }
    std::stable_sort(sizes.begin(), sizes.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    return sizes;
}

// Rebuilds the report with one line per row, in row order, each carrying its group (null when
// there is none), followed by each vanished address and picture once. Other lines without a row
// are dropped.
void RewriteReport(const QString& path, const std::vector<ReportEntry>& entries) {
    std::map<qint64, int> groupOf;
    for (const ReportEntry& e : entries)
        if (e.row >= 0) groupOf[e.row] = e.group;
    std::map<qint64, QByteArray> rows;  // the last line of each row
    std::vector<QByteArray> vanished;
    QSet<QString> vanishedSeen;
    qint64 overlong = 0;
    ForEachLine(
        path,
        [&](const QByteArray&, QJsonObject o) {
            const qint64 row = ReportLineRow(o);
            if (row >= 0) {
                // A row missing from the entries (for example, a line ReadReportEntries skipped)
                // gets null. count is checked first so that operator[] does not insert into
                // groupOf.
                const int group = groupOf.count(row) ? groupOf[row] : 0;
                o.insert(QStringLiteral("group"), group > 0 ? QJsonValue(group) : QJsonValue::Null);
                rows[row] = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
            } else if (o.value(QStringLiteral("status")).toString() == QLatin1String("vanished")) {
                // The same vanished line can appear more than once. The key joins the address and
                // the picture with a NUL, and only the first line of each key is kept.
                const QString key = o.value(QStringLiteral("url")).toString() + QChar(0) +
                                    o.value(QStringLiteral("picture")).toString();
                if (!vanishedSeen.contains(key)) {
                    vanishedSeen.insert(key);
                    vanished.push_back(QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n');
                }
            }
        },
        &overlong);
    // A line too long to be held would be lost by the rewrite: the report stays as it is.
    if (overlong > 0)
        throw std::runtime_error(
            QCoreApplication::translate("bildoro-batch",
                                        "the report \"%1\" has lines longer than %2 MiB; the groups are not "
                                        "written into it")
                .arg(path)
                .arg(kMaxReportLineBytes >> 20)
                .toStdString());
    // The new contents are built whole in memory and written only after the overlong check, so a
    // throw above leaves the old report as it was.
    QByteArray data;
    for (const auto& [row, line] : rows) data += line;
    for (const QByteArray& line : vanished) data += line;
    WriteFileReplacing(path, data);
}
