// What a run does unless the user says otherwise, and how far the user may go: every default and bound of the
// window's fields, bildoro-batch's options and the run plan, in one place. It stands in the lowest layer so
// that the browser, picture and run code take their defaults from here too.
#pragma once

// The view and the thumbnail.
constexpr int kDefaultCaptureWidth = 1024;
constexpr int kDefaultCaptureHeight = 768;
constexpr int kDefaultThumbnailWidth = 320;
// The quality of the capture's JPEG (before its reduction) and of the thumbnail.
constexpr int kCaptureQuality = 90;
constexpr int kDefaultQuality = 75;

// The wait for a page to complete, and for late content after it completed.
constexpr int kDefaultPageTimeoutMs = 30000;
constexpr int kDefaultSettleMs = 2000;
constexpr int kMaxSettleMs = 60000;
// The longest --timeout: a day.
constexpr int kMaxTimeoutSeconds = 86400;

// The memory a page may take before it is ended, in MiB.
constexpr long long kDefaultPageMemoryMiB = 1024;

// The tallest whole page, in CSS pixels, unless the user says otherwise, and the most the user may ask.
constexpr int kDefaultMaxHeight = 16384;
constexpr int kMaxFullPageHeight = kDefaultMaxHeight * 4;
// The most device pixels per CSS pixel, the longest pause before a capture.
constexpr double kMaxScale = 4;
constexpr int kMaxDelayMs = 600000;

// Pages at once, pages of one host at once, tries of a row that failed for a passing reason.
constexpr int kMaxJobs = 32;
constexpr int kDefaultPerHost = 2;
constexpr int kDefaultRetries = 1;
constexpr int kMaxRetries = 10;
// The least memory limit a run can keep, in MiB; the least a page may be given.
constexpr long long kLeastMemoryLimitMiB = 256;
constexpr long long kLeastPageMemoryMiB = 64;

// The distance (in bits of the picture hash) above which a page counts as changed, and within which two
// pages of one run count as looking alike; and how far a channel of the mean colour may move before a page
// counts as changed whatever its hash (a wide area in another colour, over a layout that stays). Measured on
// the bench corpus (bench/fingerprint_bench.py): small live changes moved the hash up to 16 bits and the mean
// colour up to 6, real changes the hash 26 bits and more, or the colour 66.
constexpr int kDefaultChangeDistance = 20;
constexpr int kChangeColour = 8;
constexpr int kDefaultGroupDistance = 4;
