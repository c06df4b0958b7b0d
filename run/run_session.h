// TRunSession: one run of a plan, for the window and bildoro-batch alike: the rows as a front end hands them
// over, their picture names, paths and settings, what each row brought (counts, failures and warnings, the
// comparison with an earlier run), the report and the failed list, the rows tried again, and what the end of
// the run adds. Only how a front end shows it differs (TRunView).
#pragma once

#include "list_file.h"
#include "run_comparison.h"
#include "run_engine.h"
#include "run_plan.h"
#include "run_report.h"

#include <QFile>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// A row of a run: where it stands in the whole list, its address and the picture name it writes (made from
// the address when none was given).
struct TSessionRow {
    qint64 index = 0;
    WebsiteEntry entry;
    QString refusal;    // why it fails before its page loads (an earlier row writes its picture)
    int attempts = 0;   // tries so far
    int position = -1;  // the engine's number of the row in this round
};

// Where the rows come from: a list file as it is read, or the window's list.
class TRowSource {
  public:
    virtual ~TRowSource() = default;
    // The next row, or nothing after the last; read when its turn comes.
    virtual std::optional<TSessionRow> Next() = 0;
    // Why the rows could not all be read (a list file that broke off), or empty.
    virtual QString ReadError() const { return {}; }
};

// What a front end shows of a run. Every call comes on the thread of the event loop.
class TRunView {
  public:
    virtual ~TRunView() = default;
    // A row is about to load.
    virtual void RowBegins(const TSessionRow& row) { (void)row; }
    // A row ended: ok, failed for good, or (`again`) failed for a reason that may pass and is tried later.
    virtual void RowEnded(const TSessionRow& row, const RowResult& result, const QString& path,
                          const TEarlierRun::Verdict* verdict, bool again) = 0;
    // A row the report records as done with the same settings, its picture still there: not loaded again.
    virtual void RowSkipped(const TSessionRow& row, const QString& path) { (void)row, (void)path; }
    // A row of the earlier run that this run has not.
    virtual void RowVanished(const TEarlierRun::Row& row) { (void)row; }
    // The rows that failed for a passing reason are tried again after a pause.
    virtual void RoundComing(int rows, int pauseMs) { (void)rows, (void)pauseMs; }
    // Something of the run as a whole went wrong that does not end it (the report cannot be written).
    virtual void Warn(const QString& text) { (void)text; }
};

class TRunSession : public TRunClient {
  public:
    TRunSession(const TRunPlan& plan, TRowSource& rows, TRunView& view);
    ~TRunSession() override;

    // Called before a row's settings are read, to take what the user changed meanwhile (the window's
    // fields apply from the current row on).
    void SetLivePlan(std::function<void(TRunPlan&)> refresh) { m_refresh = std::move(refresh); }
    // The rows the report records as done (a resumed run), the earlier run to compare with, the report and
    // the failed list the rows' lines go to; each optional, none owned.
    void SetDoneRows(const TDoneRows* done) { m_done = done; }
    void SetEarlier(TEarlierRun* earlier) { m_earlier = earlier; }
    void SetReport(TRunReport* report) { m_report = report; }
    void SetFailedList(QFile* failedList) { m_failedList = failedList; }

    // Takes the rows through `engine` (its slots set up by the caller), then, in rounds after a pause that
    // grows with each, the rows that failed for a passing reason (up to the plan's retries); returns at once,
    // and calls `ended` when the last round has ended or the run was interrupted.
    void Start(TRunEngine& engine, std::function<void()> ended);
    // Ends the run early: the engine stops, no further round begins.
    void Interrupt();
    bool Interrupted() const { return m_interrupted; }
    bool Stopping() const override { return m_interrupted; }

    // What the end of a run adds (after `ended`): the earlier run's rows this one has not (when the whole
    // list was run), the groups of rows that look alike, the report rewritten whole with one line per row,
    // and the report page.
    struct Conclusion {
        int vanished = 0;
        std::vector<ReportEntry> entries;            // one per row, in the list's order
        std::vector<std::pair<int, size_t>> groups;  // of two or more rows, largest first: size, first entry
    };
    Conclusion Conclude();

    const TRunPlan& Plan() const { return m_plan; }
    int Ok() const { return m_ok; }
    int Failed() const { return m_failed; }
    int Skipped() const { return m_skipped; }
    int Ended() const { return m_ok + m_failed; }
    // The rows' failures and warnings, for a message at the end: the address and why.
    struct Said {
        QString url, reason;
    };
    const std::vector<Said>& Failures() const { return m_failures; }
    const std::vector<Said>& Warnings() const { return m_warnings; }
    // With a comparison: this run's rows by what the earlier run says of them.
    struct Compared {
        int changed = 0, unchanged = 0, fresh = 0, failedNowOkBefore = 0;
    };
    const Compared& Comparison() const { return m_compared; }
    QString ReadError() const { return m_rows.ReadError(); }
    // The path a row writes its picture to, as the plan stands now.
    QString PathOf(const QString& picture) const;

    // TRunClient
    bool HasRow(int position) override;
    QString BeginRow(int position) override;
    RowSettings SettingsOf(int position) override;
    void EndRow(int position, const QString& url, const RowResult& result) override;

  private:
    std::optional<TSessionRow> NextRow();
    void RoundEnded();
    void Report(const QJsonObject& line);
    void WriteFailed(const WebsiteEntry& entry);

    TRunPlan m_plan;
    TRowSource& m_rows;
    TRunView& m_view;
    std::function<void(TRunPlan&)> m_refresh;
    const TDoneRows* m_done = nullptr;
    TEarlierRun* m_earlier = nullptr;
    TRunReport* m_report = nullptr;
    QFile* m_failedList = nullptr;
    bool m_reportFailed = false;

    TRunEngine* m_engine = nullptr;
    std::function<void()> m_ended;
    QTimer m_pause;  // between the rounds of retries
    int m_round = 0;
    bool m_fromSource = true;
    std::vector<TSessionRow> m_again;  // the rows of this round, tried again
    size_t m_againAt = 0;
    std::vector<TSessionRow> m_retries;  // the rows to try in the next round
    std::map<int, TSessionRow> m_under;  // the rows under way, by the engine's number
    bool m_interrupted = false;

    int m_ok = 0, m_failed = 0, m_skipped = 0;
    std::vector<Said> m_failures, m_warnings;
    Compared m_compared;
    std::vector<ReportEntry> m_entries;  // of the rows that ended, when no report file is read back
};

// The warnings of a row that was captured: an HTTP error status ("HTTP 404"), a page not complete in time, a
// picture of one colour; in the language of the program's texts.
QStringList RowWarnings(const RowResult& result);
