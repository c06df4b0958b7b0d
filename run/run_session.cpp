// One run of a plan, for the window and bildoro-batch alike.
#include "run_session.h"

#include "html_report.h"
#include "picture_names.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The longest pause before a round of retries.
constexpr int kLongestRoundPauseMs = 60000;

}  // namespace

TRunSession::TRunSession(const TRunPlan& plan, TRowSource& rows, TRunView& view)
    : m_plan(plan), m_rows(rows), m_view(view) {
    m_pause.setSingleShot(true);
    QObject::connect(&m_pause, &QTimer::timeout, [this] {
        if (m_interrupted || !m_engine) return RoundEnded();
        m_again = std::exchange(m_retries, {});
        m_againAt = 0;
        m_fromSource = false;
        m_engine->Start(std::numeric_limits<int>::max(), *this, [this] { RoundEnded(); });
    });
}

TRunSession::~TRunSession() = default;

QString TRunSession::PathOf(const QString& picture) const {
    return OutputPicturePath(m_plan.outputFolder, picture, PictureExtension(m_plan.capture.format));
}

void TRunSession::Start(TRunEngine& engine, std::function<void()> ended) {
    m_engine = &engine;
    m_ended = std::move(ended);
    m_round = 0;
    m_fromSource = true;
    engine.Start(std::numeric_limits<int>::max(), *this, [this] { RoundEnded(); });
}

void TRunSession::RoundEnded() {
    // Rows that failed for a passing reason are tried again after all others, after a pause that grows with
    // each round.
    if (!m_interrupted && !m_retries.empty() && m_round < m_plan.retries) {
        ++m_round;
        const int pauseMs = std::min(kLongestRoundPauseMs, 1000 << (m_round - 1));
        m_view.RoundComing(int(m_retries.size()), pauseMs);
        m_pause.start(pauseMs);
        return;
    }
    m_engine = nullptr;
    if (m_ended) std::exchange(m_ended, nullptr)();
}

void TRunSession::Interrupt() {
    m_interrupted = true;
    if (m_engine) m_engine->Stop();
    // A pause between rounds ends at once.
    if (m_pause.isActive()) {
        m_pause.stop();
        RoundEnded();
    }
}

std::optional<TSessionRow> TRunSession::NextRow() {
    if (!m_fromSource) {
        if (m_againAt >= m_again.size()) return std::nullopt;
        return std::move(m_again[m_againAt++]);
    }
    while (std::optional<TSessionRow> row = m_rows.Next()) {
        if (!row->refusal.isEmpty() || !m_done) return row;
        if (m_refresh) m_refresh(m_plan);
        const QString path = PathOf(row->entry.picture);
        // Done by an earlier run of this report with these settings, and its picture still there: not loaded
        // again; its line stays in the report.
        if (!m_done->Contains(row->index, row->entry.url, path, m_plan.PictureSettings()) ||
            (!m_plan.picturesMoved && !QFileInfo(path).isFile()))
            return row;
        ++m_skipped;
        m_view.RowSkipped(*row, path);
    }
    return std::nullopt;
}

bool TRunSession::HasRow(int position) {
    if (m_interrupted) return false;
    std::optional<TSessionRow> row = NextRow();
    if (!row) return false;
    row->position = position;
    m_under[position] = std::move(*row);
    return true;
}

QString TRunSession::BeginRow(int position) {
    const TSessionRow& row = m_under.at(position);
    m_view.RowBegins(row);
    return row.entry.url;
}

RowSettings TRunSession::SettingsOf(int position) {
    const TSessionRow& row = m_under.at(position);
    // The fields that may change during a run are read at the moment of use.
    auto now = [this]() -> const TRunPlan& {
        if (m_refresh) m_refresh(m_plan);
        return m_plan;
    };
    if (m_refresh) m_refresh(m_plan);
    return {[now] { return now().outputFolder; },
            [picture = row.entry.picture] { return picture; },
            [now] { return now().widthText; },
            [now] { return now().filter; },
            row.refusal,
            std::make_shared<const TCaptureOptions>(m_plan.capture)};
}

void TRunSession::EndRow(int position, const QString& url, const RowResult& r) {
    TSessionRow row = std::move(m_under.at(position));
    m_under.erase(position);
    ++row.attempts;
    if (m_refresh) m_refresh(m_plan);
    const QString path = PathOf(row.entry.picture);
    if (!r.ok && r.passing && row.attempts <= m_plan.retries && !m_interrupted) {
        m_view.RowEnded(row, r, path, nullptr, true);
        m_retries.push_back(std::move(row));
        return;
    }
    if (r.ok) {
        ++m_ok;
        if (const QStringList warnings = RowWarnings(r); !warnings.isEmpty())
            m_warnings.push_back({url, warnings.join(QStringLiteral(", "))});
    } else {
        ++m_failed;
        m_failures.push_back({url, r.reason});
    }
    std::optional<TEarlierRun::Verdict> verdict;
    if (m_earlier) {
        verdict = m_earlier->Compare(row.entry.url, row.entry.picture, r.fingerprint, m_plan.changeDistance);
        m_compared.fresh += verdict->isNew;
        m_compared.changed += verdict->changed.value_or(false);
        m_compared.unchanged += !verdict->changed.value_or(true);
        m_compared.failedNowOkBefore += !r.ok && verdict->wasOk;
    }
    const QString settings = m_plan.PictureSettings();
    const QJsonObject line =
        ReportLine({row.index, row.entry.url, row.entry.picture, path,
                    r.ok ? ReportRow::Status::Ok : ReportRow::Status::Failed, row.attempts, &r,
                    &m_plan.capture, verdict ? &*verdict : nullptr, settings});
    Report(line);
    // With a report the end of the run reads the rows back from it (those of earlier runs too).
    if (!m_report) m_entries.push_back(EntryFromLine(line));
    if (!r.ok) WriteFailed(row.entry);
    m_view.RowEnded(row, r, path, verdict ? &*verdict : nullptr, false);
}

void TRunSession::Report(const QJsonObject& line) {
    if (!m_report) return;
    try {
        m_report->Write(line);
    } catch (const std::exception& e) {
        // The run goes on; the report's loss is said once.
        if (!m_reportFailed) m_view.Warn(QString::fromUtf8(e.what()));
        m_reportFailed = true;
    }
}

void TRunSession::WriteFailed(const WebsiteEntry& entry) {
    // The failed row's line goes to the failed list at once, so that a run that is killed leaves it too.
    if (!m_failedList) return;
    const QByteArray line = ListFileBytes({ListFileLine(entry)});
    if (m_failedList->write(line) == line.size() && m_failedList->flush()) return;
    m_view.Warn(QCoreApplication::translate("bildoro-batch", "the failed list \"%1\" cannot be written: %2")
                    .arg(m_failedList->fileName(), m_failedList->errorString()));
    m_failedList = nullptr;
}

TRunSession::Conclusion TRunSession::Conclude() {
    Conclusion end;
    end.entries = std::exchange(m_entries, {});
    // A share, a resumed run or one that ended early has not seen every row of the list: nothing is said to
    // be gone.
    const bool whole = m_plan.shards == 1 && !m_interrupted && m_rows.ReadError().isEmpty() && !m_plan.resume;
    if (m_earlier && whole)
        for (const TEarlierRun::Row& row : m_earlier->Unseen()) {
            m_view.RowVanished(row);
            const QJsonObject line = VanishedLine(row);
            Report(line);
            if (!m_report) end.entries.push_back(EntryFromLine(line));
            ++end.vanished;
        }
    // The report holds the rows of earlier runs of a resumed one too: it is read back whole.
    if (m_report) {
        m_report = nullptr;
        try {
            end.entries = ReadReportEntries(m_plan.reportFile);
        } catch (const std::exception& e) {
            m_view.Warn(QString::fromUtf8(e.what()));
        }
    }
    end.groups = GroupEntries(end.entries, m_plan.groupDistance);
    if (!m_plan.reportFile.isEmpty()) {
        try {
            RewriteReport(m_plan.reportFile, end.entries);
        } catch (const std::exception& e) {
            m_view.Warn(QString::fromUtf8(e.what()));
        }
    }
    if (!m_plan.htmlFile.isEmpty()) {
        try {
            WriteHtmlReport(m_plan.htmlFile, end.entries);
        } catch (const std::exception& e) {
            m_view.Warn(QString::fromUtf8(e.what()));
        }
    }
    return end;
}

QStringList RowWarnings(const RowResult& r) {
    QStringList warnings;
    if (!r.ok) return warnings;
    if (r.httpStatus >= 400) warnings << QStringLiteral("HTTP %1").arg(r.httpStatus);
    if (r.timedOut) warnings << QCoreApplication::translate("bildoro", "not complete in time");
    if (r.blank) warnings << QCoreApplication::translate("bildoro", "a picture of almost one colour");
    return warnings;
}
