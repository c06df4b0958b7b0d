// bildoro-batch: the batch run without windows.
#include "batch_main.h"
#include "capture_args.h"
#include "hidden_arguments.h"
#include "texts.h"

#include <QCoreApplication>
#include <csignal>

int main(int argc, char** argv) {
    // A write beyond the file size limit fails with EFBIG and is reported for its row, instead of the signal
    // ending the whole run with a half-written picture.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("bildoro-batch"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BILDORO_FILE_VERSION));
    // Its own messages follow the locale; the rows' lines and reasons stay English, as the report keeps them
    // for programs in every language (one language per line).
    if (MessagesLocaleIsGerman()) UseGermanTexts("bildoro-batch");
    const QStringList arguments = QCoreApplication::arguments();
    return BatchMain(arguments, stdout, stderr, {}, [&](const QList<QCommandLineOption>& options) {
        // The arguments are read: the secrets leave the argument list that ps shows, before anything else
        // happens (the browser's guardian is forked from this process and would show them again).
        HideSecretArguments(argc, argv, options, SecretOptionNames());
    });
}
