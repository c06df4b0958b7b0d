// The run engine's limits: pages per host, the memory of the pages and of the run, and the count of pages
// under way that follows the machine.
#include "run_engine.h"

#include "engine_slot.h"
#include "page_memory.h"

#include <QCoreApplication>
#include <QUrl>
#include <algorithm>
#include <limits>
#include <memory>

QString TRunEngine::HostOf(const QString& url) {
    return QUrl(url).host().toLower();
}

bool TRunEngine::HostFull(const QString& url) const {
    if (m_perHost <= 0) return false;
    const QString host = HostOf(url);
    // The limit spares others' servers: one on this machine is the user's own and takes as many as the slots.
    if (host.isEmpty() || host == u"localhost" || host.startsWith(u"127.") || host == u"::1") return false;
    const auto at = m_hostPages.find(host);
    return at != m_hostPages.end() && at->second >= m_perHost;
}

void TRunEngine::SetPageMemoryLimit(qint64 mib) {
    m_pageMemoryMiB = std::max<qint64>(mib, 0);
    m_memory = m_pageMemoryMiB > 0 || m_runMemoryMiB > 0 ? std::make_unique<TPageMemoryWatch>(m_pageMemoryMiB)
                                                         : nullptr;
    m_memoryTimer.disconnect();
    if (m_memory) connect(&m_memoryTimer, &QTimer::timeout, this, &TRunEngine::WatchMemory);
}

void TRunEngine::SetRunMemoryLimit(qint64 mib) {
    m_runMemoryMiB = std::max<qint64>(mib, 0);
    SetPageMemoryLimit(m_pageMemoryMiB);
}

void TRunEngine::WatchMemory() {
    // The run's pages share one browser.
    if (!m_memory || m_slots.empty() || m_measuring) return;
    m_memory->Check(m_slots.front()->host->BrowserProcessId());
    const bool runOver = m_runMemoryMiB > 0 && m_memory->TreeMiB() > m_runMemoryMiB;
    // No page can hold more than all renderers together.
    if (!runOver && (m_pageMemoryMiB <= 0 || m_memory->RenderersMiB() <= m_pageMemoryMiB)) return;
    std::vector<Slot*> asked;
    for (auto& s : m_slots)
        if (s->row >= 0 && s->memoryReason.isEmpty()) asked.push_back(s.get());
    if (asked.empty()) return;
    struct Round {
        std::vector<std::pair<Slot*, qint64>> pages;  // slot and bytes, of the rows asked about
        std::vector<int> rows;
        size_t left = 0;
        bool over = false;
    };
    auto round = std::make_shared<Round>();
    round->left = asked.size();
    m_measuring = true;
    auto end = [this, round, runOver] {
        if (round->over) return;
        round->over = true;
        m_measuring = false;
        std::vector<std::pair<Slot*, qint64>> still;  // pages still on the row they were asked about
        for (size_t i = 0; i < round->pages.size(); ++i)
            if (round->pages[i].first->row == round->rows[i]) still.push_back(round->pages[i]);
        EndPagesOverMemory(still, runOver);
    };
    // A page that does not tell within the bound is left for the next look.
    QTimer::singleShot(m_waits.memoryAnswerMs + 100, this, end);
    for (Slot* s : asked) {
        s->host->MeasureMemory(m_waits.memoryAnswerMs, [round, s, row = s->row, end](qint64 bytes) {
            if (round->over) return;
            if (bytes >= 0) {
                round->pages.emplace_back(s, bytes);
                round->rows.push_back(row);
            }
            if (--round->left == 0) end();
        });
    }
}

void TRunEngine::EndPagesOverMemory(const std::vector<std::pair<Slot*, qint64>>& pages, bool runOver) {
    std::pair<Slot*, qint64> largest{nullptr, 0};
    for (const auto& [s, bytes] : pages) {
        const qint64 mib = bytes / (1024 * 1024);
        if (m_pageMemoryMiB > 0 && mib > m_pageMemoryMiB)
            EndPageForMemory(s, m_memory->Reason(mib));
        else if (bytes > largest.second)
            largest = {s, bytes};
    }
    // Over the run's limit, the largest page goes first; one that holds little is not worth ending (the
    // browser's own share may be what is over).
    const qint64 mib = largest.second / (1024 * 1024);
    if (runOver && largest.first && mib >= m_runMemoryMiB / 8)
        EndPageForMemory(largest.first,
                         QCoreApplication::translate("bildoro",
                                                     "The run's memory passed %1 MiB; this page, "
                                                     "the largest, held %2 MiB and was ended")
                             .arg(m_runMemoryMiB)
                             .arg(mib));
}

void TRunEngine::EndPageForMemory(Slot* s, const QString& reason) {
    s->memoryReason = reason;
    s->host->EndPage(reason);
}

void TRunEngine::SetPagesInFlight(std::unique_ptr<TPagesInFlight> count,
                                  std::function<TPagesInFlight::Sample()> probe, int everyMs) {
    m_inFlight = std::move(count);
    if (!probe) {
        // The machine's idle time, and the memory of the browser's processes as the page watch last saw it
        // (or, without one, a watch that only measures).
        probe = [this, idle = std::make_shared<TMachineIdle>(),
                 measure = std::make_shared<TPageMemoryWatch>(std::numeric_limits<qint64>::max() / 2048)] {
            TPagesInFlight::Sample sample;
            sample.idle = idle->Take();
            TPageMemoryWatch* watch = m_memory ? m_memory.get() : measure.get();
            if (!m_memory && !m_slots.empty()) watch->Check(m_slots.front()->host->BrowserProcessId());
            sample.memoryMiB = watch->TreeMiB();
            return sample;
        };
    }
    m_probe = std::move(probe);
    m_inFlightTimer.disconnect();
    m_inFlightTimer.setInterval(everyMs);
    if (m_inFlight) connect(&m_inFlightTimer, &QTimer::timeout, this, &TRunEngine::TakeInFlight);
}

void TRunEngine::TakeInFlight() {
    TPagesInFlight::Sample sample = m_probe();
    sample.loading = m_active;
    sample.rowsWaiting = !m_resting.empty() && !m_rowsEnded;
    m_inFlight->Next(sample);
    for (Slot* resting : std::vector<Slot*>(m_resting))
        if (m_active < m_inFlight->Count() && !Stopping() && !m_rowsEnded) StartNext(resting);
}

void TRunEngine::EndLoading(Slot* s) {
    --m_active;
    if (m_perHost <= 0) return;
    if (const auto at = m_hostPages.find(HostOf(s->url)); at != m_hostPages.end() && --at->second <= 0)
        m_hostPages.erase(at);
}
