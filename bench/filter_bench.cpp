// Compares the two thumbnail filters and ImageMagick's own Lanczos thumbnail on a folder of captures against
// the lossless Lanczos reduction of the same captures: PSNR of each thumbnail against the reference, and the
// time per picture from the capture's file to the thumbnail's (ShrinkJpegToWidth: read, decode, resample, the
// file steps, encode at quality 75; ImageMagick: mogrify over the folder in one process, one thread, the same
// width and quality), rounds interleaved, median of the rounds; beside it the processor time per picture,
// which the other work of a shared machine hardly moves. Where their development files were at hand at build
// time it measures the same for the resamplers the smooth filter was weighed against, each decoding and
// encoding through our JPEG object: stb_image_resize's Catmull-Rom (libstb-dev; its kernel closest to
// Lanczos) and libvips' Lanczos3 (vips_thumbnail from the file). Run: filter_bench CAPTURES REFERENCES
// [WIDTH] [ROUNDS]   (defaults 320 and 5)
//      CAPTURES holds NAME.jpg, REFERENCES the reference NAME.png of each (convert NAME.jpg -filter Lanczos
//      -resize WIDTHx NAME.png). Normally run by filter_bench.py, which makes both from the bench corpus.
//      Without mogrify on the PATH the ImageMagick row is left out.
#include "jpeg_image.h"
#include "mul_div.h"
#include "smooth_resampler.h"
#include "thumbnail.h"

#include <sys/resource.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#ifdef BILDORO_BENCH_STB
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#endif
#ifdef BILDORO_BENCH_VIPS
#include <vips/vips.h>
#endif

namespace {

constexpr double kPerfectPsnr = 60;  // a picture equal to the reference counts as 60 dB, not infinity

double Psnr(const TBitmap24& a, const TBitmap24& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height()) {
        std::fprintf(stderr, "filter_bench: sizes differ (%d x %d, %d x %d)\n", a.Width(), a.Height(),
                     b.Width(), b.Height());
        std::exit(1);
    }
    double squares = 0;
    for (int y = 0; y < a.Height(); ++y) {
        const uint8_t *p = a.ScanLine(y), *q = b.ScanLine(y);
        for (int i = 0; i < 3 * a.Width(); ++i) squares += double(p[i] - q[i]) * (p[i] - q[i]);
    }
    const double mse = squares / (3.0 * a.Width() * a.Height());
    return mse == 0 ? kPerfectPsnr : std::min(kPerfectPsnr, 10 * std::log10(255.0 * 255.0 / mse));
}

TBitmap24 Decode(const QString& path) {
    TJpegImage jpeg;
    jpeg.LoadFromFile(path);
    return jpeg.ToBitmap();
}

// A thumbnail before encoding: `resample` from the decoded capture, or without one the smooth filter's as
// ShrinkJpegToWidth makes it (from the coded planes where the file allows).
using Resample = std::function<void(const TBitmap24& source, TBitmap24& thumbnail)>;
TBitmap24 Resampled(const QString& capture, int width, const Resample& resample) {
    TJpegImage jpeg;
    jpeg.LoadFromFile(capture);
    TBitmap24 thumbnail(width, std::max(1, MulDiv(width, jpeg.Height(), jpeg.Width())));
    TJpegPlanes planes;
    if (resample)
        resample(jpeg.ToBitmap(), thumbnail);
    else if (jpeg.ToPlanes(planes))
        ScaleImageSmooth(planes, thumbnail);
    else
        ScaleImageSmooth(jpeg.ToBitmap(), thumbnail);
    return thumbnail;
}

#ifdef BILDORO_BENCH_STB
void StbCatmullRom(const TBitmap24& source, TBitmap24& thumbnail) {
    stbir_resize_uint8_generic(source.ScanLine(0), source.Width(), source.Height(),
                               int(source.BytesPerLine()), thumbnail.ScanLine(0), thumbnail.Width(),
                               thumbnail.Height(), int(thumbnail.BytesPerLine()), 3, STBIR_ALPHA_CHANNEL_NONE,
                               0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR,
                               nullptr);
}
#endif

#ifdef BILDORO_BENCH_VIPS
TBitmap24 VipsResampled(const QString& capture, int width) {
    TJpegImage jpeg;
    jpeg.LoadFromFile(capture);
    const int height = std::max(1, MulDiv(width, jpeg.Height(), jpeg.Width()));
    VipsImage* out = nullptr;
    if (vips_thumbnail(QFile::encodeName(capture).constData(), &out, width, "height", height, "size",
                       VIPS_SIZE_FORCE, nullptr) != 0) {
        std::fprintf(stderr, "filter_bench: libvips: %s\n", vips_error_buffer());
        std::exit(1);
    }
    size_t bytes = 0;
    auto* pixels = static_cast<uint8_t*>(vips_image_write_to_memory(out, &bytes));
    TBitmap24 thumbnail(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = pixels + (size_t(y) * width + x) * 3;
            uint8_t* q = thumbnail.ScanLine(y) + 3 * x;
            q[0] = p[2], q[1] = p[1], q[2] = p[0];
        }
    g_free(pixels);
    g_object_unref(out);
    return thumbnail;
}
#endif

// ImageMagick's thumbnails of every capture, written at quality 75 into `out` by one mogrify process on one
// thread (as the batch run reduces on one writer thread); its start-up is shared by all the pictures.
void MagickThumbnails(const QString& mogrify, const QString& captures, const QStringList& names, int width,
                      const QString& out) {
    QStringList arguments = {QStringLiteral("-path"),    out,
                             QStringLiteral("-filter"),  QStringLiteral("Lanczos"),
                             QStringLiteral("-resize"),  QStringLiteral("%1x").arg(width),
                             QStringLiteral("-quality"), QStringLiteral("75")};
    for (const QString& name : names) arguments << captures + u'/' + name;
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MAGICK_THREAD_LIMIT"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.start(mogrify, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        std::fprintf(stderr, "filter_bench: mogrify failed: %s\n",
                     process.readAllStandardError().constData());
        std::exit(1);
    }
}

struct Method {
    explicit Method(const char* title) : name(title) {}
    const char* name;
    // Turns the capture at `file` into its thumbnail of `width` in place, quality 75.
    std::function<void(const QString& file, int width)> reduce;
    // The thumbnail before encoding; none where the method is the reference's own kernel.
    std::function<TBitmap24(const QString& capture, int width)> alone;
    double asWritten = 0;                     // sum of PSNR of the file as written against the reference
    double aloneSum = 0;                      // sum of PSNR of `alone` against the reference
    std::vector<double> roundMs, roundCpuMs;  // per picture: time passed, processor time taken
};

// Processor time taken so far by this process (its own, or that of its ended children), in ms. On a machine
// shared with other work it varies far less than the time passed, which includes the waits for a core.
double CpuMs(int who) {
    rusage use{};
    getrusage(who, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1e3 +
           (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e3;
}

// The same steps as ShrinkJpegToWidth with another resampler: decode, resample, write at 75.
Method Candidate(const char* name, const Resample& resample) {
    Method m(name);
    m.alone = [=](const QString& capture, int width) { return Resampled(capture, width, resample); };
    m.reduce = [alone = m.alone](const QString& file, int width) {
        SaveJpegBitmap(alone(file, width), FolderOf(file), FileNameOf(file), kThumbnailQuality);
    };
    return m;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: filter_bench CAPTURES REFERENCES [WIDTH] [ROUNDS]\n");
        return 2;
    }
    const QString captures = QString::fromLocal8Bit(argv[1]), references = QString::fromLocal8Bit(argv[2]);
    const int width = argc > 3 ? std::atoi(argv[3]) : 320;
    const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
    const QStringList names = QDir(captures).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    if (names.isEmpty() || width < 1 || rounds < 1) {
        std::fprintf(stderr, "filter_bench: no captures in %s, or a width or round count below 1\n", argv[1]);
        return 2;
    }
    std::vector<Method> methods;
    for (const ThumbnailFilter filter : {ThumbnailFilter::Exact, ThumbnailFilter::Smooth}) {
        Method m(filter == ThumbnailFilter::Exact ? "exact" : "smooth");
        m.reduce = [filter](const QString& file, int w) { ShrinkJpegToWidth(file, w, filter); };
        m.alone = [filter](const QString& capture, int w) {
            if (filter == ThumbnailFilter::Smooth) return Resampled(capture, w, nullptr);
            return Resampled(capture, w, [](const TBitmap24& s, TBitmap24& t) { ScaleBitmapBilinear(s, t); });
        };
        methods.push_back(m);
    }
    // The reference is ImageMagick's Lanczos itself: its thumbnail differs from it by the encoding alone.
    const QString mogrify = QStandardPaths::findExecutable(QStringLiteral("mogrify"));
    if (!mogrify.isEmpty()) methods.emplace_back("ImageMagick Lanczos (mogrify, 1 thread)");
#ifdef BILDORO_BENCH_STB
    methods.push_back(Candidate("stb_image_resize 0.97 Catmull-Rom", StbCatmullRom));
#endif
#ifdef BILDORO_BENCH_VIPS
    if (VIPS_INIT(argv[0]) != 0) return 1;
    Method vips("libvips Lanczos3");
    vips.alone = VipsResampled;
    vips.reduce = [](const QString& file, int w) {
        SaveJpegBitmap(VipsResampled(file, w), FolderOf(file), FileNameOf(file), kThumbnailQuality);
    };
    methods.push_back(vips);
#endif
    QTemporaryDir work;
    const QString magickOut = work.path() + QStringLiteral("/magick");
    QDir().mkpath(magickOut);
    const auto reference = [&](const QString& name) {
        return TBitmap24::FromQImage(QImage(references + u'/' + name.chopped(4) + QStringLiteral(".png")));
    };

    for (int round = 0; round < rounds; ++round) {
        for (Method& m : methods) {
            double ms = 0, cpuMs = 0;
            if (!m.reduce) {  // ImageMagick, the whole folder in one process
                QElapsedTimer clock;
                clock.start();
                const double cpuBefore = CpuMs(RUSAGE_CHILDREN);
                MagickThumbnails(mogrify, captures, names, width, magickOut);
                ms = clock.nsecsElapsed() / 1e6;
                cpuMs = CpuMs(RUSAGE_CHILDREN) - cpuBefore;
                if (round == 0)
                    for (const QString& name : names)
                        m.asWritten += Psnr(Decode(magickOut + u'/' + name), reference(name));
            } else {
                for (const QString& name : names) {
                    const QString capture = captures + u'/' + name, copy = work.path() + u'/' + name;
                    QFile::remove(copy);
                    QFile::copy(capture, copy);
                    QElapsedTimer clock;
                    clock.start();
                    const double cpuBefore = CpuMs(RUSAGE_SELF);
                    m.reduce(copy, width);
                    cpuMs += CpuMs(RUSAGE_SELF) - cpuBefore;
                    ms += clock.nsecsElapsed() / 1e6;
                    if (round > 0) continue;
                    const TBitmap24 wanted = reference(name);
                    m.asWritten += Psnr(Decode(copy), wanted);
                    m.aloneSum += Psnr(m.alone(capture, width), wanted);
                }
            }
            m.roundMs.push_back(ms / names.size());
            m.roundCpuMs.push_back(cpuMs / names.size());
        }
    }

    std::printf("%lld captures reduced to width %d, %d rounds\n\n", static_cast<long long>(names.size()),
                width, rounds);
    std::printf(
        "| filter | mean PSNR, thumbnail as written (q75) | mean PSNR, resampler alone | ms per picture "
        "(median of rounds) | processor ms per picture (median) | rounds (ms per picture) |\n"
        "|---|---|---|---|---|---|\n");
    for (const Method& m : methods) {
        QStringList each;
        for (double r : m.roundMs) each << QString::number(r, 'f', 2);
        const QString alone = m.alone
                                  ? QString::number(m.aloneSum / names.size(), 'f', 2) + QStringLiteral(" dB")
                                  : QStringLiteral("(the reference's own kernel)");
        std::printf("| %s | %.2f dB | %s | %.2f | %.2f | %s |\n", m.name, m.asWritten / names.size(),
                    qPrintable(alone), Median(m.roundMs), Median(m.roundCpuMs),
                    qPrintable(each.join(QStringLiteral(", "))));
    }
    return 0;
}
