// bildoro-batch's command line: its options read into a run plan, and the mode they ask for.
#include "batch_main.h"
#include "capture_args.h"
#include "capture_size.h"
#include "commands.h"
#include "int_text.h"
#include "row_pipeline.h"
#include "terminal_text.h"
#include "texts.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cmath>
#include <cstdio>

namespace {

// Prints the message and a hint to run --help on the error stream, then returns kExitUsage. Every
// wrong use that BatchMain finds ends here, so all of them share one exit status and one form.
int Usage(FILE* err, const QString& message) {
    std::fprintf(err, "bildoro-batch: %s\n%s\n", TerminalText(message).constData(),
                 qPrintable(QCoreApplication::translate("bildoro-batch", "Try 'bildoro-batch --help'.")));
    return kExitUsage;
}

}  // namespace

// Reads the arguments and picks a mode. --help and --version print to `out` and end with 0.
// --shrink reduces the named files. --dry-run prints the rows. Anything else becomes a TRunPlan
// handed to RunBatch. `parsedWith`, when given, sees the full option list, capture options
// included. `launcher` only passes through to RunBatch.
int BatchMain(const QStringList& arguments, FILE* out, FILE* err, const TBrowserLauncher& launcher,
              const std::function<void(const QList<QCommandLineOption>&)>& parsedWith) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("bildoro-batch",
                                    "Turns a list of web pages into thumbnail pictures in one batch.\n"
                                    "LIST is a list file (one 'URL;picture name' per line) or - for standard "
                                    "input."));
    // Help and version are handled by hand after parse(), since parse() alone neither prints nor
    // exits.
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("LIST"),
                                 QCoreApplication::translate("bildoro-batch", "The list file."));
    // No default here. A missing -o is caught further down, and only for a batch run; --shrink
    // needs no folder.
    const QCommandLineOption outOpt(
        {QStringLiteral("o"), QStringLiteral("output")},
        QCoreApplication::translate("bildoro-batch", "Output folder for the pictures."),
        QStringLiteral("FOLDER"));
    // This default text only shows in --help and in value(). given() below returns nullopt for an
    // unset option, so ReadPlanTexts picks the real default itself. The same holds for the other
    // options read through given().
    const QCommandLineOption resOpt(
        QStringLiteral("resolution"),
        QCoreApplication::translate("bildoro-batch",
                                    "Capture size: 1280x1024, 1024x768 (default) or 800x600."),
        QStringLiteral("WxH"), QStringLiteral("%1x%2").arg(kDefaultCaptureWidth).arg(kDefaultCaptureHeight));
    const QCommandLineOption widthOpt(
        QStringLiteral("width"),
        QCoreApplication::translate("bildoro-batch", "Thumbnail width (default %1).")
            .arg(kDefaultThumbnailWidth),
        QStringLiteral("PIXELS"), QString::number(kDefaultThumbnailWidth));
    const QCommandLineOption timeoutOpt(
        QStringLiteral("timeout"),
        QCoreApplication::translate("bildoro-batch", "Longest wait for a page in seconds (default %1).")
            .arg(kDefaultPageTimeoutMs / 1000),
        QStringLiteral("SECONDS"), QString::number(kDefaultPageTimeoutMs / 1000));
    const QCommandLineOption settleOpt(
        QStringLiteral("settle-ms"),
        QCoreApplication::translate("bildoro-batch",
                                    "Longest wait after a page has loaded for its requests still under way "
                                    "and its web fonts, in milliseconds (0-%1, default %2).")
            .arg(kMaxSettleMs)
            .arg(kDefaultSettleMs),
        QStringLiteral("MS"), QString::number(kDefaultSettleMs));
    const QCommandLineOption keepBannersOpt(
        QStringLiteral("keep-banners"),
        QCoreApplication::translate("bildoro-batch",
                                    "Leave cookie-consent dialogs as they are (by default they are refused, "
                                    "or hidden, before the capture)."));
    // The default "auto" reaches the plan even when --jobs is not given, because jobs is read with
    // value() and not with given().
    const QCommandLineOption jobsOpt(
        QStringLiteral("jobs"),
        QCoreApplication::translate("bildoro-batch",
                                    "Pages loading at once: 1-32, or auto (default: from one to eight per "
                                    "core, more while the cores have time to spare, fewer when they or "
                                    "--memory-limit run out)."),
        QStringLiteral("N|auto"), QStringLiteral("auto"));
    // No default text, since the default depends on the machine. It is set on the plan before
    // ReadPlanTexts, as half of MachineMemoryMiB().
    const QCommandLineOption memoryLimitOpt(
        QStringLiteral("memory-limit"),
        QCoreApplication::translate("bildoro-batch",
                                    "Memory in MiB that --jobs auto keeps the browser and its pages within "
                                    "(default: half the machine's)."),
        QStringLiteral("MIB"));
    const QCommandLineOption perHostOpt(
        QStringLiteral("per-host"),
        QCoreApplication::translate(
            "bildoro-batch",
            "At most N pages of one host at once (default %1; 0: no limit; servers on "
            "this machine have none).")
            .arg(kDefaultPerHost),
        QStringLiteral("N"), QString::number(kDefaultPerHost));
    const QCommandLineOption pageMemoryOpt(
        QStringLiteral("page-memory"),
        QCoreApplication::translate(
            "bildoro-batch",
            "A page whose renderer takes more than MIB of memory is ended and its row "
            "fails (default %1; 0: no limit).")
            .arg(kDefaultPageMemoryMiB),
        QStringLiteral("MIB"), QString::number(kDefaultPageMemoryMiB));
    // Used in two places. With --shrink it goes to RunShrink. Otherwise it picks RunDryRun over
    // RunBatch, once every other option has been checked.
    const QCommandLineOption dryOpt(
        QStringLiteral("dry-run"),
        QCoreApplication::translate("bildoro-batch", "Only print each row and the file it would write."));
    const QCommandLineOption shrinkOpt(
        QStringLiteral("shrink"),
        QCoreApplication::translate("bildoro-batch", "Reduce the given JPEG files in place to WIDTH pixels."),
        QStringLiteral("WIDTH"));
    const QCommandLineOption reportOpt(
        QStringLiteral("report"),
        QCoreApplication::translate("bildoro-batch", "Write one JSON line per row as it ends to FILE."),
        QStringLiteral("FILE"));
    const QCommandLineOption resumeOpt(
        QStringLiteral("resume"),
        QCoreApplication::translate(
            "bildoro-batch", "Skip the rows that the --report file already records as done; append to it."));
    const QCommandLineOption picturesMovedOpt(
        QStringLiteral("pictures-moved"),
        QCoreApplication::translate(
            "bildoro-batch",
            "With --resume: skip the rows the report records as done even when their "
            "pictures are no longer in the output folder (taken elsewhere after each run)."));
    const QCommandLineOption retryOpt(
        QStringLiteral("retry"),
        QCoreApplication::translate(
            "bildoro-batch",
            "Try a row that failed for a passing reason up to N more times (0-%1, default %2).")
            .arg(kMaxRetries)
            .arg(kDefaultRetries),
        QStringLiteral("N"), QString::number(kDefaultRetries));
    const QCommandLineOption failedListOpt(
        QStringLiteral("failed-list"),
        QCoreApplication::translate("bildoro-batch", "Write the rows that failed to FILE, as a list file."),
        QStringLiteral("FILE"));
    const QCommandLineOption shardOpt(
        QStringLiteral("shard"),
        QCoreApplication::translate("bildoro-batch",
                                    "Take only the rows i with i mod N = K - 1 (K from 1 to N)."),
        QStringLiteral("K/N"));
    const QCommandLineOption filterOpt(
        QStringLiteral("filter"),
        QCoreApplication::translate("bildoro-batch",
                                    "How pictures are reduced: exact (default; the program's own bilinear "
                                    "resampler, byte for byte as always) or smooth (anti-aliased: text stays "
                                    "legible on thumbnails)."),
        QStringLiteral("exact|smooth"), QStringLiteral("exact"));
    const QCommandLineOption allowFilesOpt(
        QStringLiteral("allow-files"),
        QCoreApplication::translate(
            "bildoro-batch",
            "Load the list's file: rows (local files). Without it they fail: a list "
            "from others could otherwise make you publish a picture of a local file."));
    const QCommandLineOption compareOpt(
        QStringLiteral("compare"),
        QCoreApplication::translate(
            "bildoro-batch",
            "Compare each row with the report of an earlier run: changed or not, new, "
            "and the rows that vanished from the list."),
        QStringLiteral("EARLIER_REPORT"));
    const QCommandLineOption changeDistanceOpt(
        QStringLiteral("change-distance"),
        QCoreApplication::translate("bildoro-batch",
                                    "A page counts as changed when its picture hash differs from the earlier "
                                    "one in more than N of 64 bits (default %1).")
            .arg(kDefaultChangeDistance),
        QStringLiteral("N"), QString::number(kDefaultChangeDistance));
    const QCommandLineOption groupDistanceOpt(
        QStringLiteral("group-distance"),
        QCoreApplication::translate(
            "bildoro-batch",
            "Pages whose picture hashes differ in at most N bits look alike and share a "
            "group (default %1).")
            .arg(kDefaultGroupDistance),
        QStringLiteral("N"), QString::number(kDefaultGroupDistance));
    const QCommandLineOption htmlOpt(
        QStringLiteral("html"),
        QCoreApplication::translate(
            "bildoro-batch",
            "Write a report page to FILE: every thumbnail with its result, filters and "
            "a search, in one HTML file."),
        QStringLiteral("FILE"));
    // The one list of every option, added to the parser and handed to `parsedWith`. An option left
    // out of it is unknown to the parser, so using it makes parse() fail.
    const QList<QCommandLineOption> allOptions =
        QList<QCommandLineOption>{
            allowFilesOpt,     outOpt,           resOpt,        widthOpt,       timeoutOpt, settleOpt,
            keepBannersOpt,    jobsOpt,          dryOpt,        shrinkOpt,      reportOpt,  resumeOpt,
            picturesMovedOpt,  retryOpt,         failedListOpt, shardOpt,       filterOpt,  compareOpt,
            changeDistanceOpt, groupDistanceOpt, htmlOpt,       memoryLimitOpt, perHostOpt, pageMemoryOpt} +
        CaptureOptionDefinitions();
    parser.addOptions(allOptions);
    // parse() rather than process(): wrong usage ends with status 2 and a hint, never with Qt's own exit().
    const bool parsed = parser.parse(arguments);
    // Called before a failed parse returns, so a caller still gets the option list for wrong
    // arguments too.
    if (parsedWith) parsedWith(allOptions);
    if (!parsed) return Usage(err, parser.errorText());
    // Checked before LIST and -o, so --help works without them and prints to `out` with status 0.
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all"))) {
        std::fputs(qPrintable(parser.helpText()), out);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::fprintf(out, "%s %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }

    // Checked before the modes split, because --shrink uses the filter as well. An unset --filter
    // yields its default "exact", which always passes. An unknown word such as "sharp" ends as a
    // usage error.
    const std::optional<ThumbnailFilter> filter = ThumbnailFilterOfText(parser.value(filterOpt));
    if (!filter)
        return Usage(err,
                     QCoreApplication::translate("bildoro-batch", "unknown filter '%1' (exact or smooth)")
                         .arg(parser.value(filterOpt)));
    const QStringList args = parser.positionalArguments();
    // In this mode the positional arguments are the JPEG files, for example `--shrink 200 a.jpg
    // b.jpg`. LIST and -o are not needed.
    if (parser.isSet(shrinkOpt)) {
        if (args.isEmpty())
            return Usage(err,
                         QCoreApplication::translate("bildoro-batch", "--shrink needs at least one file"));
        return RunShrink(parser.value(shrinkOpt), args, *filter, parser.isSet(dryOpt), out, err);
    }
    // "-" for standard input counts as the one list file. Two names, or none, are refused.
    if (args.size() != 1)
        return Usage(err, QCoreApplication::translate("bildoro-batch", "expected exactly one list file"));
    if (!parser.isSet(outOpt))
        return Usage(
            err, QCoreApplication::translate("bildoro-batch", "the output folder (-o FOLDER) is missing"));
    // These fields are set before ReadPlanTexts, which may overwrite them from the texts. On a
    // machine with 16384 MiB, an unset --memory-limit stays 8192.
    TRunPlan options;
    options.listFile = args[0];
    options.outputFolder = parser.value(outOpt);
    options.memoryLimitMiB = MachineMemoryMiB() / 2;
    options.jobs = 1;
    TPlanTexts texts;
    // Tells an option left out apart from one given with its default text. ReadPlanTexts gets
    // nullopt only for options that were not on the command line.
    auto given = [&parser](const QCommandLineOption& option) -> std::optional<QString> {
        return parser.isSet(option) ? std::optional(parser.value(option)) : std::nullopt;
    };
    texts.resolution = given(resOpt);
    texts.width = given(widthOpt);
    texts.filter = given(filterOpt);
    texts.timeout = given(timeoutOpt);
    texts.settle = given(settleOpt);
    // Unlike the fields around it, this is always a text: "auto" unless --jobs was given.
    texts.jobs = parser.value(jobsOpt);  // auto, unless given
    texts.memoryLimit = given(memoryLimitOpt);
    texts.perHost = given(perHostOpt);
    texts.pageMemory = given(pageMemoryOpt);
    texts.retry = given(retryOpt);
    texts.shard = given(shardOpt);
    texts.changeDistance = given(changeDistanceOpt);
    texts.groupDistance = given(groupDistanceOpt);
    // Adds the texts of the capture options from CaptureOptionDefinitions to the same TPlanTexts,
    // so one call checks all of them.
    CaptureTextsOf(parser, texts);
    // Returns an empty text when every field reads well, or else the reason. The lambda turns the
    // option name that ReadPlanTexts passes into its command-line form for that reason, e.g.
    // "jobs" into "--jobs".
    if (const QString why = ReadPlanTexts(
            texts, options, [](const char* option) { return QStringLiteral("--") + QLatin1String(option); });
        !why.isEmpty())
        return Usage(err, why);
    options.keepBanners = parser.isSet(keepBannersOpt);
    options.allowFiles = parser.isSet(allowFilesOpt);
    options.reportFile = parser.value(reportOpt);
    options.resume = parser.isSet(resumeOpt);
    options.picturesMoved = parser.isSet(picturesMovedOpt);
    // Checked before the --resume rule. So `--pictures-moved` alone is reported as needing
    // --resume, not as needing --report.
    if (options.picturesMoved && !options.resume)
        return Usage(err, QCoreApplication::translate("bildoro-batch", "--pictures-moved needs --resume"));
    // --resume reads the done rows from the report file, so a run without one has nothing to go on
    // from.
    if (options.resume && options.reportFile.isEmpty())
        return Usage(
            err, QCoreApplication::translate(
                     "bildoro-batch", "--resume needs --report FILE (the report of the run to go on with)"));
    options.failedListFile = parser.value(failedListOpt);
    options.compareFile = parser.value(compareOpt);
    options.htmlFile = parser.value(htmlOpt);
    // Reached only after every option has been checked, so a dry run refuses the same wrong
    // options as a real run. Of the plan it uses just the list, the output folder and the shard.
    if (parser.isSet(dryOpt))
        return RunDryRun(args[0], parser.value(outOpt), out, err, options.shard, options.shards);
    // The launcher passes through unchanged. When it is empty, RunBatch looks for Chromium itself
    // before making any folder.
    return RunBatch(options, out, err, launcher);
}
