// The modes of bildoro-batch. Each returns the process exit status (0 only when everything succeeded).
#pragma once

#include "browser_launcher.h"
#include "run_plan.h"

#include <QString>
#include <QStringList>
#include <cstdio>

// Exit statuses of bildoro-batch.
enum ExitStatus {
    kExitOk = 0,
    kExitRowsFailed = 1,
    kExitUsage = 2,
    kExitCannotStart = 3,
    kExitInterrupted = 130
};

// bildoro-batch LIST -o FOLDER [...]: every row of the list becomes a thumbnail, in the browser `launcher`
// starts (Chromium when none).
int RunBatch(const TRunPlan& options, FILE* out, FILE* err, const TBrowserLauncher& launcher = {});

// bildoro-batch --dry-run LIST -o FOLDER: prints each row and the path it would write; starts no browser.
int RunDryRun(const QString& listFile, const QString& outputFolder, FILE* out, FILE* err, int shard = 1,
              int shards = 1);

// bildoro-batch --shrink WIDTH FILE...: reduces existing JPEG files in place with `filter`; with `dryRun`,
// only says for each file what would be done and changes nothing.
int RunShrink(const QString& widthText, const QStringList& files, ThumbnailFilter filter, bool dryRun,
              FILE* out, FILE* err);
