// What the user gave for a run, as texts, and the one reader that makes a run plan of them, for
// bildoro-batch's options and the window's fields and capture controls alike.
#pragma once

#include "run_plan.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The texts as the user gave them. A text not given (nullopt) takes the program's default; a switch not set
// is off.
struct TPlanTexts {
    // The run.
    std::optional<QString> resolution, width, timeout, settle, jobs, memoryLimit, perHost, pageMemory, retry,
        shard, filter, changeDistance, groupDistance;
    // When to shoot.
    std::optional<QString> waitFor, delay;
    // Who is asking: each header and cookie as given ("Name: value", NAME=VALUE), or "@FILE" for a file of
    // them, one a line; the same for the credentials (USER:PASSWORD, or "@FILE" of one line).
    QStringList headers, cookies;
    bool headersEverywhere = false;
    std::optional<QString> cookieFile, userAgent, auth, proxy;
    // What to shoot.
    bool fullPage = false, mobile = false, dark = false;
    std::optional<QString> maxHeight, element, scale;
    QStringList hide;
    // What to write.
    std::optional<QString> format, quality, widths;
    bool keepCapture = false;
};

// Names a text in a message as its front end shows it: bildoro-batch "--delay", the window a field's label.
// The option is given as bildoro-batch spells it, without the dashes ("delay", "max-height").
using TPlanName = std::function<QString(const char* option)>;

// Reads the texts into `plan` (its other fields stay as they are): the view (a phone's for `mobile`), the
// thumbnail, the waits and limits, the capture controls. Files named here (a cookie file, "@FILE" values) are
// read, within bounds. Returns why the first text that cannot be used cannot, naming it with `name`, or an
// empty text.
QString ReadPlanTexts(const TPlanTexts& texts, TRunPlan& plan, const TPlanName& name);
