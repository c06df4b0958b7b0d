// The batch run of the main window: every row of the list becomes a thumbnail.
#include "Unit1.h"

#include "Unit2.h"
#include "dialogs.h"
#include "gauge.h"
#include "icons.h"
#include "picture_names.h"
#include "plan_checks.h"
#include "preview_image.h"
#include "row_pipeline.h"
#include "run_engine.h"
#include "run_session.h"
#include "texts.h"
#include "window_run.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <exception>
#include <map>
#include <numeric>

namespace {

constexpr int kListedFailures = 5;

}  // namespace

namespace {

// The first few rows of a list for the completion message, each with its reason, and how many more there are.
QString ListedRows(const std::vector<FailedRow>& rows) {
    QString text;
    for (size_t i = 0; i < rows.size() && i < size_t(kListedFailures); ++i)
        text += QStringLiteral("\n%1 – %2").arg(rows[i].url, rows[i].reason);
    if (rows.size() > size_t(kListedFailures))
        text += QStringLiteral("\n… und %1 weitere").arg(rows.size() - kListedFailures);
    return text;
}

}  // namespace

QString CompletionMessage(int rows, const std::vector<FailedRow>& failures, std::optional<int> doneBeforeStop,
                          const std::vector<FailedRow>& warnings, const QString& comparison) {
    QString text;
    if (doneBeforeStop) {
        text = QStringLiteral("Verarbeitung abgebrochen\n\n%1 von %2 Einträgen bearbeitet")
                   .arg(*doneBeforeStop)
                   .arg(rows);
        if (!failures.empty())
            text += QStringLiteral(", %1 davon fehlgeschlagen:").arg(failures.size()) + ListedRows(failures);
        if (!warnings.empty())
            text += QStringLiteral("\n\n%1 davon mit Warnung:").arg(warnings.size()) + ListedRows(warnings);
        if (!comparison.isEmpty()) text += QStringLiteral("\n\n") + comparison;
        return text;
    }
    text = QStringLiteral("Verarbeitung abgeschlossen");
    if (!failures.empty())
        text += QStringLiteral("\n\n%1 von %2 Einträgen fehlgeschlagen:").arg(failures.size()).arg(rows) +
                ListedRows(failures);
    if (!warnings.empty())
        text += QStringLiteral("\n\n%1 von %2 Einträgen mit Warnung:").arg(warnings.size()).arg(rows) +
                ListedRows(warnings);
    if (!comparison.isEmpty()) text += QStringLiteral("\n\n") + comparison;
    return text;
}

namespace {

bool HttpError(const RowResult& r) {
    return r.httpStatus >= 400;
}

}  // namespace

RowMark RowMarkOf(const RowResult& r, bool changed) {
    if (!r.ok) return RowMark::Failed;
    if (HttpError(r)) return RowMark::HttpError;
    if (r.timedOut) return RowMark::TimedOut;
    if (r.blank) return RowMark::Blank;
    return changed ? RowMark::Changed : RowMark::Done;
}

bool FilterShows(RowFilter filter, RowMark mark) {
    switch (filter) {
        case RowFilter::Failed:
            return mark == RowMark::Failed;
        case RowFilter::Warnings:
            return mark == RowMark::HttpError || mark == RowMark::TimedOut || mark == RowMark::Blank;
        case RowFilter::Changed:
            return mark == RowMark::Changed;
        case RowFilter::All:
            break;
    }
    return true;
}

void TForm1::SetRunning(bool running) {
    m_running = running;
    // Settings stay live during a run; starting again and editing the list wait for its end.
    SetStartEnabled(!running);
    EnableResultCommands();
    sGroupBox5->setEnabled(!running);
    sGroupBox6->setEnabled(!running);
    for (QToolButton* b : {sSpeedButton1, sSpeedButton3, sSpeedButton4, sSpeedButton5})
        b->setEnabled(!running);
    Import1->setEnabled(!running);
    // The capture controls set the page up: they change between runs, not under a row.
    Aufnahme1->setEnabled(!running);
    Abbrechen1->setEnabled(running);
    // Nothing dropped on the window lands in the list while a run reads it.
    setAcceptDrops(!running);
    sListView1->setEditTriggers(running
                                    ? QAbstractItemView::NoEditTriggers
                                    : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

void TForm1::SetStartEnabled(bool enabled) {
    sBitBtn3->setEnabled(enabled);
    Starten1->setEnabled(enabled);
}

void TForm1::sBitBtn3Click() {
    if (m_running) return;
    if (RowCount() == 0) {
        m_dialogs->ShowNotice(QStringLiteral("Keine Einträge vorhanden"));
        return;
    }
    std::vector<int> rows(RowCount());
    std::iota(rows.begin(), rows.end(), 0);
    RunRows(rows);
}

void TForm1::Fehlgeschlagene1Click() {
    if (m_running || !m_rowResultsShown) return;
    std::vector<int> rows;
    for (int i = 0; i < RowCount(); ++i) {
        const RowMark mark = MarkOf(i);
        if (mark == RowMark::None || mark == RowMark::Failed || mark == RowMark::TimedOut) rows.push_back(i);
    }
    if (rows.empty()) {
        m_dialogs->ShowNotice(QStringLiteral("Keine fehlgeschlagenen Einträge"));
        return;
    }
    RunRows(rows);
}

TRunPlan TForm1::Plan() const {
    TRunPlan plan;
    plan.outputFolder = sDirectoryEdit1->text();
    plan.widthText = edbreit->text();
    plan.filter = GlattVerkleinern1->isChecked() ? ThumbnailFilter::Smooth : ThumbnailFilter::Exact;
    plan.capture = CaptureOptions();
    plan.captureWidth = WB1->Width();
    plan.captureHeight = WB1->Height();
    plan.timeoutSeconds = m_pageTimeoutMs / 1000.0;
    plan.retries = 0;  // the window runs each row once; "Fehlgeschlagene erneut verarbeiten" runs them again
    return plan;
}

void TForm1::RunRows(const std::vector<int>& rows) {
    // An empty folder text would put the pictures into the file system's root (said by the check below).
    // A folder that is missing or cannot be written is said once, before any page loads.
    if (const QString why = UnwritableOutputFolderReason(sDirectoryEdit1->text(), false); !why.isEmpty()) {
        m_dialogs->ShowNotice(why);
        return;
    }
    // A proxy that does not answer would fail every row after its wait.
    if (const QString why = ProxyUnansweredReason(CaptureOptions().proxy); !why.isEmpty()) {
        m_dialogs->ShowNotice(why);
        return;
    }
    m_abortRun = false;
    m_stopRequested = false;
    // A run of the whole list starts without marks; a run of some rows keeps the marks of the others.
    if (int(rows.size()) == RowCount()) {
        ClearRowResults();
    } else {
        for (int i : rows) ShowRowMark(i, RowMark::None, QString());
    }
    m_run = std::make_unique<WindowRun>(*this, rows, Plan(), m_pageTimeoutMs);
    // A report of an earlier run in the folder (one that bildoro-batch wrote there): each row is compared
    // with what it says.
    m_run->earlier = TEarlierRun::NewestIn(sDirectoryEdit1->text());
    if (m_run->earlier) m_run->session.SetEarlier(&m_run->earlier->first);
    // The filter offers the changed rows only where a comparison marked them (a run of some rows keeps the
    // marks of the others).
    m_compared = m_run->earlier.has_value() || (int(rows.size()) < RowCount() && m_compared);
    // The fields apply from the current row on.
    m_run->session.SetLivePlan([this](TRunPlan& plan) {
        plan.outputFolder = sDirectoryEdit1->text();
        plan.widthText = edbreit->text();
        plan.filter = GlattVerkleinern1->isChecked() ? ThumbnailFilter::Smooth : ThumbnailFilter::Exact;
    });
    // A page that allocates without end ends its row.
    m_run->engine.SetPageMemoryLimit(kDefaultPageMemoryMiB);
    // Each run loads its pages afresh, not from what the browser kept of an earlier one.
    WB1->ForgetCache();
    sGauge1->SetMaxValue(int(rows.size()) - 1);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetRunning(true);
    m_run->session.Start(m_run->engine, [this] { FinishRun(); });
}

void TForm1::FinishRun() {
    QApplication::restoreOverrideCursor();
    WindowRun& run = *m_run;
    const int n = run.source.Count();
    const int done = run.view.RowsDone();
    std::vector<FailedRow> failures = run.session.Failures();
    for (const FailedRow& f : run.view.PreviewFailures()) failures.push_back(f);
    for (FailedRow& f : failures) f.reason = ExplainedNetworkError(f.reason);
    const std::vector<FailedRow> warnings = run.session.Warnings();
    QString comparison;
    if (run.earlier)
        comparison = QStringLiteral("Verglichen mit „%1“: %2 geändert, %3 neu")
                         .arg(run.earlier->second)
                         .arg(run.session.Comparison().changed)
                         .arg(run.session.Comparison().fresh);
    SetStatusText(0, QString());
    SetStatusText(1, QString());
    // The run's parts go once the engine that called here has returned.
    QTimer::singleShot(0, this, [this, run = std::shared_ptr<WindowRun>(std::move(m_run))] {});
    SetRunning(false);
    const bool stopped = m_stopRequested && done < n;
    if (!m_abortRun) {  // the window is closing: no message, no gallery
        m_dialogs->ShowNotice(CompletionMessage(
            n, failures, stopped ? std::optional<int>(done) : std::nullopt, warnings, comparison));
        // A stopped run shows no gallery: the user asked for the run to end.
        if (!stopped && sCheckBox1->isChecked()) ShowGallery(sDirectoryEdit1->text());
    }
    sGauge1->SetProgress(0);
    Q_EMIT RunFinished();
}

TForm1::~TForm1() {
    // A run still going ends with the window, without its message.
    if (m_running) QApplication::restoreOverrideCursor();
    m_run.reset();
}

void TForm1::StopRun() {
    if (m_run) m_run->session.Interrupt();
}

void TForm1::Abbrechen1Click() {
    if (!m_run) return;
    m_stopRequested = true;
    StopRun();
}

void TForm1::ShowRowResult(int index, const RowResult& result, const QString& picturePath,
                           const TEarlierRun::Verdict* compared) {
    QStringList state;
    if (!result.ok)
        state << QStringLiteral("Fehlgeschlagen (%1): %2").arg(RowStageName(result.stage), result.reason);
    if (result.ok && HttpError(result))
        state << QStringLiteral("Aufgenommen, aber die Seite antwortete mit HTTP %1").arg(result.httpStatus);
    if (result.ok && result.timedOut)
        state << QStringLiteral("Nicht rechtzeitig vollständig geladen, aufgenommen so weit geladen");
    if (result.ok && result.blank) state << QStringLiteral("Fertig, aber das Bild ist fast einfarbig");
    const bool changed = compared && compared->changed.value_or(false);
    if (changed)
        state << QStringLiteral("Geändert seit dem letzten Lauf (Abstand %1 von 64)")
                     .arg(compared->distance.value_or(0));
    if (state.isEmpty()) state << QStringLiteral("Fertig");
    ShowRowMark(index, RowMarkOf(result, changed),
                state.join(u'\n') + QStringLiteral("\nBild: ") + picturePath);
}

void TForm1::ShowRowMark(int index, RowMark mark, const QString& toolTip) {
    QTreeWidgetItem* item = sListView1->topLevelItem(index);
    if (!item) return;
    QIcon icon;
    switch (mark) {
        case RowMark::Done:
            icon = RowDoneIcon();
            break;
        case RowMark::Failed:
            icon = RowFailedIcon();
            break;
        case RowMark::HttpError:
            icon = RowHttpErrorIcon();
            break;
        case RowMark::TimedOut:
            icon = RowTimedOutIcon();
            break;
        case RowMark::Blank:
            icon = RowBlankIcon();
            break;
        case RowMark::Changed:
            icon = RowChangedIcon();
            break;
        case RowMark::None:
            break;
    }
    if (mark != RowMark::None) m_rowResultsShown = true;
    item->setIcon(0, icon);
    item->setToolTip(0, toolTip);
    item->setData(0, kRowMarkRole, int(mark));
    ApplyFilter(item);
    EnableResultCommands();
}

void TForm1::EnableResultCommands() {
    cb_filter->setEnabled(m_rowResultsShown);
    Fehlgeschlagene1->setEnabled(!m_running && m_rowResultsShown);
    // "Geändert" only after a run that was compared with an earlier one.
    const int changed = int(RowFilter::Changed);
    if (auto* items = qobject_cast<QStandardItemModel*>(cb_filter->model()))
        items->item(changed)->setEnabled(m_compared && m_rowResultsShown);
    if (cb_filter->currentIndex() == changed && !(m_compared && m_rowResultsShown))
        cb_filter->setCurrentIndex(0);
}

RowMark TForm1::MarkOf(int index) const {
    const QTreeWidgetItem* item = sListView1->topLevelItem(index);
    return item ? RowMark(item->data(0, kRowMarkRole).toInt()) : RowMark::None;
}

void TForm1::ClearRowResults() {
    if (!m_rowResultsShown) return;
    m_rowResultsShown = false;
    m_compared = false;
    for (int i = 0; i < RowCount(); ++i) {
        QTreeWidgetItem* item = sListView1->topLevelItem(i);
        item->setIcon(0, QIcon());
        item->setToolTip(0, QString());
        item->setData(0, kRowMarkRole, QVariant());
    }
    // Without results the filter has nothing to choose by: every row is shown (its change shows them).
    cb_filter->setCurrentIndex(0);
    EnableResultCommands();
}

void TForm1::cb_filterChange() {
    for (int i = 0; i < RowCount(); ++i) ApplyFilter(sListView1->topLevelItem(i));
}

void TForm1::ApplyFilter(QTreeWidgetItem* item) {
    const auto filter = RowFilter(std::max(0, cb_filter->currentIndex()));
    const bool shown = FilterShows(filter, RowMark(item->data(0, kRowMarkRole).toInt()));
    if (item->isHidden() == shown) item->setHidden(!shown);
}

std::vector<QTreeWidgetItem*> TForm1::ShownRows() const {
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < RowCount(); ++i)
        if (QTreeWidgetItem* item = sListView1->topLevelItem(i); !item->isHidden()) rows.push_back(item);
    return rows;
}

void TForm1::ShowGallery(const QString& folder) {
    if (!Form2) return;
    Form2->OpenPicture = [this](const QString& path) { m_dialogs->OpenWithDesktop(path); };
    Form2->ShowForFolder(folder);
}
