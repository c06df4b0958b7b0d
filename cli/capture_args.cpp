// bildoro-batch's options of when to shoot, who is asking, what to shoot and what to write.
#include "capture_args.h"

#include <QCoreApplication>

namespace {

// Looks texts up under the "bildoro-batch" context, the same context the QT_TRANSLATE_NOOP markers
// below file the help texts under. Without a matching translation, Qt returns the English text
// unchanged.
QString Tr(const char* text) {
    return QCoreApplication::translate("bildoro-batch", text);
}

// An option with its help text (translated, its %1 the default when given) and the name of its value.
QCommandLineOption Option(const char* name, const char* help, const char* value = nullptr,
                          std::optional<int> byDefault = std::nullopt) {
    // The help is translated before %1 is filled in, so a translation keeps the placeholder where
    // its language needs it. With a default of 50, "(default %1)" would read "(default 50)".
    // Without a default, no arg() call is made, so a help text holding a literal % stays intact.
    QCommandLineOption o(QString::fromLatin1(name), byDefault ? Tr(help).arg(*byDefault) : Tr(help));
    // An option with no value name is a flag. HideSecretArguments treats only options with a
    // non-empty value name as taking the next argument, so this line also decides how that
    // function reads the argument list.
    if (value) o.setValueName(QString::fromLatin1(value));
    return o;
}

}  // namespace

// Each name must equal a long option name defined in CaptureOptionDefinitions. The hiding code
// matches these names exactly against "--name" and "--name=value".
QStringList SecretOptionNames() {
    return {QStringLiteral("header"), QStringLiteral("cookie"), QStringLiteral("auth")};
}

// The flags here (header-everywhere, full-page, mobile, dark, keep-capture) are read with isSet in
// CaptureTextsOf. The others are read as raw text there, so a value name added or removed must
// match how that function reads the option.
QList<QCommandLineOption> CaptureOptionDefinitions() {
    return {
        Option("wait-for",
               QT_TRANSLATE_NOOP("bildoro-batch",
                                 "After the load, wait until an element matching the CSS selector "
                                 "is there and visible (within the row's timeout)."),
               "SELECTOR"),
        Option("delay",
               QT_TRANSLATE_NOOP("bildoro-batch", "Wait this long after the page is ready, in milliseconds."),
               "MS"),
        Option("header",
               QT_TRANSLATE_NOOP("bildoro-batch",
                                 "Send this header to each row's own site (repeatable); @FILE: one header "
                                 "a line from FILE, kept out of the process list."),
               "\"Name: value\"|@FILE"),
        Option("header-everywhere",
               QT_TRANSLATE_NOOP("bildoro-batch",
                                 "Send the --header values with every request of the pages, to any site: "
                                 "a token or key in them reaches every third party the pages load.")),
        Option("cookie",
               QT_TRANSLATE_NOOP("bildoro-batch",
                                 "Send this cookie to each row's own site (repeatable); @FILE: one "
                                 "NAME=VALUE a line from FILE, kept out of the process list."),
               "NAME=VALUE|@FILE"),
        Option("cookies",
               QT_TRANSLATE_NOOP("bildoro-batch",
                                 "Send the cookies of a cookies.txt file (Netscape format), each to "
                                 "its own domain."),
               "FILE"),
        Option("user-agent", QT_TRANSLATE_NOOP("bildoro-batch", "The whole user agent the pages see."),
               "TEXT"),
        Option("auth",
               QT_TRANSLATE_NOOP("bildoro-batch",
                                 "Answer HTTP authentication of each row's own site with these "
                                 "credentials; @FILE: the line USER:PASSWORD from FILE, kept out of the "
                                 "process list."),
               "USER:PASSWORD|@FILE"),
        Option("proxy",
               QT_TRANSLATE_NOOP("bildoro-batch",
                                 "Send every request through this proxy (http, https or socks5)."),
               "URL"),
        Option("full-page", QT_TRANSLATE_NOOP("bildoro-batch",
                                              "Capture the whole height of the page, up to --max-height.")),
        Option("max-height",
               QT_TRANSLATE_NOOP("bildoro-batch", "The tallest full page, in CSS pixels (default %1)."),
               "PIXELS", kDefaultMaxHeight),
        Option(
            "element",
            QT_TRANSLATE_NOOP("bildoro-batch", "Capture only the first element matching the CSS selector."),
            "SELECTOR"),
        Option("hide",
               QT_TRANSLATE_NOOP("bildoro-batch",
                                 "Hide the elements matching the selector before the capture (repeatable)."),
               "SELECTOR"),
        Option("scale",
               QT_TRANSLATE_NOOP("bildoro-batch",
                                 "Device pixels per CSS pixel, 1 to 4 (a high-density screen)."),
               "F"),
        Option("mobile",
               QT_TRANSLATE_NOOP("bildoro-batch",
                                 "A phone instead of the desktop view: 390 x 844 CSS pixels, scale 3, "
                                 "touch, a mobile user agent.")),
        Option("dark", QT_TRANSLATE_NOOP("bildoro-batch", "The pages see prefers-color-scheme: dark.")),
        Option("format",
               QT_TRANSLATE_NOOP("bildoro-batch", "Format of the thumbnails: jpeg (default), png or webp."),
               "jpeg|png|webp"),
        Option(
            "quality",
            QT_TRANSLATE_NOOP("bildoro-batch", "Quality of JPEG and WebP thumbnails, 1 to 100 (default %1)."),
            "N", kDefaultQuality),
        Option("widths",
               QT_TRANSLATE_NOOP("bildoro-batch",
                                 "More thumbnails of these widths from the same capture, as NAME.W.ext."),
               "W1,W2,..."),
        Option("keep-capture",
               QT_TRANSLATE_NOOP("bildoro-batch", "Keep the full-size capture as NAME.full.ext.")),
    };
}

void CaptureTextsOf(const QCommandLineParser& parser, TPlanTexts& t) {
    // Tells an absent option (nullopt) from one given with an empty value ("--delay=" gives an
    // empty string). For an option given twice, QCommandLineParser::value returns the last value.
    auto given = [&](const char* name) -> std::optional<QString> {
        const QString option = QString::fromLatin1(name);
        return parser.isSet(option) ? std::optional(parser.value(option)) : std::nullopt;
    };
    // Flags only: a flag given twice is still just true.
    auto isSet = [&](const char* name) { return parser.isSet(QString::fromLatin1(name)); };
    t.waitFor = given("wait-for");
    t.delay = given("delay");
    // Repeatable options collect every value in command-line order. An absent option gives an
    // empty list, never an error.
    t.headers = parser.values(QStringLiteral("header"));
    t.headersEverywhere = isSet("header-everywhere");
    t.cookies = parser.values(QStringLiteral("cookie"));
    t.cookieFile = given("cookies");
    t.userAgent = given("user-agent");
    t.auth = given("auth");
    t.proxy = given("proxy");
    t.fullPage = isSet("full-page");
    // Numbers such as delay, max-height, scale, quality and widths stay unparsed text here. Range
    // checks and the defaults named in the help happen where the texts are read, not in this
    // function.
    t.maxHeight = given("max-height");
    t.element = given("element");
    t.hide = parser.values(QStringLiteral("hide"));
    t.scale = given("scale");
    t.mobile = isSet("mobile");
    t.dark = isSet("dark");
    // The format name is not checked against jpeg, png or webp here; any text is passed on.
    t.format = given("format");
    t.quality = given("quality");
    t.widths = given("widths");
    // The last field set: every option defined above has exactly one matching assignment, so a new
    // option needs a line here as well as its definition.
    t.keepCapture = isSet("keep-capture");
}
