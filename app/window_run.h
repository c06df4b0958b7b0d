// A run of the main window under way: its rows, how it is shown, its session and its engine over WB1.
#pragma once

#include "Unit1.h"
#include "gauge.h"
#include "picture_names.h"
#include "preview_image.h"
#include "run_engine.h"
#include "run_session.h"
#include "texts.h"

#include <optional>
#include <utility>
#include <vector>

// The window's rows of a run (all of them, or those run again), each read as its turn comes, with the
// picture name it writes (made from its address when it has none; a row whose picture an earlier row of the
// run writes is refused).
class WindowRows : public TRowSource {
  public:
    WindowRows(TForm1& form, std::vector<int> rows) : m_form(form), m_rows(std::move(rows)) {
        m_names.SetVariants(form.CaptureOptions().Variants());
    }
    std::optional<TSessionRow> Next() override {
        if (m_at >= m_rows.size()) return std::nullopt;
        const int i = m_rows[m_at++];
        TSessionRow row;
        row.index = i;
        row.entry = m_form.Row(i);
        const TPictureNames::Claim claim = m_names.Take(i, row.entry.url, row.entry.picture);
        row.entry.picture = claim.picture;
        if (claim.sameAs >= 0) row.refusal = TPictureNames::SamePictureText(claim.sameAs);
        return row;
    }
    int Count() const { return int(m_rows.size()); }

  private:
    TForm1& m_form;
    const std::vector<int> m_rows;
    size_t m_at = 0;
    TPictureNames m_names;
};

// The window's view of a run: status texts before each row; the preview, the gauge and the row's mark after
// it.
class WindowView : public TRunView {
  public:
    WindowView(TForm1& form, int rows) : m_form(form), m_rows(rows) {}

    void RowBegins(const TSessionRow& row) override {
        m_form.SetStatusText(1, QStringLiteral("Scanne Seite: ") + row.entry.url);
        m_form.SetStatusText(0, QStringLiteral("Bearbeite %1 von %2").arg(row.position).arg(m_rows - 1));
    }

    void RowEnded(const TSessionRow& row, const RowResult& r, const QString& path,
                  const TEarlierRun::Verdict* verdict, bool) override {
        RowResult result = r;
        result.reason = ExplainedNetworkError(result.reason);  // the browser's code, said in words first
        ++m_done;
        // A capture that failed still shows the picture of that name, as the view always did.
        if (result.ok || result.stage == RowStage::Capture) {
            try {
                m_form.ImagePreview1->LoadPictureFile(
                    path, m_form.CaptureOptions().format == PictureFormat::Jpeg ? PictureFormats::Jpeg
                                                                                : PictureFormats::Gallery);
                m_form.sGauge1->SetProgress(row.position);
            } catch (const std::exception& e) {
                // A row the run counts as done whose picture cannot be shown counts as failed here.
                if (result.ok) {
                    result.Fail(RowStage::Preview, QString::fromUtf8(e.what()));
                    m_previewFailures.push_back({row.entry.url, result.reason});
                }
            }
        }
        m_form.ShowRowResult(int(row.index), result, path, result.ok ? verdict : nullptr);
    }

    int RowsDone() const { return m_done; }
    // Rows whose picture was written but could not be shown in the preview: they count as failed.
    const std::vector<FailedRow>& PreviewFailures() const { return m_previewFailures; }

  private:
    TForm1& m_form;
    const int m_rows;
    int m_done = 0;
    std::vector<FailedRow> m_previewFailures;
};

// A run of the window under way: its rows, view, session and engine over WB1.
struct TForm1::WindowRun {
    WindowRun(TForm1& form, std::vector<int> rows, const TRunPlan& plan, int pageTimeoutMs)
        : source(form, std::move(rows)),
          view(form, source.Count()),
          session(plan, source, view),
          engine({form.WB1}, pageTimeoutMs) {}
    std::optional<std::pair<TEarlierRun, QString>> earlier;
    WindowRows source;
    WindowView view;
    TRunSession session;
    TRunEngine engine;
};
