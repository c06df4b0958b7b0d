// What a row writes of its capture: the thumbnail's format and quality, more thumbnails of other widths, the
// full-size capture kept beside them.
#pragma once

#include "defaults.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

enum class PictureFormat { Jpeg, Png, Webp };

// The defaults are the program's own picture: one JPEG of quality 75, reduced in place from the capture.
struct TPictureOptions {
    // The thumbnail's format and quality (JPEG and WebP), more thumbnails of other widths beside it
    // (NAME.W.ext), and the full-size capture kept as NAME.full.ext.
    PictureFormat format = PictureFormat::Jpeg;
    int quality = kDefaultQuality;
    QList<int> widths;
    bool keepCapture = false;

    bool operator==(const TPictureOptions&) const = default;

    // True when the pictures are written as the program always wrote them: one JPEG of quality 75, reduced
    // in place from the capture.
    bool PlainWrite() const {
        return format == PictureFormat::Jpeg && quality == kDefaultQuality && widths.isEmpty() &&
               !keepCapture;
    }
    // What each row writes beside its picture, as "<picture>.<variant>": the widths, "full".
    QStringList Variants() const;
};

// "jpeg" (also "jpg"), "png", "webp", as written on the command line; nothing for any other text.
std::optional<PictureFormat> PictureFormatOfText(const QString& text);
// The file extension of a format, without the dot: "jpg", "png", "webp".
QString PictureExtension(PictureFormat format);
QString PictureFormatName(PictureFormat format);  // "jpeg", "png", "webp"
