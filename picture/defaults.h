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
