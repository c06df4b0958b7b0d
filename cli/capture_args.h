// bildoro-batch's options of when to shoot, who is asking, what to shoot and what to write.
#pragma once

#include "plan_texts.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

// The options, for the parser and --help.
QList<QCommandLineOption> CaptureOptionDefinitions();
// The names of those whose values may hold secrets (a header, a cookie, credentials), unless given as
// "@FILE".
QStringList SecretOptionNames();
// Their texts as given on a command line the parser has parsed (ReadPlanTexts reads them).
void CaptureTextsOf(const QCommandLineParser& parser, TPlanTexts& texts);
