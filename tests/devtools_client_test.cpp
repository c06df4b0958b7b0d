// The DevTools client: replies matched to their commands, errors and silence raised, events routed by
// session, and a browser that dies answering everything still pending.
#include "devtools_client.h"
#include "browser_error.h"
#include "chromium_process.h"
#include "fake_transport.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// Runs the test with BILDORO_CHROMIUM naming a stand-in browser (a shell script on the pipe's fds 3 and 4).
class FakeBrowser {
  public:
    // Reads the old value before overwriting it so that the destructor can put it back, then
    // points BILDORO_CHROMIUM at the script just written into the temporary folder.
    explicit FakeBrowser(const QByteArray& body) {
        m_path = WriteShellScript(m_dir.filePath(QStringLiteral("fake-browser")), body);
        m_old = qgetenv("BILDORO_CHROMIUM");
        qputenv("BILDORO_CHROMIUM", QFile::encodeName(m_path));
    }
    // A null value means the variable was unset before, so it is unset again rather than left set
    // to an empty value. The folder and its script go only after this body has run, because
    // members are destroyed after it.
    ~FakeBrowser() {
        if (m_old.isNull())
            qunsetenv("BILDORO_CHROMIUM");
        else
            qputenv("BILDORO_CHROMIUM", m_old);
    }

  private:
    QTemporaryDir m_dir;
    QString m_path;
    QByteArray m_old;
};

// Spins the Qt event loop for the given milliseconds, so that queued calls and deferred work can
// run.
void RunEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// ---- Over an in-memory transport ----

struct FakeClient {
    // The raw pointer is kept so the test can drive the transport, and ownership passes to the
    // client on the next line. This member must be declared before client, because the client is
    // built from it.
    TFakeTransport* fake = new TFakeTransport;  // owned by the client
    std::shared_ptr<TDevToolsClient> client =
        TDevToolsClient::Over(std::unique_ptr<TDevToolsTransport>(fake));
};

// The id of a command as sent; 0 when it has none.
int IdOf(const QJsonObject& command) {
    return command.value(QStringLiteral("id")).toInt();
}

// Replies come back in another order than their commands; a reply nobody waits for leaves nothing behind.
TEST(DevToolsClient, RepliesReachTheirOwnCommands) {
    FakeClient f;
    QStringList got;
    auto record = [&got](const char* name) {
        return [&got, name](const QJsonObject& r, const QString& e) {
            // On success the error string is empty, so each entry reads like "version=3".
            got << QString::fromLatin1(name) + QLatin1Char('=') + r.value(QStringLiteral("n")).toString() + e;
        };
    };
    f.client->Send(QStringLiteral("Target.getTargets"), {}, {}, nullptr, record("targets"));
    // Sent without a handler, this command is not counted as pending: four commands leave a count
    // of three.
    f.client->Send(QStringLiteral("Browser.setDownloadBehavior"));
    {
        // This context is destroyed at the end of the block, before any reply comes.
        QObject gone;
        f.client->Send(QStringLiteral("Page.enable"), {}, {}, &gone, record("gone"));
    }
    f.client->Send(QStringLiteral("Browser.getVersion"), {}, {}, nullptr, record("version"));
    EXPECT_EQ(f.client->PendingReplyCount(), 3);
    // Replies are sent in reverse order, and each carries its command's index as n.
    // Browser.getVersion (index 3) is answered before Target.getTargets (index 0), which gives
    // "version=3" and then "targets=0".
    for (int i = f.fake->commands.size() - 1; i >= 0; --i)
        f.fake->Reply(IdOf(f.fake->commands[i]), {{QStringLiteral("n"), QString::number(i)}});
    ASSERT_TRUE(f.client->PumpUntil([&] { return got.size() == 2; }, 1000));
    EXPECT_EQ(got, (QStringList{QStringLiteral("version=3"), QStringLiteral("targets=0")}));
    EXPECT_EQ(f.client->PendingReplyCount(), 0);  // the one whose context died was dropped too
}

// What a command's handler is told, waiting in the event loop for at most 10 s.
TBrowserFailure ErrorOf(TDevToolsClient& client, const QString& method, const QString& session = {},
                        int timeoutMs = 0, const std::function<void()>& meanwhile = {}) {
    // Starts from Other with "(no call)", so a handler that is never called cannot pass as a clean
    // None.
    TBrowserFailure error(TBrowserFailure::Other, QStringLiteral("(no call)"));
    QEventLoop loop;
    client.Send(
        method, {}, session, nullptr,
        [&](const QJsonObject&, const TBrowserFailure& e) {
            error = e;
            loop.quit();
        },
        timeoutMs);
    // Runs after Send, so that events it makes arrive can end the command while the loop below
    // waits.
    if (meanwhile) meanwhile();
    // A safety bound: if the handler never quits the loop, the loop ends after 10 s and the
    // initial value is returned.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    return error;
}

// A command ends with the browser's error (a crash told apart), after its own bound, or when its page's
// session is detached, each of its kind; a reply after that is dropped, and the client stays usable.
TEST(DevToolsClient, CommandsEndWithAnErrorTheirBoundOrTheirSession) {
    FakeClient f;
    // Answers synchronously as each command is sent. A method matched by no branch, such as
    // Page.captureScreenshot, is never answered.
    f.fake->onCommand = [&](const QJsonObject& command) {
        const QString method = command.value(QStringLiteral("method")).toString();
        if (method == QLatin1String("Browser.getVersion"))
            return f.fake->Reply(IdOf(command), {{QStringLiteral("product"), QStringLiteral("Fake/1")}});
        const char* errors[][2] = {
            {"No.suchCommand", R"({"code":-32601,"message":"'No.suchCommand' wasn't found"})"},
            {"Page.crashing", R"({"code":-32000,"message":"Target crashed"})"}};
        // Errors arrive as raw JSON text with the command's own id, not through Reply.
        for (const auto& [name, error] : errors)
            if (method == QLatin1String(name))
                f.fake->Arrive(QStringLiteral(R"({"id":%1,"error":%2})")
                                   .arg(IdOf(command))
                                   .arg(QLatin1String(error))
                                   .toUtf8());
    };
    // Each row gives the expected kind, text and code. Both error rows come with a browser code,
    // yet only "Target crashed" is expected as PageCrashed. The screenshot row ends on its own 300
    // ms bound, with code 0.
    const struct {
        const char* method;
        int timeoutMs;
        TBrowserFailure::Kind kind;
        const char* text;
        int code;
    } cases[] = {
        {"No.suchCommand", 0, TBrowserFailure::Protocol, "'No.suchCommand' wasn't found", -32601},
        {"Page.crashing", 0, TBrowserFailure::PageCrashed, "Target crashed", -32000},
        {"Browser.getVersion", 0, TBrowserFailure::None, "", 0},
        {"Page.captureScreenshot", 300, TBrowserFailure::NoAnswer,
         "Chromium did not answer Page.captureScreenshot within 300 ms", 0},
    };
    for (const auto& c : cases) {
        // Every case runs in session "S", so the detach of S further down concerns these commands.
        const TBrowserFailure error =
            ErrorOf(*f.client, QString::fromLatin1(c.method), QStringLiteral("S"), c.timeoutMs);
        EXPECT_EQ(error.kind, c.kind) << c.method;
        EXPECT_EQ(error.text, QString::fromLatin1(c.text)) << c.method;
        EXPECT_EQ(error.code, c.code) << c.method;
    }
    EXPECT_TRUE(f.client->IsAlive());
    EXPECT_EQ(f.client->PendingReplyCount(), 0);
    // This answers the screenshot command after its bound has ended it; the pending count checked
    // further down shows the reply left nothing behind.
    f.fake->Reply(IdOf(f.fake->commands.last()), {});  // too late: dropped

    // Another page's command (session T) is not touched by S's end.
    f.client->Send(QStringLiteral("Page.other"), {}, QStringLiteral("T"), nullptr, [](auto&, auto&) {});
    const TBrowserFailure closed =
        ErrorOf(*f.client, QStringLiteral("Page.captureScreenshot"), QStringLiteral("S"), 0, [&] {
            // The detach event carries no top-level sessionId; the session that ended is named
            // only in its params.
            f.fake->Arrive(QJsonObject{
                {QStringLiteral("method"), QStringLiteral("Target.detachedFromTarget")},
                {QStringLiteral("params"), QJsonObject{{QStringLiteral("sessionId"), QStringLiteral("S")}}}});
        });
    EXPECT_EQ(closed.kind, TBrowserFailure::PageClosed);
    EXPECT_EQ(closed.text, QStringLiteral("The page was closed during Page.captureScreenshot"));
    EXPECT_EQ(f.client->PendingReplyCount(), 1);

    // A frame's session (F, a child of T) ends on its parent's session: the event goes to T's handler,
    // F's commands fail at once, and F's handler hears nothing more; T's command still waits.
    QStringList heard;
    // T's handler records each event's method and the sessionId in its params.
    f.client->SetSessionHandler(QStringLiteral("T"), nullptr, [&](const QString& m, const QJsonObject& p) {
        heard << m + QLatin1Char(' ') + p.value(QStringLiteral("sessionId")).toString();
    });
    f.client->SetSessionHandler(QStringLiteral("F"), nullptr, [&](const QString& m, const QJsonObject&) {
        heard << QStringLiteral("F: ") + m;
    });
    const TBrowserFailure frameGone =
        ErrorOf(*f.client, QStringLiteral("Runtime.getHeapUsage"), QStringLiteral("F"), 0, [&] {
            // The detach of F arrives inside T's session, with F named in its params.
            f.fake->Arrive(QByteArray(
                R"({"method":"Target.detachedFromTarget","sessionId":"T","params":{"sessionId":"F"}})"));
            // An event for F that comes after F was detached.
            f.fake->Arrive(QByteArray(R"({"method":"Page.late","sessionId":"F","params":{}})"));
        });
    EXPECT_EQ(frameGone.kind, TBrowserFailure::PageClosed);
    EXPECT_EQ(frameGone.text, QStringLiteral("The page was closed during Runtime.getHeapUsage"));
    // The predicate is never true, so this simply pumps for 50 ms to give the late event a chance
    // to be delivered.
    f.client->PumpUntil([] { return false; }, 50);  // the late event, if it were delivered
    EXPECT_EQ(heard, QStringList{QStringLiteral("Target.detachedFromTarget F")});
    EXPECT_EQ(f.client->PendingReplyCount(), 1);
}

TEST(DevToolsClient, EventsGoToTheirSessionOnly) {
    FakeClient f;
    // All of these arrive before any handler is set. The expectations below show they still reach
    // handlers set before pumping. S3 has no handler, and the unparseable line does not stop the
    // messages after it.
    for (const char* message : {R"({"method":"Page.a","sessionId":"S1","params":{"n":1}})",
                                R"({"method":"Page.b","sessionId":"S3","params":{"n":3}})",
                                R"({"method":"Target.detachedFromTarget","params":{"sessionId":"S2"}})",
                                R"({"method":"Page.c","sessionId":"S4","params":{}})", "not a message",
                                R"({"method":"Page.done","sessionId":"S1","params":{}})"})
        f.fake->Arrive(QByteArray(message));
    QStringList s1, s2;
    f.client->SetSessionHandler(QStringLiteral("S1"), nullptr, [&](const QString& m, const QJsonObject& p) {
        // Page.done has no "n", so toInt gives 0 and the entry reads "Page.done0".
        s1 << m + QString::number(p.value(QStringLiteral("n")).toInt());
    });
    // S2's detach has no top-level sessionId, yet it reaches S2's handler through the sessionId in
    // its params.
    f.client->SetSessionHandler(QStringLiteral("S2"), nullptr, [&](const QString& m, const QJsonObject& p) {
        s2 << m + QLatin1Char(' ') + p.value(QStringLiteral("sessionId")).toString();
    });
    bool gone = false;
    {
        QObject context;
        f.client->SetSessionHandler(QStringLiteral("S4"), &context,
                                    [&](const QString&, const QJsonObject&) { gone = true; });
    }
    ASSERT_TRUE(f.client->PumpUntil([&] { return s1.contains(QStringLiteral("Page.done0")); }, 1000));
    EXPECT_EQ(s1, (QStringList{QStringLiteral("Page.a1"), QStringLiteral("Page.done0")}));
    EXPECT_EQ(s2, QStringList{QStringLiteral("Target.detachedFromTarget S2")});
    EXPECT_FALSE(gone);  // its context was deleted
}

TEST(DevToolsClient, DeathAnswersEveryPendingCommandAndIsReportedOnce) {
    FakeClient f;
    // Every command ends the transport at once with this reason.
    f.fake->onCommand = [&](const QJsonObject&) { f.fake->End(QStringLiteral("Chromium exited")); };
    QStringList errors;
    int deaths = 0;
    QObject::connect(f.client.get(), &TDevToolsClient::Died, [&] { ++deaths; });
    // The client still accepts Page.two after Page.one's command ended the transport, so both wait
    // for the death that is processed while pumping.
    for (const char* m : {"Page.one", "Page.two"})
        f.client->Send(QString::fromLatin1(m), {}, {}, nullptr,
                       [&errors, m](const QJsonObject&, const TBrowserFailure& e) {
                           EXPECT_EQ(e.kind, TBrowserFailure::BrowserGone);
                           errors << QString::fromLatin1(m) + ": " + e.text;
                       });
    ASSERT_TRUE(f.client->PumpUntil([&] { return !f.client->IsAlive(); }, 1000));
    // Both handlers hear the reason, in the order the commands were sent.
    EXPECT_EQ(errors, (QStringList{QStringLiteral("Page.one: Chromium exited"),
                                   QStringLiteral("Page.two: Chromium exited")}));
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(f.client->DeathReason(), QStringLiteral("Chromium exited"));
    // Once the client is dead, Send throws whether or not a handler and a bound are given.
    EXPECT_THROW(f.client->Send(QStringLiteral("Page.three")), TBrowserError);
    EXPECT_THROW(f.client->Send(
                     QStringLiteral("Page.four"), {}, {}, nullptr, [](auto&, auto&) {}, 1000),
                 TBrowserError);
}

// ---- Against the real browser ----

TEST(DevToolsClient, UserAgentIsTheBrowsersOwnWithAWindow) {
    auto client = LaunchChromium();
    QString agent;
    bool known = false;
    // The callback gets the user agent once it is known, waiting up to 10 s.
    client->WhenUserAgentKnown(nullptr, 10000, [&](const QString& ua, const TBrowserFailure&) {
        agent = ua;
        known = true;
    });
    ASSERT_TRUE(client->PumpUntil([&] { return known; }, 10000));
    EXPECT_TRUE(agent.startsWith(QStringLiteral("Mozilla/5.0"))) << qPrintable(agent);
    EXPECT_TRUE(agent.contains(QStringLiteral(" Chrome/"))) << qPrintable(agent);
    EXPECT_FALSE(agent.contains(QStringLiteral("Headless"))) << qPrintable(agent);
}

// The pages of a run share one browser while it runs; one asked for after its end is a new one.
TEST(DevToolsClient, BrowserIsOneWhileItRuns) {
    TBrowser browser;
    // A new TBrowser has no running client until Client() is first called.
    EXPECT_EQ(browser.Running(), nullptr);  // started on demand only
    auto a = browser.Client();
    EXPECT_EQ(browser.Client().get(), a.get());
    // The process id tells the first browser apart from the one started after Terminate.
    const qint64 pid = a->BrowserProcessId();
    a->Terminate(QStringLiteral("ended by the test"));
    EXPECT_EQ(browser.Running(), nullptr);
    EXPECT_NE(browser.Client()->BrowserProcessId(), pid);
}

// ---- Launching, against stand-in programs on the pipe ----

TEST(DevToolsClient, NoBrowserFoundSaysWhereItLooked) {
    const QByteArray old = qgetenv("BILDORO_CHROMIUM");
    // A value that names no program, so the launch must fail.
    qputenv("BILDORO_CHROMIUM", "no-such-browser-here");
    try {
        LaunchChromium();
        ADD_FAILURE() << "launched";
    } catch (const TBrowserError& e) {
        // The message must name both the variable and the value it held.
        EXPECT_NE(std::string(e.what()).find("BILDORO_CHROMIUM"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("no-such-browser-here"), std::string::npos) << e.what();
    }
    qputenv("BILDORO_CHROMIUM", old);
}

TEST(DevToolsClient, BrowserThatQuitsAtOnceFailsTheFirstCommandWithTheReason) {
    // The script exits with status 3 as soon as it starts.
    FakeBrowser fake("exit 3");
    auto client = LaunchChromium();
    // The result is not checked here; the next line checks that the client is dead.
    client->PumpUntil([&] { return !client->IsAlive(); }, 10000);
    EXPECT_FALSE(client->IsAlive());
    try {
        client->Send(QStringLiteral("Target.createTarget"));
        ADD_FAILURE() << "sent";
    } catch (const TBrowserError& e) {
        // The message starts with the command and "Chromium", followed by the reason.
        EXPECT_NE(std::string(e.what()).find("Cannot send Target.createTarget: Chromium"), std::string::npos)
            << e.what();
    }
}

// The trace shows what was sent and received, never what the user handed over for a site or a site sent.
TEST(DevToolsClient, TraceMasksHeadersCookiesAndCredentials) {
    // Each pair is a message and its expected trace. Keys in the expected text are sorted, as
    // QJsonObject stores them: the cookie's "name", "url", "value". Header values, cookie values,
    // user name, password and postData become "***", while url, name, requestId and response stay
    // as they are.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"method":"Network.setExtraHTTPHeaders","params":{"headers":{"X-Key":"k1"}}})",
         R"({"method":"Network.setExtraHTTPHeaders","params":{"headers":{"X-Key":"***"}}})"},
        {R"({"method":"Network.setCookies","params":{"cookies":[{"name":"c","value":"v1","url":"http://a/"}]}})",
         R"({"method":"Network.setCookies","params":{"cookies":[{"name":"c","url":"http://a/","value":"***"}]}})"},
        {R"({"method":"Fetch.continueRequest","params":{"headers":[{"name":"Cookie","value":"v2"}],"requestId":"1"}})",
         R"({"method":"Fetch.continueRequest","params":{"headers":[{"name":"Cookie","value":"***"}],"requestId":"1"}})"},
        {R"({"method":"Fetch.continueWithAuth","params":{"authChallengeResponse":{"password":"p","response":"ProvideCredentials","username":"u"}}})",
         R"({"method":"Fetch.continueWithAuth","params":{"authChallengeResponse":{"password":"***","response":"ProvideCredentials","username":"***"}}})"},
        {R"({"method":"Network.requestWillBeSent","params":{"request":{"headers":{"Authorization":"Bearer t"},"postData":"secret","url":"http://a/"}}})",
         R"({"method":"Network.requestWillBeSent","params":{"request":{"headers":{"Authorization":"***"},"postData":"***","url":"http://a/"}}})"},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(DevToolsTraceText(QJsonDocument::fromJson(message).object()), QByteArray(shown));
}

TEST(DevToolsClient, LastHolderLettingGoWhileTheDeathIsReportedIsSafe) {
    // The script runs for 0.2 s and then exits with status 0, which the client sees as its death.
    FakeBrowser fake("sleep 0.2; exit 0");
    auto client = LaunchChromium();
    bool destroyed = false;
    QObject::connect(client.get(), &QObject::destroyed, [&] { destroyed = true; });
    // Drops the last shared_ptr from inside the Died signal, while the death is still being
    // reported.
    QObject::connect(client.get(), &TDevToolsClient::Died, [&] { client.reset(); });
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // The loop ends when the client is destroyed, or after the 10 s bound.
    QObject::connect(client.get(), &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(client);
    EXPECT_TRUE(destroyed);
    // Lets any work still queued after the destruction run before the test ends.
    RunEventLoop(10);
}

}  // namespace
