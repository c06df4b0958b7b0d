// Secrets given on the command line taken out of the process's argument list once they have been read.
#include "hidden_arguments.h"

#include <QSet>
#include <algorithm>
#include <cstring>

namespace {

// The value's bytes become up to three stars and NULs: the argument list keeps its size and its boundaries.
void Hide(char* value) {
    if (value[0] == '@') return;
    const size_t length = std::strlen(value);
    const size_t stars = std::min<size_t>(length, 3);
    std::memset(value, '*', stars);
    std::memset(value + stars, 0, length - stars);
}

}  // namespace

void HideSecretArguments(int argc, char** argv, const QList<QCommandLineOption>& options,
                         const QStringList& secret) {
    QSet<QString> withValue;
    for (const QCommandLineOption& option : options)
        if (!option.valueName().isEmpty())
            for (const QString& name : option.names()) withValue.insert(name);
    for (int i = 1; i < argc; ++i) {
        char* const arg = argv[i];
        if (std::strcmp(arg, "--") == 0) break;
        if (arg[0] == '-' && arg[1] == '-') {
            char* const equals = std::strchr(arg, '=');
            const QString name =
                QString::fromLocal8Bit(arg + 2, equals ? qsizetype(equals - arg - 2) : qsizetype(-1));
            if (equals) {
                if (secret.contains(name)) Hide(equals + 1);
            } else if (withValue.contains(name) && i + 1 < argc) {
                ++i;
                if (secret.contains(name)) Hide(argv[i]);
            }
        } else if (arg[0] == '-' && arg[1] != 0) {
            // Short options run together: the first that takes a value takes the rest, or the next argument.
            for (const char* c = arg + 1; *c; ++c)
                if (withValue.contains(QString(QLatin1Char(*c)))) {
                    if (c[1] == 0) ++i;
                    break;
                }
        }
    }
}
