// ScaleImageSmooth: Lanczos-3 resampling by the zimg library, from a 24-bit bitmap row by row or from a
// JPEG's coded planes, into a 24-bit bitmap.
#include "smooth_resampler.h"

#include <zimg.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr double kLanczosLobes = 3;  // zimg's "taps"
// zimg's alignment of planes and of its work buffer, in the 64-byte mode too.
constexpr size_t kAlignment = 64;
// Building a graph takes about as long as running it on a thumbnail (0.6 ms), so the graphs of the last few
// shapes are kept: a run's captures share one, and --widths adds one per width.
constexpr size_t kKeptGraphs = 4;

size_t Aligned(size_t bytes) {
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

std::runtime_error OutOfMemory(int width, int height) {
    return std::runtime_error("Not enough memory to reduce a picture of " + std::to_string(width) + " x " +
                              std::to_string(height) + " pixels");
}

// What a graph is built for: the source's form and size, and the target's size.
struct Shape {
    enum class Form { Rgb, Grey, YCbCr } form = Form::Rgb;
    int width = 0, height = 0;          // of the source's planes, whole chroma samples
    int usedWidth = 0, usedHeight = 0;  // the picture within them
    int shiftX = 0, shiftY = 0;         // chroma reduction (YCbCr)
    int targetWidth = 0, targetHeight = 0;
    bool operator==(const Shape&) const = default;
};

struct GraphFree {
    void operator()(zimg_filter_graph* graph) const { zimg_filter_graph_free(graph); }
};

struct Graph {
    Shape shape;
    std::unique_ptr<zimg_filter_graph, GraphFree> graph;
    size_t workBytes = 0;
    unsigned inputMask = 0, outputMask = 0;  // row masks of the rings of rows (ZIMG_BUFFER_MAX: whole)
};

// The library's last failure on this thread: its text, and whether memory ran out.
std::string LastZimgError(bool* outOfMemory = nullptr) {
    char text[512] = {};
    const zimg_error_code_e code = zimg_get_last_error(text, sizeof text);
    if (outOfMemory) *outOfMemory = code == ZIMG_ERROR_OUT_OF_MEMORY;
    return text;
}

zimg_image_format Format(int width, int height, bool grey) {
    zimg_image_format format;
    zimg_image_format_default(&format, ZIMG_API_VERSION);
    format.width = unsigned(width);
    format.height = unsigned(height);
    format.pixel_type = ZIMG_PIXEL_BYTE;
    format.color_family = grey ? ZIMG_COLOR_GREY : ZIMG_COLOR_RGB;
    format.matrix_coefficients = grey ? ZIMG_MATRIX_UNSPECIFIED : ZIMG_MATRIX_RGB;
    format.pixel_range = ZIMG_RANGE_FULL;
    format.depth = 8;
    return format;
}

Graph BuildGraph(const Shape& shape) {
    const bool grey = shape.form == Shape::Form::Grey;
    zimg_image_format from = Format(shape.width, shape.height, grey);
    zimg_image_format to = Format(shape.targetWidth, shape.targetHeight, grey);
    if (shape.form == Shape::Form::YCbCr) {
        // Resampled only, to full chroma at the target's size: JoinRow converts the colour.
        from.color_family = to.color_family = ZIMG_COLOR_YUV;
        from.matrix_coefficients = to.matrix_coefficients = ZIMG_MATRIX_BT470_BG;  // JFIF's BT.601
        from.subsample_w = unsigned(shape.shiftX);
        from.subsample_h = unsigned(shape.shiftY);
        from.chroma_location = to.chroma_location = ZIMG_CHROMA_CENTER;
    }
    from.active_region.left = 0;
    from.active_region.top = 0;
    from.active_region.width = shape.usedWidth;
    from.active_region.height = shape.usedHeight;
    zimg_graph_builder_params params;
    zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
    params.resample_filter = params.resample_filter_uv = ZIMG_RESIZE_LANCZOS;
    params.filter_param_a = params.filter_param_a_uv = kLanczosLobes;

    Graph g;
    g.shape = shape;
    g.graph.reset(zimg_filter_graph_build(&from, &to, &params));
    if (!g.graph) {
        bool outOfMemory = false;
        const std::string why = LastZimgError(&outOfMemory);
        if (outOfMemory) throw OutOfMemory(shape.usedWidth, shape.usedHeight);
        throw std::runtime_error("Cannot resample a picture of " + std::to_string(shape.usedWidth) + " x " +
                                 std::to_string(shape.usedHeight) + " pixels to " +
                                 std::to_string(shape.targetWidth) + " x " +
                                 std::to_string(shape.targetHeight) + ": " + why);
    }
    unsigned inputRows = 0, outputRows = 0;
    if (zimg_filter_graph_get_tmp_size(g.graph.get(), &g.workBytes) ||
        zimg_filter_graph_get_input_buffering(g.graph.get(), &inputRows) ||
        zimg_filter_graph_get_output_buffering(g.graph.get(), &outputRows))
        throw std::runtime_error("Cannot resample a picture: " + LastZimgError());
    g.inputMask = zimg_select_buffer_mask(inputRows);
    g.outputMask = zimg_select_buffer_mask(outputRows);
    return g;
}

// The kept graphs. A graph taken is its thread's alone until given back, so threads never share one.
class GraphCache {
  public:
    GraphCache() { m_kept.reserve(kKeptGraphs + 1); }

    std::unique_ptr<Graph> Take(const Shape& shape) {
        {
            const std::lock_guard<std::mutex> hold(m_lock);
            const auto found =
                std::find_if(m_kept.begin(), m_kept.end(),
                             [&](const std::unique_ptr<Graph>& g) { return g->shape == shape; });
            if (found != m_kept.end()) {
                std::unique_ptr<Graph> graph = std::move(*found);
                m_kept.erase(found);
                return graph;
            }
        }
        return std::make_unique<Graph>(BuildGraph(shape));
    }
    void GiveBack(std::unique_ptr<Graph> graph) {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_kept.insert(m_kept.begin(), std::move(graph));  // the most recently used first
        if (m_kept.size() > kKeptGraphs) m_kept.pop_back();
    }

  private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<Graph>> m_kept;  // never beyond the capacity reserved
};

GraphCache& Graphs() {
    static GraphCache cache;
    return cache;
}

// Rows of up to three planes as a ring of mask + 1 rows (or whole planes) in one block of memory.
struct Ring {
    uint8_t* first = nullptr;
    std::ptrdiff_t planeBytes = 0, stride = 0;
    unsigned mask = 0;

    static size_t Bytes(int planes, int width, int height, unsigned mask) {
        const size_t rows = mask == ZIMG_BUFFER_MAX ? size_t(height) : size_t(mask) + 1;
        return size_t(planes) * rows * Aligned(size_t(width));
    }
    void Place(uint8_t* at, int planes, int width, int height, unsigned rowMask) {
        first = at;
        stride = std::ptrdiff_t(Aligned(size_t(width)));
        planeBytes = std::ptrdiff_t(Bytes(planes, width, height, rowMask) / size_t(planes));
        mask = rowMask;
    }
    uint8_t* Row(int plane, unsigned y) const {
        return first + plane * planeBytes + std::ptrdiff_t(y & mask) * stride;
    }
    template <class Buffer>
    void Describe(Buffer& buffer, int planes) const {
        for (int p = 0; p < planes; ++p) buffer.plane[p] = {Row(p, 0), stride, mask};
    }
};

// What the callbacks move between the bitmaps' rows and zimg's planes (red, green, blue; grey; or Y, Cb, Cr).
struct Rows {
    const uint8_t* source = nullptr;
    std::ptrdiff_t sourceStride = 0;
    uint8_t* target = nullptr;
    std::ptrdiff_t targetStride = 0;
    Ring in, out;
    Shape::Form form = Shape::Form::Rgb;
};

// libjpeg's own conversion of JFIF's YCbCr to RGB (16-bit fixed point, the arithmetic of a full decode),
// applied at the target's size: a fraction of the samples, and faster than zimg's conversion in floating
// point.
struct YCbCrTables {
    int crRed[256], cbBlue[256], crGreen[256], cbGreen[256];
    uint8_t limit[768];  // 0..255 for the sums -256..511
    constexpr YCbCrTables() : crRed(), cbBlue(), crGreen(), cbGreen(), limit() {
        for (int i = 0; i < 256; ++i) {
            const int x = i - 128;
            crRed[i] = (91881 * x + 32768) >> 16;    // 1.40200
            cbBlue[i] = (116130 * x + 32768) >> 16;  // 1.77200
            crGreen[i] = -46802 * x;                 // 0.71414
            cbGreen[i] = -22554 * x + 32768;         // 0.34414, with the rounding of the sum
        }
        for (int i = 0; i < 768; ++i) limit[i] = static_cast<uint8_t>(std::clamp(i - 256, 0, 255));
    }
};

constexpr YCbCrTables kYCbCr;

int SplitRow(void* user, unsigned y, unsigned left, unsigned right) {
    const Rows& rows = *static_cast<const Rows*>(user);
    const uint8_t* p = rows.source + std::ptrdiff_t(y) * rows.sourceStride + 3 * size_t(left);
    uint8_t *r = rows.in.Row(0, y), *g = rows.in.Row(1, y), *b = rows.in.Row(2, y);
    for (unsigned x = left; x < right; ++x, p += 3) b[x] = p[0], g[x] = p[1], r[x] = p[2];
    return 0;
}

int JoinRow(void* user, unsigned y, unsigned left, unsigned right) {
    const Rows& rows = *static_cast<const Rows*>(user);
    uint8_t* p = rows.target + std::ptrdiff_t(y) * rows.targetStride + 3 * size_t(left);
    if (rows.form == Shape::Form::YCbCr) {
        const YCbCrTables& t = kYCbCr;
        const uint8_t* const limit = t.limit + 256;
        const uint8_t *luma = rows.out.Row(0, y), *cb = rows.out.Row(1, y), *cr = rows.out.Row(2, y);
        for (unsigned x = left; x < right; ++x, p += 3) {
            const int l = luma[x], b = cb[x], r = cr[x];
            p[0] = limit[l + t.cbBlue[b]];
            p[1] = limit[l + ((t.cbGreen[b] + t.crGreen[r]) >> 16)];
            p[2] = limit[l + t.crRed[r]];
        }
        return 0;
    }
    const bool grey = rows.form == Shape::Form::Grey;
    const uint8_t *r = rows.out.Row(0, y), *g = rows.out.Row(grey ? 0 : 1, y),
                  *b = rows.out.Row(grey ? 0 : 2, y);
    for (unsigned x = left; x < right; ++x, p += 3) p[0] = b[x], p[1] = g[x], p[2] = r[x];
    return 0;
}

// Runs the graph of `shape`: from `planes` when given (whole planes), else from `bitmap` row by row.
void Resample(const Shape& shape, const TJpegPlanes* planes, const TBitmap24* bitmap, TBitmap24& target) {
    std::unique_ptr<Graph> graph;
    try {
        graph = Graphs().Take(shape);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(shape.usedWidth, shape.usedHeight);
    }
    const int count = shape.form == Shape::Form::Grey ? 1 : 3;
    const size_t inBytes = bitmap ? Ring::Bytes(3, shape.width, shape.height, graph->inputMask) : 0,
                 outBytes = Ring::Bytes(count, shape.targetWidth, shape.targetHeight, graph->outputMask),
                 workBytes = Aligned(graph->workBytes);
    std::unique_ptr<uint8_t, decltype(&std::free)> memory(
        static_cast<uint8_t*>(std::aligned_alloc(kAlignment, workBytes + inBytes + outBytes)), &std::free);
    if (!memory) throw OutOfMemory(shape.usedWidth, shape.usedHeight);

    Rows rows;
    rows.target = target.ScanLine(0);
    rows.targetStride = target.BytesPerLine();
    rows.form = shape.form;
    rows.out.Place(memory.get() + workBytes + inBytes, count, shape.targetWidth, shape.targetHeight,
                   graph->outputMask);
    zimg_image_buffer_const in{};
    zimg_image_buffer out{};
    in.version = out.version = ZIMG_API_VERSION;
    rows.out.Describe(out, count);
    if (bitmap) {
        rows.source = bitmap->ScanLine(0);
        rows.sourceStride = bitmap->BytesPerLine();
        rows.in.Place(memory.get() + workBytes, 3, shape.width, shape.height, graph->inputMask);
        rows.in.Describe(in, 3);
    } else {
        for (int p = 0; p < count; ++p) in.plane[p] = {planes->data[p], planes->stride[p], ZIMG_BUFFER_MAX};
    }
    if (zimg_filter_graph_process(graph->graph.get(), &in, &out, memory.get(), bitmap ? SplitRow : nullptr,
                                  &rows, JoinRow, &rows))
        throw std::runtime_error("Cannot resample a picture: " + LastZimgError());
    Graphs().GiveBack(std::move(graph));
}

}  // namespace

void ScaleImageSmooth(const TBitmap24& source, TBitmap24& target) {
    if (target.IsEmpty()) return;
    if (source.IsEmpty()) throw std::invalid_argument("ScaleImageSmooth: the source picture is empty");
    Shape shape;
    shape.width = shape.usedWidth = source.Width();
    shape.height = shape.usedHeight = source.Height();
    shape.targetWidth = target.Width();
    shape.targetHeight = target.Height();
    Resample(shape, nullptr, &source, target);
}

void ScaleImageSmooth(const TJpegPlanes& source, TBitmap24& target) {
    if (target.IsEmpty()) return;
    if (source.count == 0 || source.width < 1 || source.height < 1)
        throw std::invalid_argument("ScaleImageSmooth: the source picture is empty");
    Shape shape;
    shape.form = source.count == 1 ? Shape::Form::Grey : Shape::Form::YCbCr;
    shape.shiftX = source.chromaShiftX;
    shape.shiftY = source.chromaShiftY;
    // zimg takes whole chroma samples; the planes hold them (they cover whole blocks), and the active region
    // keeps the resampling to the picture itself.
    shape.usedWidth = source.width;
    shape.usedHeight = source.height;
    shape.width = (source.width + (1 << shape.shiftX) - 1) >> shape.shiftX << shape.shiftX;
    shape.height = (source.height + (1 << shape.shiftY) - 1) >> shape.shiftY << shape.shiftY;
    shape.targetWidth = target.Width();
    shape.targetHeight = target.Height();
    Resample(shape, &source, nullptr, target);
}
