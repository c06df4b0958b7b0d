// What a row writes of its capture.
#include "picture_options.h"

// Widths in the order given, then "full" last: widths {160, 320} with keepCapture gives "160",
// "320", "full"; a width listed twice appears twice.
QStringList TPictureOptions::Variants() const {
    QStringList variants;
    for (int width : widths) variants << QString::number(width);
    if (keepCapture) variants << QStringLiteral("full");
    return variants;
}

// Case is ignored, so "JPG" and "Jpeg" both give Jpeg.
std::optional<PictureFormat> PictureFormatOfText(const QString& text) {
    const QString t = text.toLower();
    if (t == u"jpeg" || t == u"jpg") return PictureFormat::Jpeg;
    if (t == u"png") return PictureFormat::Png;
    if (t == u"webp") return PictureFormat::Webp;
    return std::nullopt;
}

QString PictureExtension(PictureFormat format) {
    switch (format) {
        case PictureFormat::Png:
            return QStringLiteral("png");
        case PictureFormat::Webp:
            return QStringLiteral("webp");
        case PictureFormat::Jpeg:
            // Jpeg leaves the switch and takes the "jpg" below, which also keeps the function
            // returning a value for every enumerator.
            break;
    }
    return QStringLiteral("jpg");
}

// Jpeg is the one format whose name ("jpeg") differs from its extension ("jpg").
QString PictureFormatName(PictureFormat format) {
    return format == PictureFormat::Jpeg ? QStringLiteral("jpeg") : PictureExtension(format);
}
