// Launching Chromium for a run: the client over a fresh process, the proxy's switches, and the browser the
// pages of a run share.
#include "chromium_process.h"

#include "browser_error.h"
#include "devtools_client.h"

#include <utility>

QStringList ProxySwitches(const QString& proxy) {
    // Without "<-loopback>", requests to the machine's own addresses would go past the proxy.
    return {QStringLiteral("--proxy-server=") + proxy, QStringLiteral("--proxy-bypass-list=<-loopback>")};
}

std::shared_ptr<TDevToolsClient> LaunchChromium(const QStringList& extraSwitches) {
    const QString exe = TChromiumProcess::FindExecutable();
    if (exe.isEmpty()) {
        const QString chosen = qEnvironmentVariable("BILDORO_CHROMIUM");
        throw TBrowserError(
            chosen.isEmpty()
                ? QStringLiteral("No browser found: none of chromium, chromium-browser, google-chrome "
                                 "is on PATH (BILDORO_CHROMIUM may name another)")
                : QStringLiteral("No browser found: BILDORO_CHROMIUM names \"%1\", which is not an "
                                 "executable on PATH")
                      .arg(chosen));
    }
    auto process = std::make_unique<TChromiumProcess>();
    process->Start(exe, extraSwitches);
    std::shared_ptr<TDevToolsClient> client = TDevToolsClient::Over(std::move(process));
    try {
        // Learnt early: the first page's set-up needs it.
        client->AskUserAgent();
        // Pages never save downloads anywhere.
        client->Send(QStringLiteral("Browser.setDownloadBehavior"),
                     {{QStringLiteral("behavior"), QStringLiteral("deny")}});
    } catch (const TBrowserError&) {
        // It died at once; DeathReason() says so, and the first command of the caller fails with it.
    }
    return client;
}

std::shared_ptr<TDevToolsClient> TBrowser::Client() {
    if (std::shared_ptr<TDevToolsClient> running = Running()) return running;
    std::shared_ptr<TDevToolsClient> client = m_launch();
    m_client = client;
    return client;
}

void TBrowser::End(const QString& reason) {
    if (std::shared_ptr<TDevToolsClient> running = Running()) running->Terminate(reason);
}

std::shared_ptr<TDevToolsClient> TBrowser::Running() const {
    std::shared_ptr<TDevToolsClient> client = m_client.lock();
    return client && client->IsAlive() ? client : nullptr;
}
