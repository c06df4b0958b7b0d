// bildoro-batch as a user runs it: exit status, result lines, parallel pages, and its clear messages.
#include "batch_process.h"
#include "chromium_process.h"
#include "devtools_client.h"
#include "html_report.h"
#include "local_http_server.h"
#include "picture_outputs.h"
#include "picture_samples.h"
#include "test_pages.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <csignal>

namespace {

// A port on this machine where nothing listens.
quint16 UnusedPort() {
    // The probe listens on port 0, so the system picks a free port on localhost. The probe closes
    // when the lambda returns, which leaves that port with no listener. The value is static, so
    // every call in one test run gets the same port. The failed-list check depends on this: it
    // rebuilds the expected text with a second call and must get the number the row used.
    static const quint16 port = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        return probe.serverPort();
    }();
    return port;
}

// Each test gets a fresh server and temporary folder, and both are destroyed when the test ends.
// Tests add routes of their own on top of the six colour pages SetUp registers. The second-run
// test relies on AddRoute on an existing path replacing the page served there.
class BatchCliTest : public ::testing::Test {
  protected:
    // The six pages /red, /green, /blue, /yellow, /black and /white are what several tests load as
    // an ordinary row, such as /red, /blue or /green.
    void SetUp() override {
        for (const char* c : {"red", "green", "blue", "yellow", "black", "white"})
            server.AddRoute(QStringLiteral("/") + c, ColourPage(c));
    }

    // Every call writes the same list.csv. QFile's WriteOnly truncates, so a test that calls this
    // in a loop gets only the newest rows. Each row is "address;picture" ended by CRLF. The file
    // is closed when f leaves scope, before the path is returned, so the process reads complete
    // content. EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's ASSERT macros need a
    // void function.
    QString WriteList(const QStringList& lines) {
        const QString path = dir.path() + QStringLiteral("/list.csv");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        for (const QString& l : lines) f.write((l + QStringLiteral("\r\n")).toUtf8());
        return path;
    }

    LocalHttpServer server;
    QTemporaryDir dir;
};

// Six pages with three jobs at once: every row must get its own result line, one file, and a count
// in the summary.
TEST_F(BatchCliTest, ParallelPagesWriteEveryRow) {
    QStringList lines;
    for (const char* c : {"red", "green", "blue", "yellow", "black", "white"})
        lines << server.Url(QStringLiteral("/") + c) + u';' + QString::fromLatin1(c);
    // Two levels of this path do not exist yet, so the run must create the whole chain before
    // writing.
    const QString out = dir.path() + QStringLiteral("/new/pics");  // made when missing
    const BatchProcess r = RunBatchProcess(
        {WriteList(lines), QStringLiteral("-o"), out, QStringLiteral("--jobs"), QStringLiteral("3")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
    // One "ok: " line per row. A row written twice or dropped by the parallel jobs would change
    // this count.
    EXPECT_EQ(r.out.count(QStringLiteral("ok: ")), 6);
    EXPECT_TRUE(r.out.contains(QStringLiteral("6 rows: 6 ok, 0 failed")));
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 6);
    EXPECT_LE(r.err.count(QStringLiteral("fonts-noto-cjk")), 1);  // said once per run, not per page
    // No file with the .$$$ extension may be left among the pictures once the run has ended.
    EXPECT_TRUE(QDir(out).entryList({QStringLiteral("*.$$$")}, QDir::Files).isEmpty());
}

// Both rows fail, for different reasons. ftp: is a scheme the program does not load. "../b" is a
// picture name that would climb out of the output folder. Any failed row makes the exit status 1.
TEST_F(BatchCliTest, FailedRowsGiveExitStatusOneAndReasons) {
    const QString list = WriteList(
        {QStringLiteral("ftp://x/;a"), server.Url(QStringLiteral("/blue")) + QStringLiteral(";../b")});
    const BatchProcess r = RunBatchProcess({list, QStringLiteral("-o"), dir.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out.count(QStringLiteral("failed: ")), 2) << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains(QStringLiteral("An address with the scheme ftp: is not loaded")))
        << qPrintable(r.out);
    EXPECT_TRUE(r.out.contains(QStringLiteral("2 rows: 0 ok, 2 failed")));
    // In a German locale the program's own messages are German; a row's line stays English, reason and all,
    // like the report that keeps it.
    QProcessEnvironment german = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides every other locale variable, so the child process runs in German whatever
    // the machine's own setting.
    german.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8"));
    // The program's own summary is translated, but each "failed:" line must still end with its
    // English stage in parentheses, either (load) or (check).
    const BatchProcess de = RunBatchProcess({list, QStringLiteral("-o"), dir.path()}, german);
    EXPECT_TRUE(de.out.contains(QStringLiteral("2 Zeilen: 0 ok, 2 fehlgeschlagen"))) << qPrintable(de.out);
    for (const QString& line : de.out.split(u'\n'))
        if (line.startsWith(QStringLiteral("failed: ")))
            EXPECT_TRUE(line.endsWith(QStringLiteral("(load)")) || line.endsWith(QStringLiteral("(check)")))
                << qPrintable(line);
    EXPECT_TRUE(de.out.contains(QStringLiteral("uses \"..\" and leads out of the output folder")))
        << qPrintable(de.out);
}

// Exit status 3 is for a file, folder, browser or proxy that cannot be used. Status 2 is for
// options the command line gets wrong. Each case names a piece of the message that stderr must
// contain.
TEST_F(BatchCliTest, ClearMessagesForBadInput) {
    const QString list = WriteList({server.Url(QStringLiteral("/red")) + QStringLiteral(";a")});
    struct Case {
        QStringList args;
        int exitCode;
        QString message;
    };
    // A plain file here means "file/sub" cannot be created as a folder, which gives the "cannot be
    // made" case.
    QFile blocker(dir.path() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // Each case is run on its own and fails before any capture. Examples are a zero --jobs, a
    // shard number above its count (3/2) or zero (0/2), a negative --retry, --scale 9 outside 1 to
    // 4, and a Host header the browser sets itself. The last case points --proxy at the unused
    // port.
    const Case cases[] = {
        {{dir.path() + QStringLiteral("/none.csv"), QStringLiteral("-o"), dir.path()},
         3,
         QStringLiteral("File %1/none.csv cannot be opened.").arg(dir.path())},
        {{list, QStringLiteral("-o"), dir.path() + QStringLiteral("/file/sub")},
         3,
         QStringLiteral("cannot be made")},
        {{list}, 2, QStringLiteral("-o FOLDER")},
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--jobs"), QStringLiteral("0")},
         2,
         QStringLiteral("--jobs")},
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--resolution"), QStringLiteral("640x480")},
         2,
         QStringLiteral("unknown resolution")},
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--resume")}, 2, QStringLiteral("--report")},
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--shard"), QStringLiteral("3/2")},
         2,
         QStringLiteral("--shard")},
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--shard"), QStringLiteral("0/2")},
         2,
         QStringLiteral("--shard")},
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--retry"), QStringLiteral("-1")},
         2,
         QStringLiteral("--retry")},
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--filter"), QStringLiteral("Smooth")},
         2,
         QStringLiteral("unknown filter 'Smooth' (exact or smooth)")},
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--format"), QStringLiteral("gif")},
         2,
         QStringLiteral("unknown format 'gif'")},
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--scale"), QStringLiteral("9")},
         2,
         QStringLiteral("--scale needs a number from 1 to 4")},
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--header"), QStringLiteral("X-Key=1")},
         2,
         QStringLiteral("is not of the form \"Name: value\"")},
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--cookies"),
          dir.path() + QStringLiteral("/none")},
         2,
         QStringLiteral("cannot be read")},
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--wait-for"), QStringLiteral("div[x")},
         2,
         QStringLiteral("is not a CSS selector")},
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--header"), QStringLiteral("Host: x")},
         2,
         QStringLiteral("the browser's own to set")},
        // Found before any page loads, not after each row's wait.
        {{list, QStringLiteral("-o"), dir.path(), QStringLiteral("--proxy"),
          QStringLiteral("http://127.0.0.1:%1").arg(UnusedPort())},
         3,
         QStringLiteral("does not answer")},
    };
    // Each case is a separate process. The arguments are printed with a failure, so it is clear
    // which case broke.
    for (const Case& c : cases) {
        const BatchProcess r = RunBatchProcess(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(c.args.join(u' '));
        EXPECT_TRUE(r.err.contains(c.message)) << qPrintable(r.err);
    }
    // BILDORO_CHROMIUM points at a browser path that does not exist. The run must end with status
    // 3 and name that path.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BILDORO_CHROMIUM"), QStringLiteral("/no/such/chromium"));
    const BatchProcess noBrowser = RunBatchProcess({list, QStringLiteral("-o"), dir.path()}, env);
    EXPECT_EQ(noBrowser.exitCode, 3);
    EXPECT_TRUE(noBrowser.err.contains(QStringLiteral("/no/such/chromium"))) << qPrintable(noBrowser.err);
    // The single row's picture is "a" and most runs above used dir as their output folder. This
    // checks that none of them got as far as writing a.jpg.
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/a.jpg")));
}

// The report's lines, each parsed; a line that is no JSON object fails the test, or is counted in `broken`.
QList<QJsonObject> ReportLines(const QString& path, int* broken = nullptr, bool cutOffLast = false) {
    // Opening failure is only an EXPECT, so a missing report gives an empty list. A size check in
    // the caller then fails.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << qPrintable(path);
    QList<QJsonObject> lines;
    // A report ends with '\n', so the split leaves an empty last piece; it is skipped along with
    // any blank line.
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        // With cutOffLast, any line that is not an object and does not end with '}' is dropped
        // silently, like the half-written line a killed run leaves. Other bad lines are counted in
        // broken when a counter is given. Otherwise ADD_FAILURE records them without stopping the
        // parse.
        if (doc.isObject())
            lines << doc.object();
        else if (cutOffLast && !line.endsWith('}'))
            continue;
        else if (broken)
            ++*broken;
        else
            ADD_FAILURE() << "not a JSON object: " << line.constData();
    }
    return lines;
}

// Returns the first line for the row, optionally limited to one status, or an empty object when
// there is none. toInt(-1) means a row given as a string, a fraction or a number beyond int never
// matches, not even row 0. An empty result's value() is undefined, so the caller's comparisons
// fail instead of crashing.
QJsonObject LineOfRow(const QList<QJsonObject>& lines, int row, const QString& status = {}) {
    for (const QJsonObject& o : lines)
        if (o.value("row").toInt(-1) == row && (status.isEmpty() || o.value("status").toString() == status))
            return o;
    return {};
}

// Four rows with two jobs. One page has a UTF-8 title. One page is busy on its first request. One
// address is of a scheme that is refused. One is a port where nothing listens. The run must report
// each of them, retry only what can pass, and list the failures.
TEST_F(BatchCliTest, ReportRetriesAndFailedList) {
    server.AddRoute(QStringLiteral("/titled"),
                    Page("x", "<title>Red \xc3\xa4</title><style>body{background:red}</style>"));
    server.AddRoute(QStringLiteral("/flaky"), ColourPage("green"));
    // Only the first request for /flaky gets the busy answer. The second gets the green page.
    server.SetBusyFirst(QStringLiteral("/flaky"), 1);
    const QString list = WriteList({server.Url(QStringLiteral("/titled")) + QStringLiteral(";good"),
                                    server.Url(QStringLiteral("/flaky")) + QStringLiteral(";flaky"),
                                    QStringLiteral("javascript:void(0);refused"),
                                    QStringLiteral("http://127.0.0.1:%1/;down").arg(UnusedPort())});
    const QString report = dir.filePath(QStringLiteral("report.jsonl"));
    const QString failed = dir.filePath(QStringLiteral("failed.csv"));
    const BatchProcess r = RunBatchProcess(
        {list, QStringLiteral("-o"), dir.filePath(QStringLiteral("out")), QStringLiteral("--report"), report,
         QStringLiteral("--failed-list"), failed, QStringLiteral("--jobs"), QStringLiteral("2")});
    // Two of the four rows fail, so the status is 1 even though the retried row ends ok.
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out + r.err);
    const QList<QJsonObject> lines = ReportLines(report);
    // Four rows give exactly four lines. A row's retries add to its attempts count, not to the
    // number of lines.
    ASSERT_EQ(lines.size(), 4) << qPrintable(r.out);
    const QJsonObject good = LineOfRow(lines, 0), flaky = LineOfRow(lines, 1);
    const QJsonObject refused = LineOfRow(lines, 2), down = LineOfRow(lines, 3);
    EXPECT_EQ(good.value("status").toString(), "ok");
    // 320x240 is the thumbnail size when no size option is given; the same size appears across the
    // capture test.
    EXPECT_EQ(good.value("width").toInt(), 320);
    EXPECT_EQ(good.value("height").toInt(), 240);
    // The bytes field must equal the size of the file actually written, good.jpg in the out
    // folder.
    EXPECT_EQ(good.value("bytes").toInteger(),
              QFileInfo(dir.filePath(QStringLiteral("out/good.jpg"))).size());
    EXPECT_EQ(good.value("http_status").toInt(), 200);
    EXPECT_EQ(good.value("title").toString(), QStringLiteral("Red ä"));
    EXPECT_TRUE(good.value("consent").isNull());
    // Busy once, then there: ok on the second attempt, after the other rows.
    EXPECT_EQ(flaky.value("status").toString(), "ok") << qPrintable(r.out);
    EXPECT_EQ(flaky.value("attempts").toInt(), 2);
    // Two requests reach the server for /flaky: the busy one and the retry.
    EXPECT_EQ(server.RequestsFor(QStringLiteral("/flaky")).size(), 2);
    // A refused address does not pass: tried once. A server that is not there may: tried twice.
    EXPECT_EQ(refused.value("status").toString(), "failed");
    EXPECT_EQ(refused.value("attempts").toInt(), 1);
    EXPECT_EQ(refused.value("stage").toString(), "load");
    // The port from UnusedPort refuses connections, and the browser's error is kept as the reason.
    // It is retried once, so the row has two attempts.
    EXPECT_EQ(down.value("attempts").toInt(), 2);
    EXPECT_EQ(down.value("reason").toString(), "net::ERR_CONNECTION_REFUSED");
    QFile f(failed);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The failed list holds the failed rows exactly as given, in list order, with CRLF endings, so
    // it can serve as the list of a later run.
    EXPECT_EQ(f.readAll(), QStringLiteral("javascript:void(0);refused\r\nhttp://127.0.0.1:%1/;down\r\n")
                               .arg(UnusedPort())
                               .toUtf8());
}

// The JPEG's first luminance quantizer (16 scaled by the quality: 8 at 75, 27 at 30), and the leading bytes
// of a file.
int FirstQuantizer(const QByteArray& jpeg) {
    // "\xff\xdb" is the JPEG define-quantization-table marker. A file without it gives -1.
    const qsizetype dqt = jpeg.indexOf("\xff\xdb");
    // The first table value sits 5 bytes past the marker: 2 marker bytes, 2 length bytes, then one
    // precision/table-id byte. quint8 keeps a byte above 127 positive, since QByteArray::at
    // returns a char.
    return dqt < 0 ? -1 : quint8(jpeg.at(dqt + 5));
}
QByteArray Head(const QString& file, int bytes) {
    QFile f(file);
    // Returns at most `bytes` from the start, or an empty array when the file cannot be opened.
    // With 1 << 20 it reads the whole of a WebP file up to 1 MiB.
    return f.open(QIODevice::ReadOnly) ? f.read(bytes) : QByteArray();
}

// Each capture control seen from the pages and in the files, in five runs of their own options: a server
// that answers green only to the header, cookies and credentials, the user agent it sees, a proxy asked for a
// name that does not resolve; a block that comes 2.5 s after the load, a hidden overlay, the dark scheme; a
// tall page whole; one element of a phone's page; a high-density capture kept beside its thumbnail.
TEST_F(BatchCliTest, CaptureControlsShapeWhatIsTakenAndWritten) {
    // #00a000 is the colour g below, (0, 160, 0). Red is what the server sends when the required
    // header is missing.
    const QByteArray green = ColourPage("#00a000"), red = ColourPage("#a00000");
    for (const char* path : {"/hdr", "/ck", "/ckfile", "/auth", "/ua", "/green"})
        server.AddRoute(QString::fromLatin1(path), green);
    // The page is served green only when the named request header carries the given value;
    // otherwise the red page comes with the given status.
    server.SetRequired(QStringLiteral("/hdr"), "x-key", "1", 200, red);
    server.SetRequired(QStringLiteral("/ck"), "cookie", "k=v", 200, red);
    // /ck needs the cookie from --cookie, and /ckfile the one read from the cookie file written
    // below (f=w).
    server.SetRequired(QStringLiteral("/ckfile"), "cookie", "f=w", 200, red);
    // The 401 answer with a Basic challenge is what makes the browser send the --auth credentials
    // at all.
    server.SetRequired(QStringLiteral("/auth"), "authorization", "Basic dTpw", 401, red,
                       "WWW-Authenticate: Basic realm=\"bildoro\"\r\n");
    // Every page of the second run has the element it waits for; /late only 2.5 s after its load.
    const QByteArray mark = "<div id=late style='width:4px;height:4px'></div>";
    // /late stays red until 2500 ms after its load event. Then a full-height green #late replaces
    // the body, so green at the centre proves the capture waited for it.
    server.AddRoute(QStringLiteral("/late"),
                    Page("<script>onload=()=>setTimeout(()=>document.body.innerHTML=\"<div id=late "
                         "style='height:100vh;background:#00a000'></div>\",2500)</script>",
                         "<style>body{margin:0;background:#a00000}</style>"));
    // A fixed magenta layer covers the whole view. The thumbnail is green only if --hide .ov
    // removed it.
    server.AddRoute(QStringLiteral("/overlay"),
                    Page(mark + "<div class=ov style='position:fixed;inset:0;background:#f0f'></div>",
                         "<style>body{margin:0;background:#00a000}</style>"));
    // Blue (b, 0/0/160) appears only when the page is told the colour scheme is dark; otherwise it
    // stays red.
    server.AddRoute(QStringLiteral("/dark"),
                    Page(mark,
                         "<style>body{margin:0;background:#a00000}"
                         "@media (prefers-color-scheme:dark){body{background:#0000a0}}</style>"));
    // The page is 3900 + 100 = 4000 px tall. The capture is 1024 px wide (late.full.png checks
    // 1024x768), so the whole page scales to 320 x 4000 * 320 / 1024 = 320x1250. The last 100 px
    // become about 31 px of blue at the bottom.
    server.AddRoute(QStringLiteral("/tall"), Page("<div style='height:3900px;background:#00a000'></div>"
                                                  "<div style='height:100px;background:#0000a0'></div>",
                                                  "<style>body{margin:0}</style>"));
    // The box is green only under a 500 px wide view. Its 200x100 element scales to a 320x160
    // thumbnail whose centre is (160, 80).
    server.AddRoute(
        QStringLiteral("/phone"),
        Page("<div id=box style='width:200px;height:100px;margin:40px'></div>",
             "<meta name=viewport content='width=device-width'><style>#box{background:#a00000}@media "
             "(max-width:500px){#box{background:#00a000}}"
             "</style>"));
    const QString cookies = dir.filePath(QStringLiteral("cookies.txt"));
    {
        QFile f(cookies);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tf\tw\n");
    }
    struct Row {
        QString url;
        QString file;  // the thumbnail's name in the run's folder
        QPoint at;     // where its colour is looked at (x, y; negative y from the bottom)
        QColor colour;
        QSize size;          // of the thumbnail
        QStringList beside;  // more files written for the row, with their width (0: not looked at)
    };
    struct Run {
        QStringList args;
        QList<Row> rows;
    };
    // g and b are the two expected colours. Pages are judged with NearColour, not by equality.
    const QColor g(0, 160, 0), b(0, 0, 160);
    // u ends with '/'. u.chopped(1) drops it so the test server itself is given as --proxy in the
    // first run.
    const QString u = server.Url(QStringLiteral("/"));
    // Five runs, each with its own options and folder run0 to run4. The checks after the loop
    // refer to run1 (--widths 100 and --keep-capture in PNG) and run4 (--scale 2 and --quality 30)
    // by these names.
    const QList<Run> runs = {
        {{QStringLiteral("--header"), QStringLiteral("X-Key: 1"), QStringLiteral("--cookie"),
          QStringLiteral("k=v"), QStringLiteral("--cookies"), cookies, QStringLiteral("--auth"),
          QStringLiteral("u:p"), QStringLiteral("--user-agent"), QStringLiteral("BildoroTest/1"),
          QStringLiteral("--proxy"), u.chopped(1)},
         {{u + QStringLiteral("hdr"), QStringLiteral("hdr.jpg"), {160, 120}, g, {320, 240}, {}},
          {u + QStringLiteral("ck"), QStringLiteral("ck.jpg"), {160, 120}, g, {320, 240}, {}},
          {u + QStringLiteral("ckfile"), QStringLiteral("ckfile.jpg"), {160, 120}, g, {320, 240}, {}},
          {u + QStringLiteral("auth"), QStringLiteral("auth.jpg"), {160, 120}, g, {320, 240}, {}},
          {QStringLiteral("http://nosuch.invalid/green"),
           QStringLiteral("green.jpg"),
           {160, 120},
           g,
           {320, 240},
           {}}}},
        {{QStringLiteral("--wait-for"), QStringLiteral("#late"), QStringLiteral("--delay"),
          QStringLiteral("300"), QStringLiteral("--hide"), QStringLiteral(".ov"), QStringLiteral("--dark"),
          QStringLiteral("--format"), QStringLiteral("png"), QStringLiteral("--widths"),
          QStringLiteral("100"), QStringLiteral("--keep-capture")},
         {{u + QStringLiteral("late"),
           QStringLiteral("late.png"),
           {160, 120},
           g,
           {320, 240},
           {QStringLiteral("late.100.png"), QStringLiteral("late.full.png")}},
          {u + QStringLiteral("overlay"), QStringLiteral("overlay.png"), {160, 120}, g, {320, 240}, {}},
          {u + QStringLiteral("dark"), QStringLiteral("dark.png"), {160, 120}, b, {320, 240}, {}}}},
        {{QStringLiteral("--full-page"), QStringLiteral("--format"), QStringLiteral("png")},
         {{u + QStringLiteral("tall"), QStringLiteral("tall.png"), {160, -3}, b, {320, 1250}, {}}}},
        {{QStringLiteral("--element"), QStringLiteral("#box"), QStringLiteral("--mobile"),
          QStringLiteral("--format"), QStringLiteral("webp"), QStringLiteral("--quality"),
          QStringLiteral("50")},
         {{u + QStringLiteral("phone"), QStringLiteral("phone.webp"), {160, 80}, g, {320, 160}, {}}}},
        {{QStringLiteral("--scale"), QStringLiteral("2"), QStringLiteral("--keep-capture"),
          QStringLiteral("--quality"), QStringLiteral("30")},
         {{u + QStringLiteral("green"),
           QStringLiteral("green.jpg"),
           {160, 120},
           g,
           {320, 240},
           {QStringLiteral("green.full.jpg")}}}},
    };
    for (int i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        SCOPED_TRACE(run.args.join(u' ').toStdString());
        QStringList lines;
        // The picture name is the file name up to its first dot, for example late.png gives late.
        for (const Row& row : run.rows) lines << row.url + u';' + row.file.section(u'.', 0, 0);
        const QString out = dir.filePath(QStringLiteral("run%1").arg(i));
        // The list is rewritten for each run before the process starts, so a run sees only its own
        // rows.
        const BatchProcess r =
            RunBatchProcess(QStringList{WriteList(lines), QStringLiteral("-o"), out} + run.args);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
        for (const Row& row : run.rows) {
            const QString file = out + u'/' + row.file;
            // The phone's page is green only where the view is a phone's.
            const QImage picture =
                file.endsWith(QLatin1String(".webp")) ? DecodeWebp(Head(file, 1 << 20)) : QImage(file);
            ASSERT_EQ(picture.size(), row.size) << qPrintable(file);
            // A negative y counts from the bottom: in the 1250-high tall thumbnail, -3 gives y
            // 1247, inside the blue strip.
            const QPoint at(row.at.x(), row.at.y() < 0 ? picture.height() + row.at.y() : row.at.y());
            EXPECT_TRUE(NearColour(picture.pixelColor(at), row.colour))
                << qPrintable(file) << " " << qPrintable(picture.pixelColor(at).name());
            for (const QString& name : row.beside)
                EXPECT_TRUE(QFileInfo::exists(out + u'/' + name)) << qPrintable(name);
        }
    }
    // The pages' own sight: the user agent as given, a phone's for --mobile, and a name the proxy was asked
    // for; the proxy was asked for the list's hosts only, nothing of the browser's own.
    bool proxied = false;
    for (const LocalHttpServer::Request& request : server.Requests()) {
        proxied = proxied || request.path.startsWith("http://nosuch.invalid/");
        // A proxied HTTPS request is a CONNECT whose path is "host:port". A proxied HTTP request
        // has a whole address as its path. Any other request came straight to the server on
        // 127.0.0.1.
        const QString host =
            request.method == "CONNECT"          ? QString::fromLatin1(request.path).section(u':', 0, 0)
            : request.path.startsWith("http://") ? QUrl(QString::fromLatin1(request.path)).host()
                                                 : QStringLiteral("127.0.0.1");
        // Every request the server saw, across all five runs, must name one of the list's hosts,
        // so nothing else went through the proxy.
        EXPECT_TRUE(host == u"127.0.0.1" || host == u"nosuch.invalid") << request.path.constData();
        if (request.path.endsWith("/hdr")) EXPECT_EQ(request.Header("user-agent"), "BildoroTest/1");
        if (request.path.endsWith("/phone")) EXPECT_TRUE(request.Header("user-agent").contains("Mobile"));
    }
    // At least one request for nosuch.invalid reached the server as proxy, so the name was passed
    // on, not resolved by the browser.
    EXPECT_TRUE(proxied);
    // Files of their formats, qualities and sizes.
    EXPECT_TRUE(Head(dir.filePath(QStringLiteral("run1/late.png")), 8).startsWith("\x89PNG"));
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("run1/late.100.png"))).width(), 100);
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("run1/late.full.png"))).size(), QSize(1024, 768));
    // --scale 2 doubles the 1024x768 capture to 2048x1536, while the thumbnail stays 320x240.
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("run4/green.full.jpg"))).size(), QSize(2048, 1536));
    // Only the first 1000 bytes are read. A quantization table beyond them would give -1 and fail
    // the check.
    EXPECT_EQ(FirstQuantizer(Head(dir.filePath(QStringLiteral("run4/green.jpg")), 1000)), 27);
}

// What the user hands over for the rows goes to each row's own site: never to another site's pictures,
// scripts, fetches, frames (nor what those frames ask for) or the target of a redirect; --header-everywhere
// sends the headers to every site. The page's window shows nothing of the program's, whose consent library
// runs beside it.
TEST_F(BatchCliTest, WhatTheUserHandsOverGoesToTheRowsOwnSiteOnly) {
    const QString other = server.Url(QStringLiteral("localhost"), {});
    // From the row's own site, the page loads its own picture, then another site's picture,
    // script, frame and a picture that asks for credentials, and fetches from that site.
    server.AddRoute(
        QStringLiteral("/leak"),
        Page("<img src=/own.png><img src=" + other.toUtf8() + "/third.png><script src=" + other.toUtf8() +
             "/third.js></script><iframe src=" + other.toUtf8() + "/frame></iframe><img src=" +
             other.toUtf8() + "/auth.png><script>fetch('" + other.toUtf8() + "/fetch')</script>"));
    server.AddRoute(QStringLiteral("/frame"),
                    Page("<img src=" + server.Url(QStringLiteral("/from-frame.png")).toUtf8() + ">"));
    // /away answers 302 with no body. Its Location sends the browser to the other site's /landing.
    server.AddRoute(QStringLiteral("/away"), {}, "text/html", 0, 302);
    server.SetHeaders(QStringLiteral("/away"), "Location: " + other.toUtf8() + "/landing\r\n");
    server.AddRoute(QStringLiteral("/landing"), ColourPage("#00a000"));
    server.AddRoute(QStringLiteral("/auth.png"), PngOf(Qt::blue, QSize(8, 8)), "image/png");
    // The other site's picture answers 401 with a challenge. Credentials given for the row must
    // never be sent in reply.
    server.SetRequired(QStringLiteral("/auth.png"), "authorization", "Basic", 401, {},
                       "WWW-Authenticate: Basic realm=\"other\"\r\n");
    // Green where the page's window has no property a browser of its own would not have.
    server.AddRoute(QStringLiteral("/props"),
                    Page("<script>document.body.style.background = Object.getOwnPropertyNames(window).some("
                         "n => /bildoro|autoconsent/i.test(n)) ? '#a00000' : '#00a000'</script>"));
    // Each secret contains "s3", so one search finds any of them in a request.
    const QStringList secrets{"--header", "X-Secret: s3", "--cookie", "c=s3", "--auth", "u:s3"};
    // Two runs, the second with --header-everywhere. Requests are cleared before each run so its
    // counts stand alone.
    for (const bool everywhere : {false, true}) {
        server.ClearRequests();
        const QString out = dir.filePath(everywhere ? QStringLiteral("everywhere") : QStringLiteral("own"));
        const BatchProcess r =
            RunBatchProcess(QStringList{WriteList({server.Url(QStringLiteral("/leak")) + ";leak",
                                                   server.Url(QStringLiteral("/away")) + ";away",
                                                   server.Url(QStringLiteral("/props")) + ";props"}),
                                        "-o", out} +
                            secrets + (everywhere ? QStringList{"--header-everywhere"} : QStringList{}));
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
        EXPECT_TRUE(NearColour(CentreColour(out + QStringLiteral("/props.jpg")), QColor(0, 160, 0)));
        int own = 0, others = 0;
        for (const LocalHttpServer::Request& request : server.Requests()) {
            const bool ownSite = request.Header("host").startsWith("127.0.0.1:");
            const bool fromFrame = request.path == "/from-frame.png";
            SCOPED_TRACE(request.path.toStdString() + " " + request.Header("host").toStdString());
            // Cookies and credentials never leave the row's own site.
            if (!ownSite || fromFrame) {
                EXPECT_FALSE(request.Header("cookie").contains("s3"));
                EXPECT_TRUE(request.Header("authorization").isEmpty());
            }
            // Exactly three own-site requests come from the list: /leak, /own.png and the
            // redirecting /away. Each carries both the header and the cookie.
            if (request.path == "/leak" || request.path == "/own.png" || request.path == "/away") {
                ++own;
                EXPECT_EQ(request.Header("x-secret"), "s3");
                EXPECT_TRUE(request.Header("cookie").contains("c=s3"));
            } else if ((!ownSite || fromFrame) && request.method != "OPTIONS") {  // not a fetch's preflight
                ++others;
                // Another site receives the header only when --header-everywhere was given.
                EXPECT_EQ(request.Header("x-secret") == "s3", everywhere);
            }
        }
        EXPECT_EQ(own, 3);
        // At least six such requests are expected: the picture, script, frame, the frame's
        // picture, the picture asking for credentials, and the redirect's landing. The fetch may
        // add one more.
        EXPECT_GE(others, 6);  // picture, script, frame, its picture, credentials asked, landing (and fetch)
    }
}

// Pages whose content comes late: each thumbnail shows `colour` at its centre; a page that stays one colour
// is ok but marked blank.
TEST_F(BatchCliTest, LateContentIsWaitedForAndBlankPagesMarked) {
    struct Case {
        const char *path, *colour;
        bool blank;
        QByteArray page;
    };
    // Half the view red, about the centre, the rest white: not one colour.
    const QByteArray paintRed =
        "document.body.innerHTML=\"<div style='margin-top:20vh;height:60vh;background:red'></div>\"";
    // Each case names its expected centre colour and blank flag. The settle rules are what decide
    // those outcomes.
    const QList<Case> cases = {
        {"/white-then-red", "red", false,
         Page("", "<script>onload=()=>setTimeout(()=>{" + paintRed + "},1100)</script>")},
        {"/white", "white", true, ColourPage("white")},
        // Content fetched at the load event, answered 600 ms later (the first picture is not blank).
        {"/fetched-red", "red", false,
         Page("<div style='height:10vh;background:blue'></div>",
              "<script>onload=()=>fetch('/late-part').then(r=>r.text()).then(t=>{" + paintRed +
                  "})</script>")},
        // A request that never ends: captured at the settle bound, with what the page drew meanwhile.
        {"/never-ending-fetch", "blue", false,
         Page("<div "
              "style='margin-top:20vh;height:60vh;background:blue'></div><script>fetch('/never')</script>")},
    };
    // Its fourth argument delays the answer by 600 ms, the same way other tests delay /slow pages
    // and a 9000 ms /late.
    server.AddRoute(QStringLiteral("/late-part"), "x", "text/plain", 600);
    server.AddNeverAnswering(QStringLiteral("/never"));
    QStringList lines;
    for (const Case& c : cases) {
        server.AddRoute(QString::fromLatin1(c.path), c.page);
        // The picture name is the path without its leading slash, for example /white gives white.
        lines << server.Url(QString::fromLatin1(c.path)) + u';' + QString::fromLatin1(c.path + 1);
    }
    const QString report = dir.filePath(QStringLiteral("report.jsonl"));
    const BatchProcess r =
        RunBatchProcess({WriteList(lines), QStringLiteral("-o"), dir.path(), QStringLiteral("--report"),
                         report, QStringLiteral("--jobs"), QStringLiteral("2")});
    EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
    const QList<QJsonObject> reported = ReportLines(report);
    for (int i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const QImage thumbnail(dir.filePath(QString::fromLatin1(c.path + 1) + QStringLiteral(".jpg")));
        EXPECT_TRUE(NearColour(thumbnail.pixelColor(thumbnail.rect().center()), QColor(c.colour))) << c.path;
        // The blank flag must agree in two places: the report line, and whether the row's result
        // line says "blank".
        EXPECT_EQ(LineOfRow(reported, i).value("blank").toBool(), c.blank) << c.path;
        EXPECT_EQ(r.LineFor(QString::fromLatin1(c.path + 1)).contains(QStringLiteral("blank")), c.blank)
            << qPrintable(r.out);
    }
}

// Consent dialogs of common platforms are refused (or hidden) before the capture, and reported; with
// --keep-banners they stay.
TEST_F(BatchCliTest, ConsentDialogsAreRefusedUnlessKept) {
    // Every page in the list has its own consent platform, and the report must name that platform.
    const QList<ConsentPlatformPage> pages = ConsentPlatformPages();
    QStringList lines;
    for (const ConsentPlatformPage& p : pages) {
        server.AddRoute(p.path, p.page);
        // mid(9) drops the first 9 characters, the /consent/ prefix, so the picture takes the
        // page's own name.
        lines << server.Url(p.path) + u';' + p.path.mid(9);
    }
    // A picture under the same folder that arrives 400 ms late.
    server.AddRoute(QStringLiteral("/consent/slow.png"), PngOf(Qt::blue, QSize(8, 8)), "image/png", 400);
    // A page without a dialog is added last. Its row number is pages.size(), and it must report no
    // consent.
    lines << server.Url(QStringLiteral("/red")) + QStringLiteral(";none");
    const QString list = WriteList(lines), report = dir.filePath(QStringLiteral("report.jsonl"));
    for (const bool keep : {false, true}) {
        QStringList args{list,
                         QStringLiteral("-o"),
                         dir.filePath(keep ? "kept" : "refused"),
                         QStringLiteral("--report"),
                         report,
                         QStringLiteral("--jobs"),
                         QStringLiteral("2")};
        if (keep) args << QStringLiteral("--keep-banners");
        // The same report path serves both runs, so it is removed first. Otherwise lines from the
        // refused run would be found by LineOfRow in the kept run.
        QFile::remove(report);
        const BatchProcess r = RunBatchProcess(args);
        EXPECT_EQ(r.exitCode, 0) << qPrintable(r.out + r.err);
        const QList<QJsonObject> reported = ReportLines(report);
        for (int i = 0; i < pages.size(); ++i) {
            const QImage thumbnail(dir.filePath(keep ? "kept" : "refused") + u'/' + pages[i].path.mid(9) +
                                   ".jpg");
            const QColor centre = thumbnail.pixelColor(thumbnail.rect().center());
            // With --keep-banners the centre is the dialog's white; once it is refused it is the
            // page's green (0, 0xaa, 0).
            EXPECT_TRUE(NearColour(centre, keep ? QColor(Qt::white) : QColor(0, 0xaa, 0)))
                << qPrintable(pages[i].path) << " kept " << keep << " " << qPrintable(centre.name());
            const QJsonValue consent = LineOfRow(reported, i).value("consent");
            EXPECT_EQ(consent.isNull(), keep) << qPrintable(pages[i].path);
            if (!keep) {
                EXPECT_EQ(consent["platform"].toString().toStdString(), pages[i].platform)
                    << qPrintable(pages[i].path);
                EXPECT_TRUE(consent["handled"].toBool()) << qPrintable(pages[i].path);
            }
        }
        EXPECT_TRUE(LineOfRow(reported, int(pages.size())).value("consent").isNull());
    }
}

TEST_F(BatchCliTest, KilledRunResumesWithEveryRowDoneOnce) {
    QStringList rows;
    // Twelve pages each answered 250 ms late, so a run can be interrupted while rows are still
    // loading.
    for (int i = 0; i < 12; ++i) {
        server.AddRoute(QStringLiteral("/slow%1").arg(i), ColourPage("blue"), "text/html", 250);
        rows << server.Url(QStringLiteral("/slow%1").arg(i)) + QStringLiteral(";p%1").arg(i);
    }
    const QString list = WriteList(rows), report = dir.filePath(QStringLiteral("report.jsonl"));
    const QStringList args = {list, QStringLiteral("-o"), dir.filePath(QStringLiteral("out")),
                              QStringLiteral("--report"), report};
    // Ctrl-C before the first row ends: status 130, what was done and not reached, how to go on.
    QProcess early;
    // The C locale keeps the early run's messages English, so the text below can be matched.
    QProcessEnvironment english = QProcessEnvironment::systemEnvironment();
    english.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    early.setProcessEnvironment(english);
    // The binary is started directly with QProcess, not through RunBatchProcess, because the test
    // needs its process id to send SIGINT.
    early.start(QStringLiteral(BILDORO_BINARY_DIR "/cli/bildoro-batch"), args);
    ASSERT_TRUE(early.waitForStarted());
    // Polls every 10 ms, for up to 60 s, until the first page has been asked for. Its 250 ms delay
    // means no row has finished by then.
    for (int waited = 0; waited < 60000 && server.RequestsFor(QStringLiteral("/slow0")).isEmpty();
         waited += 10)
        QThread::msleep(10);
    ::kill(pid_t(early.processId()), SIGINT);
    ASSERT_TRUE(early.waitForFinished(30000));
    // 130 is 128 plus SIGINT's number 2, the usual shell status for a run ended by Ctrl-C.
    EXPECT_EQ(early.exitCode(), 130);
    const QByteArray said = early.readAllStandardError();
    EXPECT_TRUE(said.contains("0 rows done, 12 not reached") && said.contains("--resume"))
        << said.constData();
    // Requests are cleared here, so a row loaded only once after this point was loaded by the run
    // below and then skipped on resume.
    server.ClearRequests();
    QProcess first;
    first.start(QStringLiteral(BILDORO_BINARY_DIR "/cli/bildoro-batch"), args);
    ASSERT_TRUE(first.waitForStarted());
    // Waits, up to 60 s, until the report holds at least 1200 bytes, so some rows are done and
    // others are still under way.
    for (int waited = 0; waited < 60000 && QFile(report).size() < 1200; waited += 20) QThread::msleep(20);
    // Ctrl-C: the pages under way end, the summary and how to go on are said, status 130.
    ::kill(pid_t(first.processId()), SIGINT);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 130);
    EXPECT_TRUE(first.readAllStandardOutput().contains(" rows: "));
    EXPECT_TRUE(first.readAllStandardError().contains("--resume"));
    // Lines a report from elsewhere may hold: row numbers no list has, forged to make the reader allocate.
    const QList<QJsonObject> before = ReportLines(report, nullptr, true);
    {
        QFile f(report);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const QByteArray text = f.readAll();
        // The part after the last newline, a line cut off by the kill if there is one, is
        // truncated away. The forged lines go in its place.
        f.seek(text.lastIndexOf('\n') + 1);  // the forged lines take the place of a cut-off one
        f.resize(f.pos());
        // Each of these row values (a huge number, exponent forms, a negative, a fraction, a
        // string) must be ignored on resume without sizing anything by it.
        for (const char* row : {"300000000", "1e12", "1e300", "-1", "2.5", "\"3\""})
            f.write(QByteArray("{\"row\":") + row + ",\"status\":\"ok\",\"url\":\"x\",\"path\":\"y\"}\n");
        // Left without '}' or a newline, like a line a kill interrupted. The resumed run must drop
        // it.
        f.write("{\"row\":1,\"status\":\"ok\"");  // cut off by the kill
    }
    // A row done before whose picture is gone runs again.
    const QJsonObject gone = before.value(0);
    ASSERT_TRUE(QFile::remove(gone.value("path").toString()));
    const BatchProcess again = RunBatchProcess(args + QStringList{QStringLiteral("--resume")});
    EXPECT_EQ(again.exitCode, 0) << qPrintable(again.out + again.err);
    int broken = 0;
    // broken counts any line that is not an object. The forged lines are objects, so only a
    // surviving cut-off line would count.
    const QList<QJsonObject> after = ReportLines(report, &broken);
    EXPECT_EQ(broken, 0) << "the cut-off line is removed";
    for (int i = 0; i < 12; ++i) {
        int ok = 0;
        // Forged rows never match 0 to 11, because toInt(-1) rejects strings, fractions and
        // numbers beyond int.
        for (const QJsonObject& o : after) ok += o.value("row").toInt(-1) == i && o.value("status") == "ok";
        // One line per row, the row run again for its lost picture too.
        EXPECT_EQ(ok, 1) << "row " << i;
        // A row done before the kill is skipped, not loaded again.
        if (again.out.contains(QStringLiteral("skipped: ") +
                               server.Url(QStringLiteral("/slow%1 -> ").arg(i)))) {
            EXPECT_EQ(server.RequestsFor(QStringLiteral("/slow%1").arg(i)).size(), 1) << "row " << i;
        }
    }
    // The row whose picture was deleted ran again and succeeded, and its file exists again.
    EXPECT_TRUE(again.LineFor(gone.value("picture").toString()).startsWith(QStringLiteral("ok: ")));
    EXPECT_TRUE(QFileInfo::exists(gone.value("path").toString()));
    // Some rows were skipped and some were not, so resume neither redid everything nor skipped
    // everything.
    EXPECT_GT(again.out.count(QStringLiteral("skipped: ")), 0);
    EXPECT_LT(again.out.count(QStringLiteral("skipped: ")), 12);
}

// The bound of a warm browser: a page that sends nothing, and a server that answers only after the bound,
// each end their rows within the timeout and 5 s; a page captured after its bound whose document came still
// gives its status and title.
TEST_F(BatchCliTest, TheBoundIsABound) {
    // /dead never answers. /late answers after 9 s, beyond the 2 s timeout. /half is a 404 page
    // whose picture never arrives, so its load never completes.
    server.AddNeverAnswering(QStringLiteral("/dead"));
    server.AddRoute(QStringLiteral("/late"), ColourPage("green"), "text/html", 9000);
    server.AddNeverAnswering(QStringLiteral("/never.png"));
    server.AddRoute(QStringLiteral("/half"), Page("<img src='/never.png'>", "<title>Halb</title>"),
                    "text/html", 0, 404);
    // A first ordinary row, so the bounded rows run in a browser that is already started.
    QStringList rows{server.Url(QStringLiteral("/red")) + QStringLiteral(";warm")};
    for (int i = 0; i < 3; ++i)
        rows << server.Url(QStringLiteral("/dead?%1").arg(i)) + QStringLiteral(";dead%1").arg(i);
    rows << server.Url(QStringLiteral("/late")) + QStringLiteral(";late")
         << server.Url(QStringLiteral("/half")) + QStringLiteral(";half");
    const QString report = dir.filePath(QStringLiteral("bound.jsonl"));
    // --retry 0 gives one attempt per row, so load_ms measures a single bound.
    const BatchProcess r =
        RunBatchProcess({WriteList(rows), QStringLiteral("-o"), dir.filePath(QStringLiteral("out")),
                         QStringLiteral("--timeout"), QStringLiteral("2"), QStringLiteral("--retry"),
                         QStringLiteral("0"), QStringLiteral("--report"), report});
    const QList<QJsonObject> lines = ReportLines(report);
    ASSERT_EQ(lines.size(), rows.size()) << qPrintable(r.out + r.err);
    for (const QJsonObject& o : lines) {
        SCOPED_TRACE(o.value("picture").toString().toStdString());
        // Each row must end within the 2000 ms timeout plus 5000 ms.
        EXPECT_LT(o.value("load_ms").toDouble(), 2000 + 5000);
        if (o.value("picture") == "half") {
            EXPECT_EQ(o.value("status").toString(), "ok");
            EXPECT_TRUE(o.value("timed_out").toBool());
            EXPECT_EQ(o.value("http_status").toInt(), 404);
            EXPECT_EQ(o.value("title").toString(), "Halb");
        } else if (o.value("picture") != "warm") {
            EXPECT_EQ(o.value("status").toString(), "failed");
            EXPECT_TRUE(o.value("capture_ms").isNull());
        }
    }
}

TEST_F(BatchCliTest, ShardsCoverEveryRowOnce) {
    QStringList rows;
    for (int i = 0; i < 10; ++i) rows << QStringLiteral("http://x/%1;n%1").arg(i);
    const QString list = WriteList(rows);
    QStringList seen;
    for (int k = 1; k <= 3; ++k) {
        const BatchProcess r =
            RunBatchProcess({list, QStringLiteral("-o"), dir.path(), QStringLiteral("--dry-run"),
                             QStringLiteral("--shard"), QStringLiteral("%1/3").arg(k)});
        EXPECT_EQ(r.exitCode, 0);
        // A dry run prints tab-separated lines, and the second field is the picture name.
        for (const QString& line : r.out.split(u'\n', Qt::SkipEmptyParts)) seen << line.section(u'\t', 1, 1);
    }
    // Sorted by the number after 'n', so n10 would come after n9. Equality with n0 to n9 then
    // shows every row appears once across the three shards, with no gap and no duplicate.
    std::sort(seen.begin(), seen.end(),
              [](const QString& a, const QString& b) { return a.mid(1).toInt() < b.mid(1).toInt(); });
    QStringList all;
    for (int i = 0; i < 10; ++i) all << QStringLiteral("n%1").arg(i);
    EXPECT_EQ(seen, all);
}

TEST_F(BatchCliTest, HelpAndVersion) {
    const BatchProcess help = RunBatchProcess({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option :
         {"--output", "--resolution", "--width", "--timeout", "--jobs", "--dry-run", "--shrink", "--report",
          "--resume", "--retry", "--failed-list", "--shard", "--filter"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(option))) << option;
    const BatchProcess version = RunBatchProcess({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.contains(QStringLiteral("1.0.0.35")));
}

}  // namespace

namespace {

// A page whose picture has a structure of its own: a header bar and an orange block at place `k`.
QByteArray LayoutPage(int k) {
    // A 90 px header bar, then a 380x300 orange block at left 20 + (k % 3) * 300 and top 140 + (k
    // / 3) * 250. k = 2 puts it at (620, 140), and k = 5 at (620, 390), 250 px lower.
    return Page(QStringLiteral("<div style='height:90px;background:#258'></div><div style='position:absolute;"
                               "left:%1px;top:%2px;width:380px;height:300px;background:#d72'></div>")
                    .arg(20 + k % 3 * 300)
                    .arg(140 + k / 3 * 250)
                    .toUtf8());
}

}  // namespace

// Served twice, one of five pages changed between the runs, three identical error pages: the second run marks
// exactly the changed row, groups the three, and says so in its summary (the group's address escaped).
TEST_F(BatchCliTest, SecondRunSaysWhatChangedAndGroupsPagesThatLookAlike) {
    QStringList lines;
    // Rows 0 to 4 are layout pages, each with its block in a different place.
    for (int k = 0; k < 5; ++k) {
        server.AddRoute(QStringLiteral("/l%1").arg(k), LayoutPage(k));
        lines << server.Url(QStringLiteral("/l%1").arg(k)) + QStringLiteral(";l%1").arg(k);
    }
    // Rows 5 to 7 are the same 404 page, so their pictures match.
    for (int k = 0; k < 3; ++k) {
        server.AddRoute(QStringLiteral("/e%1").arg(k), Page("<h1>404 Not Found</h1><hr>nginx"), "text/html",
                        0, 404);
        // The first of them with controls in its address that would clear the screen and read it backwards.
        lines << server.Url(QStringLiteral("/e%1").arg(k)) + (k == 0 ? u"?\x1b[2J\u202e\u009b"_qs : u""_qs) +
                     QStringLiteral(";e%1").arg(k);
    }
    const QString list = WriteList(lines), out = dir.filePath(QStringLiteral("out"));
    const QString first = dir.filePath(QStringLiteral("first.jsonl")),
                  second = dir.filePath(QStringLiteral("second.jsonl"));
    const BatchProcess r1 = RunBatchProcess({list, "-o", out, "--report", first, "--jobs", "2"});
    ASSERT_EQ(r1.exitCode, 0) << qPrintable(r1.out + r1.err);
    // Replacing /l2 with LayoutPage(5) moves its block 250 px down, so only row 2 should count as
    // changed.
    server.AddRoute(QStringLiteral("/l2"), LayoutPage(5));
    const BatchProcess r2 =
        RunBatchProcess({list, "-o", out, "--report", second, "--compare", first, "--jobs", "2", "--html",
                         dir.filePath(QStringLiteral("page.html"))});
    ASSERT_EQ(r2.exitCode, 0) << qPrintable(r2.out + r2.err);
    // The group is named after row 6: row index 5 counted from one, with its controls printed as
    // escape text.
    EXPECT_TRUE(
        r2.out.contains("8 rows: 8 ok, 0 failed; 1 changed, 7 unchanged, 0 new, 0 failed now but ok before\n"
                        "3 pages look like row 6 (" +
                        server.Url("/e0") + "?\\x1b[2J\\u202e\\u009b)\n"))
        << qPrintable(r2.out);
    // The raw ESC, U+202E and U+009B must not reach standard output.
    EXPECT_FALSE(r2.out.contains(QChar(0x1b)) || r2.out.contains(QChar(0x202e)) ||
                 r2.out.contains(QChar(0x9b)));
    const QList<QJsonObject> report = ReportLines(second);
    ASSERT_EQ(report.size(), 8);
    const QJsonValue errorGroup = LineOfRow(report, 5).value("group");
    for (int row = 0; row < 8; ++row) {
        const QJsonObject line = LineOfRow(report, row);
        EXPECT_EQ(line.value("changed").toBool(), row == 2)
            << row << " distance " << line.value("distance").toInt();
        EXPECT_EQ(line.value("previous_status").toString(), "ok");
        // The five layout rows belong to no group. All three error rows share row 5's group
        // number.
        EXPECT_EQ(line.value("group"), row < 5 ? QJsonValue(QJsonValue::Null) : errorGroup) << row;
        EXPECT_EQ(line.value("phash").toString().size(), 16);
    }
    EXPECT_TRUE(errorGroup.isDouble());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("page.html"))).size() > 1000);
}

// The report page of 10,000 rows in the real browser, opened from its file: the filters and the search show
// the right rows, and a title of a page that holds markup is shown as text.
TEST(ReportPage, TenThousandRowsFilterAndSearchInTheBrowser) {
    QTemporaryDir dir;
    // The title holds a script, a stray closing script tag, bold markup, an ampersand and U+2028.
    // It must appear on the page as literal text.
    const QString hostile =
        QStringLiteral("<script>document.title='x'</script></script><b>fett</b> & \u2028");
    std::vector<ReportEntry> entries(10000);
    int failed = 0, changed = 0, fresh = 0, grouped = 0;
    for (int i = 0; i < 10000; ++i) {
        ReportEntry& e = entries[size_t(i)];
        e.row = i;
        e.url = QStringLiteral("https://row-%1.example/").arg(i);
        e.picture = QStringLiteral("p%1").arg(i);
        e.path = dir.filePath(e.picture + QStringLiteral(".jpg"));
        // Every row with i % 10 == 1 fails, 1000 in all.
        e.status = i % 10 == 1 ? QStringLiteral("failed") : QStringLiteral("ok");
        e.title = i == 0 ? hostile : QStringLiteral("Seite %1").arg(i);
        e.compared = true;
        // Every fiftieth row is new, 200 in all, starting with row 0.
        e.isNew = i % 50 == 0;
        // changed is set only for rows that are ok and not new, true where i % 7 == 0.
        // value_or(false) counts the rest as unchanged.
        if (e.status == u"ok" && !e.isNew) e.changed = i % 7 == 0;
        // Rows with i % 100 == 3 share group 2, 100 in all; the rest have group 0.
        e.group = i % 100 == 3 ? 2 : 0;
        failed += e.status == u"failed";
        changed += e.changed.value_or(false);
        fresh += e.isNew;
        grouped += e.group == 2;
    }
    const QString page = dir.filePath(QStringLiteral("report.html"));
    WriteHtmlReport(page, entries);
    const std::shared_ptr<TDevToolsClient> browser = LaunchChromium();
    // Sends one DevTools command and pumps the client until its reply arrives or 30 s pass. On a
    // timeout the answer stays an empty object.
    auto call = [&](const QString& method, const QJsonObject& params, const QString& session = {}) {
        QJsonObject answer;
        bool done = false;
        browser->Send(method, params, session, nullptr, [&](const QJsonObject& result, const QString&) {
            answer = result;
            done = true;
        });
        EXPECT_TRUE(browser->PumpUntil([&] { return done; }, 30000)) << qPrintable(method);
        return answer;
    };
    QElapsedTimer clock;
    clock.start();
    // Opens the report file as a new target. Attaching with flatten gives a session id, and later
    // commands are sent to the page through it.
    const QString target = call("Target.createTarget", {{"url", QUrl::fromLocalFile(page).toString()}})
                               .value("targetId")
                               .toString();
    const QString session = call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}})
                                .value("sessionId")
                                .toString();
    // returnByValue makes the browser send the expression's result itself, read from result.value.
    auto evaluate = [&](const QString& script) {
        return call("Runtime.evaluate", {{"expression", script}, {"returnByValue", true}}, session)
            .value("result")
            .toObject()
            .value("value");
    };
    QJsonValue shown;
    // Polls up to 300 times, 20 ms apart, until the count element has data-shown. That value is
    // the number of rows shown.
    for (int i = 0;
         i < 300 && !(shown = evaluate("document.getElementById('count')?.dataset.shown")).isString(); ++i)
        QThread::msleep(20);
    std::printf("report page of 10,000 rows shown after %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_EQ(shown.toString(), "10000");
    // The script sets each filter value in turn and fires its change event, then searches
    // "ROW-4242.example" in upper case. Only row-4242 contains that text, so a case-insensitive
    // search shows one row. It also reads the document title and counts any b or script element
    // inside main.
    const QJsonObject counts = QJsonDocument::fromJson(evaluate(R"((() => {
        const f = document.getElementById("filter"), s = document.getElementById("search");
        const n = () => +document.getElementById("count").dataset.shown, out = {};
        out.shownTitle = document.querySelector("main .title").textContent;
        for (const v of ["failed", "changed", "new", "group:2", "all"]) {
            f.value = v;
            f.dispatchEvent(new Event("change"));
            out[v] = n();
        }
        s.value = "ROW-4242.example";
        s.dispatchEvent(new Event("input"));
        out.search = n();
        out.title = document.title;
        out.markup = document.querySelectorAll("main b, main script").length;
        return JSON.stringify(out);
    })())")
                                                           .toString()
                                                           .toUtf8())
                                   .object();
    EXPECT_EQ(counts["failed"].toInt(), failed);
    EXPECT_EQ(counts["changed"].toInt(), changed);
    EXPECT_EQ(counts["new"].toInt(), fresh);
    EXPECT_EQ(counts["group:2"].toInt(), grouped);
    EXPECT_EQ(counts["all"].toInt(), 10000);
    EXPECT_EQ(counts["search"].toInt(), 1);
    // The document title must still be the page's own, so the title's script did not run.
    EXPECT_EQ(counts["title"].toString(), QStringLiteral("Bildoro – Bericht"));
    EXPECT_EQ(counts["shownTitle"].toString(), hostile);
    // Zero elements means the title's markup became text, not elements.
    EXPECT_EQ(counts["markup"].toInt(), 0);
}

// A page that allocates without end is ended at its memory limit: its row fails saying so, the next is fine.
// A page that takes more than --page-memory fails its own row: in its own process, or in the processes of
// four frames of other sites, none of which passes the limit alone.
TEST_F(BatchCliTest, PageThatAllocatesWithoutEndFailsItsOwnRow) {
    // Allocates 128 MiB arrays (1 << 27 bytes) without end. fill(1) touches every byte, so the
    // memory is actually used.
    server.AddRoute(
        "/hog",
        Page("<script>const a=[];for(;;){const b=new Uint8Array(1<<27);b.fill(1);a.push(b)}</script>"));
    server.AddRoute("/frame-hog", Page("<script>window.b=new Uint8Array(100<<20);b.fill(1)</script>"));
    QByteArray frames;
    // Each frame comes from its own loopback address, a different site. Each frame takes 100 MiB,
    // below the 300 MiB limit, but four of them make 400 MiB.
    for (const char* site : {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5"})
        frames += "<iframe src=" + server.Url(QLatin1String(site), "/frame-hog").toUtf8() + "></iframe>";
    server.AddRoute("/frames-hog", Page(frames));
    // --jobs 1 runs the rows in turn. The green row comes after both heavy ones, so it shows the
    // browser is still usable after a page was ended.
    const BatchProcess r =
        RunBatchProcess({WriteList({server.Url("/hog") + ";hog", server.Url("/frames-hog") + ";frames",
                                    server.Url("/green") + ";green"}),
                         "-o", dir.path(), "--page-memory", "300", "--timeout", "20", "--jobs", "1"});
    // Two of the three rows fail, so the status is 1.
    EXPECT_EQ(r.exitCode, 1) << qPrintable(r.out + r.err);
    for (const char* row : {"hog", "frames"})
        EXPECT_TRUE(r.LineFor(row).contains("The page used more than 300 MiB of memory"))
            << qPrintable(r.out);
    EXPECT_TRUE(r.LineFor("green").startsWith("ok: ")) << qPrintable(r.out);
}
