// The readers of the capture controls' texts on what users and others write: each text is taken or refused,
// and a refused one's reason never repeats a secret it may hold; a secret's value leaves the argument list.
#include "capture_options.h"
#include "capture_args.h"
#include "hidden_arguments.h"
#include "picture_names.h"
#include "picture_outputs.h"

#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

TEST(CaptureOptions, ReadersTakeWhatTheyShouldAndRefuseTheRest) {
    QPair<QString, QString> pair;
    TCookie cookie;
    QList<int> widths;
    const std::map<std::string, std::function<QString(const QString&)>> readers = {
        {"header", [&](const QString& t) { return ReadHeader(t, pair); }},
        {"cookie", [&](const QString& t) { return ReadCookie(t, cookie); }},
        {"credentials", [&](const QString& t) { return ReadCredentials(t, pair); }},
        {"proxy", [](const QString& t) { return ProxyProblem(t); }},
        {"widths", [&](const QString& t) { return ReadWidths(t, widths); }},
        {"selector", [](const QString& t) { return SelectorProblem(t); }},
    };
    const struct {
        const char* reader;
        QString text;
        bool taken;
    } cases[] = {
        {"header", QStringLiteral("X-Key: 1"), true},
        {"header", QStringLiteral("X-Empty:"), true},
        {"header", QStringLiteral("Authorization Bearer s3cret"), false},  // no colon
        {"header", QStringLiteral("X-Key: 1\r\nHost: s3cret.example"),
         false},  // a header of the page's choosing
        {"header", QStringLiteral("Bad Name: s3cret"), false},
        {"header", QStringLiteral("Host: s3cret.example"), false},  // the browser's own to set
        {"header", QStringLiteral("content-length: 5"), false},
        {"header", QStringLiteral("Proxy-Authorization: s3cret"), false},
        {"header", QStringLiteral("Connection: close"), true},
        {"cookie", QStringLiteral("k=v=w"), true},
        {"cookie", QStringLiteral("=s3cret"), false},
        {"cookie", QStringLiteral("k=s3cret; Domain=evil.example"), false},
        {"cookie", QStringLiteral("k=s3cret\n"), false},
        {"credentials", QStringLiteral("user:pa:ss"), true},
        {"credentials", QStringLiteral(":s3cret"), false},
        {"proxy", QStringLiteral("http://127.0.0.1:3128"), true},
        {"proxy", QStringLiteral("socks5://proxy.example:1080"), true},
        {"proxy", QStringLiteral("http://user:s3cret@proxy.example:3128"), false},
        {"proxy", QStringLiteral("ftp://proxy.example:21"), false},
        {"proxy", QStringLiteral("http://proxy.example"), false},  // no port
        {"widths", QStringLiteral("160, 640"), true},
        {"widths", QStringLiteral("160,160"), false},
        {"widths", QStringLiteral("0"), false},
        {"widths", QStringLiteral("160,"), false},
        {"selector", QStringLiteral("#a > .b:not([title='}'])"), true},  // a brace inside quotes
        {"selector", QStringLiteral("a[href$=\"\\\"\"]"), true},         // an escaped quote
        {"selector", QStringLiteral("div{visibility:hidden}"), false},
        {"selector", QStringLiteral("a["), false},
        {"selector", QStringLiteral("a)"), false},
        {"selector", QStringLiteral("nav >"), false},
        {"selector", QStringLiteral("  "), false},
        {"selector", QStringLiteral("a\x1b[31m"), false},
    };
    for (const auto& c : cases) {
        const QString why = readers.at(c.reader)(c.text);
        EXPECT_EQ(why.isEmpty(), c.taken)
            << c.reader << ": " << qPrintable(c.text) << ": " << qPrintable(why);
        EXPECT_FALSE(why.contains(QLatin1String("s3cret"))) << qPrintable(why);
    }
    EXPECT_EQ(VariantPicturePath(QStringLiteral("/o/a.b/news.jpg"), QStringLiteral("160")),
              QStringLiteral("/o/a.b/news.160.jpg"));
    EXPECT_EQ(VariantPicturePath(QStringLiteral("/o/a.b/news"), QStringLiteral("full")),
              QStringLiteral("/o/a.b/news.full"));
    EXPECT_EQ(
        MobileUserAgent(QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like "
                                       "Gecko) Chrome/156.0.0.0 Safari/537.36")),
        QStringLiteral("Mozilla/5.0 (Linux; Android 10; K) AppleWebKit/537.36 (KHTML, like Gecko) "
                       "Chrome/156.0.0.0 Mobile Safari/537.36"));
}

// A cookie file as curl and the browsers' export add-ons write it: comments, "#HttpOnly_", CR LF, the
// subdomain flag as the domain's dot; a line that is no cookie is refused with its number.
TEST(CaptureOptions, CookieFilesAsOthersWriteThem) {
    QList<TCookie> cookies;
    EXPECT_EQ(ReadCookieFile("# Netscape HTTP Cookie File\r\n\r\n"
                             ".example.com\tTRUE\t/\tTRUE\t2000000000\tsid\ta=b\r\n"
                             "#HttpOnly_shop.example\tFALSE\t/cart\tFALSE\t0\ttoken\tx\n"
                             ".plain.example\tFALSE\t/\tFALSE\t0\tp\t1\n",
                             QStringLiteral("c.txt"), cookies),
              QString());
    ASSERT_EQ(cookies.size(), 3);
    EXPECT_EQ(cookies[0],
              (TCookie{QStringLiteral("sid"), QStringLiteral("a=b"), QStringLiteral(".example.com"),
                       QStringLiteral("/"), true, false, 2000000000}));
    EXPECT_EQ(cookies[1], (TCookie{QStringLiteral("token"), QStringLiteral("x"),
                                   QStringLiteral("shop.example"), QStringLiteral("/cart"), false, true, 0}));
    EXPECT_EQ(cookies[2].domain, QStringLiteral("plain.example"));  // not for its subdomains
    for (const QByteArray& bad : {QByteArray("a.example\tTRUE\t/\tFALSE\t0\tname\n"),  // six fields
                                  QByteArray("a.example\tTRUE\t/\tFALSE\tsoon\tn\tv\n"),
                                  QByteArray("a.example\tTRUE\t/\tFALSE\t0\tn\tv\x01\n")}) {
        QList<TCookie> none;
        EXPECT_TRUE(ReadCookieFile("# c\n" + bad, QStringLiteral("c.txt"), none).startsWith("c.txt, line 2"))
            << bad.constData();
    }
}

// The secrets' values are overwritten in the argument list's own bytes, read as the parser reads it: a value
// that looks like an option is a value, "--" ends the options, "@FILE" names stay, nothing else changes.
TEST(CaptureOptions, SecretArgumentsAreOverwrittenInPlace) {
    const QList<QCommandLineOption> options =
        QList<QCommandLineOption>{
            QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")}, {}, QStringLiteral("F")),
            QCommandLineOption(QStringLiteral("x"))} +
        CaptureOptionDefinitions();
    const struct {
        std::vector<std::string> args, hidden;
    } cases[] = {
        {{"--auth", "u:pw", "--auth=u:pw", "--cookie", "ab"},
         {"--auth", "***", "--auth=***", "--cookie", "**"}},
        {{"--header", "@h.txt", "--header=@h.txt", "--cookie", "k=v"},
         {"--header", "@h.txt", "--header=@h.txt", "--cookie", "***"}},
        {{"--output", "--auth", "list", "--proxy", "--cookie"},
         {"--output", "--auth", "list", "--proxy", "--cookie"}},
        {{"-xo", "--auth", "-o", "--header", "--", "--auth", "k=v"},
         {"-xo", "--auth", "-o", "--header", "--", "--auth", "k=v"}},
    };
    for (const auto& c : cases) {
        // One block of NUL-separated arguments, as the system lays out a process's arguments.
        std::string block = std::string("bildoro-batch") + '\0';
        for (const std::string& a : c.args) block += a + '\0';
        std::vector<char*> argv;
        for (size_t at = 0; at < block.size(); at += std::strlen(&block[at]) + 1) argv.push_back(&block[at]);
        HideSecretArguments(int(argv.size()), argv.data(), options, SecretOptionNames());
        std::string expected = std::string("bildoro-batch") + '\0';
        for (size_t i = 0; i < c.args.size(); ++i)
            expected += c.hidden[i] + std::string(c.args[i].size() - c.hidden[i].size() + 1, '\0');
        EXPECT_EQ(block, expected) << c.args[0] << " " << c.args[1];
    }
}

// A run that writes more widths or keeps its captures claims those files with each row's picture: no row may
// write another's "a.160" or "b.full".
TEST(CaptureOptions, RowsDoNotWriteEachOthersFilesBesideTheirPictures) {
    TCaptureOptions options;
    options.widths = {160};
    options.keepCapture = true;
    TPictureNames names;
    names.SetVariants(options.Variants());
    const QStringList pictures{QStringLiteral("a"), QStringLiteral("a.160"), QStringLiteral("b.full"),
                               QStringLiteral("b"), QStringLiteral("c")};
    const qint64 sameAs[] = {-1, 0, -1, 2, -1};
    for (int i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(names.Take(i, QStringLiteral("http://x/"), pictures[i]).sameAs, sameAs[i])
            << qPrintable(pictures[i]);
}

}  // namespace
