// bildoro-batch's command line, callable in this process (the program's entry, and tests).
#pragma once

#include "browser_launcher.h"

#include <QCommandLineOption>
#include <QList>
#include <QStringList>
#include <cstdio>
#include <functional>

// Runs bildoro-batch with `arguments` (the program's name first): its result lines and summary on `out`, its
// messages on `err`; the browser from `launcher` (Chromium when none). `parsedWith` is called with the
// options right after the arguments were read (the entry takes the secrets out of its argument list then).
// Returns the exit status. Needs a QCoreApplication.
int BatchMain(const QStringList& arguments, FILE* out, FILE* err, const TBrowserLauncher& launcher = {},
              const std::function<void(const QList<QCommandLineOption>&)>& parsedWith = {});
