// bildoro-batch LIST -o FOLDER: the batch run without windows, up to N pages loading at once in one browser.
#include "commands.h"

#include "browser_host.h"
#include "chromium_process.h"
#include "html_report.h"
#include "list_file.h"
#include "list_rows.h"
#include "plan_checks.h"
#include "row_pipeline.h"
#include "run_engine.h"
#include "run_report.h"
#include "run_session.h"
#include "safe_files.h"
#include "script_fonts.h"
#include "terminal_text.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The command line's view of a run: one result line per row on the standard output, a progress line on a
// terminal, the timings when asked for.
class CliView : public TRunView {
  public:
    CliView(const TRunPlan& plan, const TRunEngine& engine, FILE* out, FILE* err)
        : m_plan(plan),
          m_engine(engine),
          m_out(out),
          m_err(err),
          m_tty(isatty(fileno(err))),
          m_timings(qEnvironmentVariableIsSet("BILDORO_BATCH_TIMINGS")) {
        m_clock.start();
    }
    ~CliView() override { ClearProgress(); }

    // The rows of this run when known before it (a list file, not standard input): the progress line then
    // shows how far the run is and the time left.
    void SetTotal(qint64 rows) { m_total = rows; }
    void SetSession(const TRunSession* session) { m_session = session; }

    void RowEnded(const TSessionRow& row, const RowResult& r, const QString& path,
                  const TEarlierRun::Verdict*, bool again) override {
        ClearProgress();
        const QString& url = row.entry.url;
        if (m_timings && (r.ok || r.stage != RowStage::Load))
            std::fprintf(m_err, "timing: %s load %.1f ms, queued %.1f ms, capture %.1f ms, reduce %.1f ms\n",
                         TerminalText(url).constData(), m_engine.LastTimings().loadMs,
                         m_engine.LastTimings().queuedMs, r.captureMs, r.reduceMs);
        if (r.ok) {
            QString notes;
            // A row's line is English whatever the locale, like its reason.
            if (r.timedOut)
                notes += QStringLiteral(" (not complete after %1 s; captured as far as loaded)")
                             .arg(m_plan.timeoutSeconds);
            if (r.blank)
                notes += QStringLiteral(" (blank: the page showed one colour only, also when taken again)");
            std::fprintf(m_out, "ok: %s -> %s%s\n", TerminalText(url).constData(),
                         TerminalText(path).constData(), notes.toUtf8().constData());
        } else {
            // "again later" when it is tried once more, "failed" when it is given up.
            std::fprintf(m_out, "%s: %s -> %s: %s (%s)\n", again ? "again later" : "failed",
                         TerminalText(url).constData(), TerminalText(path).constData(),
                         TerminalText(r.reason).constData(), RowStageName(r.stage).toUtf8().constData());
        }
        std::fflush(m_out);
        ShowProgress();
    }

    void RowSkipped(const TSessionRow& row, const QString& path) override {
        ClearProgress();
        std::fprintf(m_out, "skipped: %s -> %s (done before)\n", TerminalText(row.entry.url).constData(),
                     TerminalText(path).constData());
        ShowProgress();
    }

    void RowVanished(const TEarlierRun::Row& row) override {
        std::fprintf(m_out, "vanished: %s (%s)\n", TerminalText(row.url).constData(),
                     TerminalText(row.picture).constData());
    }

    void RoundComing(int rows, int pauseMs) override {
        ClearProgress();
        Say(QCoreApplication::translate("bildoro-batch", "trying %1 rows again in %2 s")
                .arg(rows)
                .arg(pauseMs / 1000));
    }

    void Warn(const QString& text) override {
        ClearProgress();
        Say(text);
    }

    void Say(const QString& text) const {
        std::fprintf(m_err, "bildoro-batch: %s\n", TerminalText(text).constData());
    }

    void ClearProgress() {
        if (!m_progressShown) return;
        std::fprintf(m_err, "\r\033[K");
        std::fflush(m_err);
        m_progressShown = false;
    }

  private:
    // One line on the terminal, rewritten after each row: done (of how many), ok and failed, pages per
    // minute and the time left (once a few rows give a rate).
    void ShowProgress() {
        if (!m_tty || !m_session) return;
        const int ok = m_session->Ok(), failed = m_session->Failed();
        const qint64 done = ok + failed + m_session->Skipped();
        const qint64 loaded = ok + failed;  // skipped rows cost no time
        QString line =
            m_total > 0 ? QStringLiteral("[%1/%2]").arg(done).arg(m_total) : QStringLiteral("[%1]").arg(done);
        line += QCoreApplication::translate("bildoro-batch", " %1 ok, %2 failed").arg(ok).arg(failed);
        const double minutes = m_clock.elapsed() / 60000.0;
        if (loaded >= 2 && minutes > 0) {
            const double perMinute = loaded / minutes;
            line += QCoreApplication::translate("bildoro-batch", ", %1 pages/min").arg(perMinute, 0, 'f', 1);
            if (m_total > done) {
                const qint64 left = qint64((m_total - done) / perMinute * 60);
                line += QCoreApplication::translate("bildoro-batch", ", %1 left")
                            .arg(left >= 3600 ? QStringLiteral("%1:%2:%3")
                                                    .arg(left / 3600)
                                                    .arg(left / 60 % 60, 2, 10, QLatin1Char('0'))
                                                    .arg(left % 60, 2, 10, QLatin1Char('0'))
                                              : QStringLiteral("%1:%2").arg(left / 60).arg(left % 60, 2, 10,
                                                                                           QLatin1Char('0')));
            }
        }
        std::fprintf(m_err, "\r\033[K%s", qPrintable(line));
        std::fflush(m_err);
        m_progressShown = true;
    }

    const TRunPlan& m_plan;
    const TRunEngine& m_engine;
    const TRunSession* m_session = nullptr;
    FILE* m_out;
    FILE* m_err;
    bool m_tty;
    bool m_timings;  // BILDORO_BATCH_TIMINGS set: one line per row on the error stream with its stage times
    bool m_progressShown = false;
    qint64 m_total = 0;     // 0: not known
    QElapsedTimer m_clock;  // from the start of the run
};

// The output folder made for a run, and the parents made with it, so that a run that cannot start after all
// leaves none of them behind.
class TMadeFolders {
  public:
    // Makes `folder` with its missing parents; false when that fails (what was made is taken back).
    bool Make(const QString& folder) {
        for (QString at = QDir::cleanPath(folder); !QFileInfo::exists(at);) {
            m_made.push_back(at);
            const QString parent = QFileInfo(at).dir().path();
            if (parent == at) break;
            at = parent;
        }
        if (QDir().mkpath(folder)) return true;
        RemoveIfEmpty();
        return false;
    }
    // Removes the folders it made, deepest first, as long as they are empty.
    void RemoveIfEmpty() {
        for (const QString& at : m_made)
            if (!QDir().rmdir(at)) break;
        m_made.clear();
    }

  private:
    std::vector<QString> m_made;  // deepest first
};

// The rows of this run's share, counted before it for the progress line (a list file is read twice).
qint64 CountRows(const TRunPlan& options) {
    try {
        TListRows rows(options.listFile, options.shard, options.shards);
        qint64 n = 0;
        while (rows.Next()) ++n;
        return n;
    } catch (const ListFileError&) {
        return 0;  // the run itself says why
    }
}

// Turns SIGINT and SIGTERM into a call on the event loop's thread, while it lives; a second signal ends the
// program as the system does.
class TInterruptWatch {
  public:
    explicit TInterruptWatch(std::function<void()> onInterrupt) : m_onInterrupt(std::move(onInterrupt)) {
        if (::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        m_notifier = std::make_unique<QSocketNotifier>(s_pipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
            char byte;
            while (::read(s_pipe[0], &byte, 1) > 0) {
            }
            m_onInterrupt();
        });
        struct sigaction action {};
        action.sa_handler = [](int) {
            const int saved = errno;
            [[maybe_unused]] const ssize_t n = ::write(s_pipe[1], "i", 1);
            errno = saved;
        };
        action.sa_flags = SA_RESETHAND;  // the second one is the system's
        sigemptyset(&action.sa_mask);
        for (int sig : {SIGINT, SIGTERM}) ::sigaction(sig, &action, &m_old[sig == SIGINT ? 0 : 1]);
    }
    ~TInterruptWatch() {
        if (!m_notifier) return;
        ::sigaction(SIGINT, &m_old[0], nullptr);
        ::sigaction(SIGTERM, &m_old[1], nullptr);
        m_notifier.reset();
        ::close(s_pipe[0]);
        ::close(s_pipe[1]);
    }
    TInterruptWatch(const TInterruptWatch&) = delete;
    TInterruptWatch& operator=(const TInterruptWatch&) = delete;

  private:
    static inline int s_pipe[2] = {-1, -1};
    std::function<void()> m_onInterrupt;
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_old[2]{};
};

}  // namespace

int RunBatch(const TRunPlan& options, FILE* out, FILE* err, const TBrowserLauncher& launcher) {
    auto cannotStart = [err](const QString& why) {
        std::fprintf(err, "bildoro-batch: %s\n", TerminalText(why).constData());
        return kExitCannotStart;
    };
    std::optional<TListRows> list;
    try {
        list.emplace(options.listFile, options.shard, options.shards, options.capture.Variants());
    } catch (const std::exception& e) {
        return cannotStart(QString::fromUtf8(e.what()));
    }
    if (const QString why = RefusedOutputFolderReason(options.outputFolder); !why.isEmpty())
        return cannotStart(why +
                           QCoreApplication::translate(
                               "bildoro-batch", " (an empty folder would mean the file system's root)"));
    // Found before any page loads; the folder itself is made only once nothing else stands in the way.
    if (const QString why = UnwritableOutputFolderReason(options.outputFolder, true); !why.isEmpty())
        return cannotStart(why);
    // Chromium is looked for before anything is made (a browser handed over is the caller's).
    if (!launcher) {
        const QString chromium = TChromiumProcess::FindExecutable();
        if (chromium.isEmpty())
            return cannotStart(QCoreApplication::translate(
                "bildoro-batch",
                "no Chromium found (looked for chromium, chromium-browser and google-chrome on PATH; set "
                "BILDORO_CHROMIUM to use another)"));
        if (!QFileInfo(chromium).isFile() || !QFileInfo(chromium).isExecutable())
            return cannotStart(
                QCoreApplication::translate("bildoro-batch",
                                            "Chromium \"%1\" (from BILDORO_CHROMIUM) is not an "
                                            "executable program")
                    .arg(chromium));
    }
    // A proxy that does not answer would fail every row after its wait.
    if (const QString why = ProxyUnansweredReason(options.capture.proxy); !why.isEmpty())
        return cannotStart(why);
    TDoneRows done;
    std::optional<TEarlierRun> earlier;
    try {
        if (options.resume) done = TDoneRows::FromReport(options.reportFile);
        // Read whole before this run's report is opened (it may be the same file).
        if (!options.compareFile.isEmpty()) earlier = TEarlierRun::FromReport(options.compareFile);
    } catch (const std::exception& e) {
        return cannotStart(QString::fromUtf8(e.what()));
    }
    if (earlier && earlier->Rows() == 0)
        return cannotStart(QCoreApplication::translate(
                               "bildoro-batch", "the earlier report \"%1\" has no readable line of a row")
                               .arg(options.compareFile));
    if (earlier && earlier->Damaged() > 0)
        std::fprintf(
            err, "bildoro-batch: %s\n",
            TerminalText(QCoreApplication::translate(
                             "bildoro-batch",
                             "the earlier report \"%1\" has %2 damaged lines (longer than %3 MiB, or "
                             "an address or picture name longer than %4 characters); they are "
                             "passed over")
                             .arg(options.compareFile)
                             .arg(earlier->Damaged())
                             .arg(kMaxReportLineBytes >> 20)
                             .arg(kMaxReportFieldChars))
                .constData());
    TMadeFolders made;
    if (!made.Make(options.outputFolder))
        return cannotStart(
            QCoreApplication::translate("bildoro-batch", "the output folder \"%1\" cannot be made")
                .arg(options.outputFolder));
    // From here on a run that cannot start takes back the folders it made (those it left empty).
    auto cannotStartAfterMaking = [&](const QString& why) {
        made.RemoveIfEmpty();
        return cannotStart(why);
    };
    // Every file the run writes is looked at before any is opened (opening the report empties it) and before
    // any page loads: a report page that cannot be written is not found after the last row.
    for (const auto& [file, replacedWhole] :
         {std::pair{options.reportFile, true}, {options.failedListFile, false}, {options.htmlFile, true}})
        if (!file.isEmpty())
            if (const QString why = OutputFileProblem(file, replacedWhole); !why.isEmpty())
                return cannotStartAfterMaking(why);
    std::unique_ptr<TRunReport> report;
    try {
        if (!options.reportFile.isEmpty())
            report = std::make_unique<TRunReport>(options.reportFile, options.resume);
    } catch (const std::exception& e) {
        return cannotStartAfterMaking(QString::fromUtf8(e.what()));
    }
    std::unique_ptr<QFile> failedList;
    if (!options.failedListFile.isEmpty()) {
        failedList = std::make_unique<QFile>(options.failedListFile);
        try {
            // A FIFO or a device at the name is refused, never written to or waited on.
            OpenRegularFileForWriting(*failedList, false);
        } catch (const std::exception& e) {
            return cannotStartAfterMaking(QString::fromUtf8(e.what()));
        }
    }
    // Once per run: without these fonts, pages in those scripts come out with boxes for their text.
    if (const QStringList fonts = MissingScriptFontPackages(); !fonts.isEmpty())
        std::fprintf(err, "bildoro-batch: %s\n",
                     qPrintable(QCoreApplication::translate(
                                    "bildoro-batch",
                                    "fonts are missing (install %1): pages in Chinese, Japanese or Korean, "
                                    "or with emoji, may show boxes instead of text")
                                    .arg(fonts.join(u' '))));
    if (geteuid() == 0)
        std::fprintf(
            err, "bildoro-batch: %s\n",
            qPrintable(QCoreApplication::translate(
                "bildoro-batch",
                "running as root, so Chromium runs without its sandbox: a hostile page that breaks "
                "into the browser has the rights of root. Run as a normal user to keep the sandbox.")));

    std::vector<std::unique_ptr<TBrowserHost>> hosts;
    std::vector<TBrowserHost*> slots;
    // One Chromium, a page per slot.
    const QStringList switches =
        options.capture.proxy.isEmpty() ? QStringList() : ProxySwitches(options.capture.proxy);
    const auto browser = std::make_shared<TBrowser>(
        [switches, launch = launcher ? launcher : ChromiumLauncher()] { return launch(switches); });
    // With --jobs auto there are as many slots as the count may reach.
    const std::optional<AutoJobsRange> range =
        options.autoJobs ? std::optional(AutoJobs(QThread::idealThreadCount(), options.memoryLimitMiB))
                         : std::nullopt;
    for (int i = 0; i < (range ? range->most : options.jobs); ++i) {
        hosts.push_back(std::make_unique<TBrowserHost>(browser));
        hosts.back()->SetWidth(options.captureWidth);
        hosts.back()->SetHeight(options.captureHeight);
        hosts.back()->SetConsentHandling(!options.keepBanners);
        hosts.back()->SetPageOptions(options.capture);
        slots.push_back(hosts.back().get());
    }
    TRunEngine engine(slots, int(options.timeoutSeconds * 1000));
    engine.SetServerBusyFails(true);
    engine.SetSettleMs(options.settleMs);
    engine.SetLocalFilesAllowed(options.allowFiles);
    engine.SetPerHost(options.perHost);
    engine.SetPageMemoryLimit(options.pageMemoryMiB);
    engine.SetRunMemoryLimit(options.memoryLimitMiB);
    if (range)
        engine.SetPagesInFlight(std::make_unique<TPagesInFlight>(range->least, range->most, range->first,
                                                                 options.memoryLimitMiB));
    // The pictures are written and reduced while the pages load their next rows; the lines of the rows still
    // come in the order their pictures are done.
    engine.SetWritesInShadow(true);
    CliView view(options, engine, out, err);
    TRunSession run(options, *list, view);
    view.SetSession(&run);
    if (options.resume) run.SetDoneRows(&done);
    if (earlier) run.SetEarlier(&*earlier);
    run.SetReport(report.get());
    run.SetFailedList(failedList.get());
    // Counted only where reading the list twice costs little: a list of millions of rows starts at once and
    // shows how many rows are done.
    if (isatty(fileno(err)) && options.listFile != QLatin1String("-") &&
        QFileInfo(options.listFile).size() <= kListFileMaxBytes)
        view.SetTotal(CountRows(options));
    // Ctrl-C ends the pages under way and the run with its summary; a second one ends the program at once.
    QEventLoop running;
    TInterruptWatch interrupt([&] { run.Interrupt(); });
    run.Start(engine, [&] { running.quit(); });
    running.exec();
    if (const TPagesInFlight* count = engine.InFlight();
        count && qEnvironmentVariableIsSet("BILDORO_BATCH_TIMINGS"))
        std::fprintf(err, "timing: pages at once from %d to %d\n", count->Fewest(), count->Highest());
    view.ClearProgress();
    const int total = run.Ok() + run.Failed() + run.Skipped();
    if (total == 0 && options.shards == 1 && run.ReadError().isEmpty() && !run.Interrupted())
        return cannotStartAfterMaking(QCoreApplication::translate("bildoro-batch", "the list has no rows"));
    QString summary = QCoreApplication::translate("bildoro-batch", "%1 rows: %2 ok, %3 failed")
                          .arg(total)
                          .arg(run.Ok())
                          .arg(run.Failed());
    if (run.Skipped() > 0)
        summary += QCoreApplication::translate("bildoro-batch", ", %1 skipped").arg(run.Skipped());
    const TRunSession::Conclusion end = run.Conclude();
    report.reset();
    if (earlier) {
        const TRunSession::Compared& c = run.Comparison();
        summary += QCoreApplication::translate(
                       "bildoro-batch", "; %1 changed, %2 unchanged, %3 new, %4 failed now but ok before")
                       .arg(c.changed)
                       .arg(c.unchanged)
                       .arg(c.fresh)
                       .arg(c.failedNowOkBefore);
        if (end.vanished > 0)
            summary += QCoreApplication::translate("bildoro-batch", ", %1 vanished").arg(end.vanished);
    }
    for (size_t g = 0; g < end.groups.size() && g < 3; ++g) {
        const auto [size, first] = end.groups[g];
        summary += (g == 0 ? QStringLiteral("\n") : QStringLiteral("; ")) +
                   QCoreApplication::translate("bildoro-batch", "%1 pages look like row %2 (%3)")
                       .arg(size)
                       .arg(end.entries[first].row + 1)
                       .arg(QString::fromUtf8(TerminalText(end.entries[first].url)));
    }
    std::fprintf(out, "%s\n", qPrintable(summary));
    if (run.Interrupted()) {
        // How far the run came (the rows of a list that can be read again are counted), and how to go on:
        // the same command once more skips what is done.
        const qint64 rows =
            options.listFile != QLatin1String("-") && QFileInfo(options.listFile).size() <= kListFileMaxBytes
                ? CountRows(options)
                : 0;
        const QString reached =
            rows > 0
                ? QCoreApplication::translate("bildoro-batch", "interrupted: %1 rows done, %2 not reached")
                      .arg(total)
                      .arg(std::max<qint64>(0, rows - total))
                : QCoreApplication::translate("bildoro-batch", "interrupted: %1 rows done").arg(total);
        std::fprintf(err, "bildoro-batch: %s; %s\n", qPrintable(reached),
                     qPrintable(options.reportFile.isEmpty()
                                    ? QCoreApplication::translate(
                                          "bildoro-batch",
                                          "to go on later without doing the done rows again, run with "
                                          "--report FILE --resume")
                                    : QCoreApplication::translate(
                                          "bildoro-batch", "run the same command with --resume to go on")));
        std::fflush(out);
        return kExitInterrupted;
    }
    if (!run.ReadError().isEmpty()) {
        std::fprintf(err, "bildoro-batch: %s\n", TerminalText(run.ReadError()).constData());
        return kExitRowsFailed;
    }
    return run.Failed() == 0 ? kExitOk : kExitRowsFailed;
}
