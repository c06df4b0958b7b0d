// TRunPlan: a run as the user asked for it, in the window or on the command line, with the program's defaults
// for whatever was not said.
#pragma once

#include "capture_options.h"
#include "defaults.h"
#include "thumbnail.h"

#include <QSize>
#include <QString>

struct TRunPlan {
    QString listFile;  // bildoro-batch: a list file of the program's own format, or "-" for standard input
    QString outputFolder;  // joined as it stands with "/" + picture name + "." + the format's extension
    int captureWidth = kDefaultCaptureWidth;  // the view (1280x1024 captures 1280 x 990)
    int captureHeight = kDefaultCaptureHeight;
    QString widthText = QString::number(kDefaultThumbnailWidth);  // converted per row as the window does
    ThumbnailFilter filter = ThumbnailFilter::Exact;
    TCaptureOptions capture;  // when to shoot, who is asking, what to shoot, what to write

    double timeoutSeconds = kDefaultPageTimeoutMs / 1000.0;  // the wait for a page to complete
    int settleMs = kDefaultSettleMs;                         // the longest wait for late content
    bool keepBanners = false;                                // consent dialogs are left as they are
    bool allowFiles = false;                                 // file: rows are loaded
    int jobs = 1;                                            // pages at once, unless autoJobs
    bool autoJobs = false;          // the count follows the machine (AutoJobs, TPagesInFlight)
    qint64 memoryLimitMiB = 0;      // what the browser's processes and the program may take; 0: none
    int perHost = kDefaultPerHost;  // pages of one host at once, 0 without a limit
    qint64 pageMemoryMiB = kDefaultPageMemoryMiB;  // a page's memory, 0 without a limit

    QString reportFile;             // JSON Lines, one object per row
    bool resume = false;            // rows the report records as done (with these settings) are skipped
    bool picturesMoved = false;     // with resume, a done row is skipped without its picture
    int retries = kDefaultRetries;  // further attempts for a row that failed for a passing reason
    QString failedListFile;         // the failed rows, as a list file
    int shard = 1;                  // the rows i with i mod shards == shard - 1
    int shards = 1;
    QString compareFile;  // the report of an earlier run, to say which pages changed
    int changeDistance = kDefaultChangeDistance;
    int groupDistance = kDefaultGroupDistance;
    QString htmlFile;  // the report page

    QSize CaptureSize() const { return {captureWidth, captureHeight}; }
    // What shapes a row's pictures, as one text for the report: a resumed run captures again the rows whose
    // pictures were made otherwise.
    QString PictureSettings() const;
};

// The range of --jobs auto: it starts at two pages per core and goes from one per core to eight (a page of
// the web waits on the network about three times as long as it works, so that four per core keep the cores
// busy there: bench/web_bench.py), no more than fit into `memoryLimitMiB` at TPagesInFlight::kFirstPageMiB
// each beside the browser's own, and from 1 to kMaxJobs.
struct AutoJobsRange {
    int least = 1, first = 1, most = 1;
};
AutoJobsRange AutoJobs(int cores, qint64 memoryLimitMiB);
// The machine's memory (MemTotal), in MiB; 4096 when it cannot be read.
qint64 MachineMemoryMiB();
