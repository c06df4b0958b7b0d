// A page slot of the run engine: the host it drives and the row it takes through load, waits and capture.
#pragma once

#include "browser_host.h"
#include "reply_scope.h"
#include "run_engine.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

struct TRunEngine::Slot {
    TBrowserHost* host = nullptr;
    QTimer bound;   // the page's time to complete
    QTimer retake;  // the pause before a blank capture is taken again
    bool retaken = false;
    int row = -1;
    QString url;
    RowSettings settings;  // each read at the moment of use
    bool loading = false;
    bool settling = false;    // complete, waiting for late content
    bool consenting = false;  // then waiting for a consent dialog to be refused
    QTimer consentBound;
    bool timedOut = false;
    QElapsedTimer clock;  // from Navigate to complete, then from complete to the capture
    double loadMs = 0;
    TReplyScope steps;     // the steps before the capture that the run asks for; renewed when the row ends
    QString memoryReason;  // why the row's page was ended for its memory
};
