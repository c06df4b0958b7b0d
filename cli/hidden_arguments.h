// Secrets given on the command line taken out of the process's argument list once they have been read.
#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QStringList>

// Overwrites in place, in the process's own argument list (what ps and /proc/PID/cmdline show to every user
// of the machine, and what a process forked later shows again), the values of the long options named in
// `secret`, keeping the options' names: "--auth ***", "--auth=***" (a value shorter than three characters
// gets as many stars as it has characters). A value given as "@FILE" names a file, not a secret, and stays.
// `options` tells which options take a value, so that the arguments are read as the parser reads them: a
// value that looks like an option is a value, and "--" ends the options.
void HideSecretArguments(int argc, char** argv, const QList<QCommandLineOption>& options,
                         const QStringList& secret);
