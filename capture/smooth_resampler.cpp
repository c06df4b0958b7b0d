// ScaleImageSmooth: Lanczos-3 resampling by the zimg library, fed row by row from the 24-bit bitmap.
#include "smooth_resampler.h"

#include <zimg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Passed as zimg's filter_param_a together with ZIMG_RESIZE_LANCZOS in BuildGraph.
constexpr double kLanczosTaps = 3;
// zimg's alignment of planes and of its work buffer, in the 64-byte mode too.
constexpr size_t kAlignment = 64;
// Building a graph takes about twice as long as running it on a thumbnail (0.6 ms against 0.3 ms from
// 512 x 384 to 320 x 240), so each thread keeps the graphs of the last few pairs of sizes: a run's captures
// share one size, and --widths adds one pair per width.
constexpr size_t kKeptGraphs = 4;

// Rounds up to a multiple of kAlignment: 100 gives 128, 64 stays 64, 0 stays 0.
size_t Aligned(size_t bytes) {
    return (bytes + kAlignment - 1) / kAlignment * kAlignment;
}

// Only builds the error; the callers throw it, so each out-of-memory case names the source's size
// the same way.
std::runtime_error OutOfMemory(const TBitmap24& source) {
    return std::runtime_error("Not enough memory to reduce a picture of " + std::to_string(source.Width()) +
                              " x " + std::to_string(source.Height()) + " pixels");
}

// Lets std::unique_ptr release a graph through zimg's own free function.
struct GraphFree {
    void operator()(zimg_filter_graph* graph) const { zimg_filter_graph_free(graph); }
};

// One filter graph with the buffer sizes its processing needs.
struct Graph {
    // The four sizes are the key GraphFor compares to reuse a kept graph.
    int sourceWidth = 0, sourceHeight = 0, targetWidth = 0, targetHeight = 0;
    std::unique_ptr<zimg_filter_graph, GraphFree> graph;
    // Temporary bytes the graph asks for; ScaleImageSmooth rounds them up and places them at the
    // start of its one allocation.
    size_t workBytes = 0;
    unsigned inputMask = 0, outputMask = 0;  // row masks of the two rings of rows (ZIMG_BUFFER_MAX: whole)
};

// Source and target share this 8-bit full-range planar RGB form, so the graph only changes the
// size.
zimg_image_format PlanarRgb(int width, int height) {
    zimg_image_format format;
    zimg_image_format_default(&format, ZIMG_API_VERSION);
    format.width = unsigned(width);
    format.height = unsigned(height);
    format.pixel_type = ZIMG_PIXEL_BYTE;
    format.color_family = ZIMG_COLOR_RGB;
    format.matrix_coefficients = ZIMG_MATRIX_RGB;
    format.pixel_range = ZIMG_RANGE_FULL;
    format.depth = 8;
    return format;
}

std::string LastZimgError() {
    char text[512] = {};
    zimg_get_last_error(text, sizeof text);
    return text;
}

// A failed build whose zimg error text mentions "memory" becomes OutOfMemory; any other failure
// names both sizes and zimg's reason.
Graph BuildGraph(const TBitmap24& source, const TBitmap24& target) {
    Graph g;
    g.sourceWidth = source.Width();
    g.sourceHeight = source.Height();
    g.targetWidth = target.Width();
    g.targetHeight = target.Height();
    const zimg_image_format from = PlanarRgb(g.sourceWidth, g.sourceHeight),
                            to = PlanarRgb(g.targetWidth, g.targetHeight);
    zimg_graph_builder_params params;
    zimg_graph_builder_params_default(&params, ZIMG_API_VERSION);
    params.resample_filter = ZIMG_RESIZE_LANCZOS;
    params.filter_param_a = kLanczosTaps;
    g.graph.reset(zimg_filter_graph_build(&from, &to, &params));
    if (!g.graph) {
        const std::string why = LastZimgError();
        if (why.find("memory") != std::string::npos) throw OutOfMemory(source);
        throw std::runtime_error("Cannot resample a picture of " + std::to_string(g.sourceWidth) + " x " +
                                 std::to_string(g.sourceHeight) + " pixels to " +
                                 std::to_string(g.targetWidth) + " x " + std::to_string(g.targetHeight) +
                                 ": " + why);
    }
    unsigned inputRows = 0, outputRows = 0;
    if (zimg_filter_graph_get_tmp_size(g.graph.get(), &g.workBytes) ||
        zimg_filter_graph_get_input_buffering(g.graph.get(), &inputRows) ||
        zimg_filter_graph_get_output_buffering(g.graph.get(), &outputRows))
        throw std::runtime_error("Cannot resample a picture: " + LastZimgError());
    // A row count becomes a ring mask, e.g. 5 rows give an 8-row ring with mask 7; ZIMG_BUFFER_MAX
    // keeps the whole picture.
    g.inputMask = zimg_select_buffer_mask(inputRows);
    g.outputMask = zimg_select_buffer_mask(outputRows);
    return g;
}

// Hit: the graph is rotated to the front, so [A, B, C] with C found becomes [C, A, B]. Miss: the
// new graph goes first and the last one is dropped at kKeptGraphs. If BuildGraph throws, the list
// is left unchanged. The returned reference holds only until the next call on the same thread.
const Graph& GraphFor(const TBitmap24& source, const TBitmap24& target) {
    thread_local std::vector<Graph> kept;  // the most recently used first
    const auto same = [&](const Graph& g) {
        return g.sourceWidth == source.Width() && g.sourceHeight == source.Height() &&
               g.targetWidth == target.Width() && g.targetHeight == target.Height();
    };
    auto found = std::find_if(kept.begin(), kept.end(), same);
    if (found == kept.end()) {
        Graph built = BuildGraph(source, target);
        if (kept.size() == kKeptGraphs) kept.pop_back();
        kept.insert(kept.begin(), std::move(built));
    } else {
        std::rotate(kept.begin(), found, found + 1);
    }
    return kept.front();
}

// Rows of the three colour planes (red, green, blue), as a ring of mask + 1 rows or the whole picture.
struct Planes {
    // Start of the red plane; green and blue follow at planeBytes steps, as Fill hands them to
    // zimg in that order.
    uint8_t* red = nullptr;
    ptrdiff_t planeBytes = 0, stride = 0;
    unsigned mask = 0;

    // y & mask wraps a row into the ring: with mask 7, row 10 lands in slot 2. ZIMG_BUFFER_MAX has
    // every bit set, so y is used as is.
    uint8_t* Row(int plane, unsigned y) const {
        return red + plane * planeBytes + ptrdiff_t(y & mask) * stride;
    }
    // Width 100 with mask 7 gives 3 x 8 x 128 = 3072 bytes, always a multiple of kAlignment.
    static size_t Bytes(int width, int height, unsigned mask) {
        const size_t rows = mask == ZIMG_BUFFER_MAX ? size_t(height) : size_t(mask) + 1;
        return 3 * rows * Aligned(size_t(width));
    }
    void Place(uint8_t* at, int width, int height, unsigned rowMask) {
        red = at;
        stride = ptrdiff_t(Aligned(size_t(width)));
        planeBytes = ptrdiff_t(Bytes(width, height, rowMask) / 3);
        mask = rowMask;
    }
    void Fill(zimg_image_buffer_const& buffer) const {
        for (int p = 0; p < 3; ++p) buffer.plane[p] = {red + p * planeBytes, stride, mask};
    }
    void Fill(zimg_image_buffer& buffer) const {
        for (int p = 0; p < 3; ++p) buffer.plane[p] = {red + p * planeBytes, stride, mask};
    }
};

// The bitmaps' rows and the planes zimg reads and writes; the callbacks move pixels between the two forms.
struct Rows {
    const uint8_t* source;
    ptrdiff_t sourceStride;
    uint8_t* target;
    ptrdiff_t targetStride;
    Planes in, out;
};

// The bitmap's pixels are stored blue, green, red; this spreads columns left to right of row y
// into the three input planes. Returning 0 tells zimg the row is done.
int SplitRow(void* user, unsigned y, unsigned left, unsigned right) {
    const Rows& rows = *static_cast<const Rows*>(user);
    const uint8_t* p = rows.source + ptrdiff_t(y) * rows.sourceStride + 3 * size_t(left);
    uint8_t *r = rows.in.Row(0, y), *g = rows.in.Row(1, y), *b = rows.in.Row(2, y);
    for (unsigned x = left; x < right; ++x, p += 3) b[x] = p[0], g[x] = p[1], r[x] = p[2];
    return 0;
}

// The reverse of SplitRow: writes the output planes' row y back into the bitmap as blue, green,
// red bytes.
int JoinRow(void* user, unsigned y, unsigned left, unsigned right) {
    const Rows& rows = *static_cast<const Rows*>(user);
    uint8_t* p = rows.target + ptrdiff_t(y) * rows.targetStride + 3 * size_t(left);
    const uint8_t *r = rows.out.Row(0, y), *g = rows.out.Row(1, y), *b = rows.out.Row(2, y);
    for (unsigned x = left; x < right; ++x, p += 3) p[0] = b[x], p[1] = g[x], p[2] = r[x];
    return 0;
}

}  // namespace

void ScaleImageSmooth(const TBitmap24& source, TBitmap24& target) {
    // An empty target needs nothing; an empty source with a non-empty target is refused.
    if (target.IsEmpty()) return;
    if (source.IsEmpty()) throw std::invalid_argument("ScaleImageSmooth: the source picture is empty");
    if (source.Width() == target.Width() && source.Height() == target.Height()) {
        target = source;
        return;
    }
    const Graph* graph = nullptr;
    try {
        // A std::bad_alloc raised while building or keeping the graph becomes the same message as
        // any other shortage.
        graph = &GraphFor(source, target);
    } catch (const std::bad_alloc&) {
        throw OutOfMemory(source);
    }
    const size_t inBytes = Planes::Bytes(source.Width(), source.Height(), graph->inputMask),
                 outBytes = Planes::Bytes(target.Width(), target.Height(), graph->outputMask),
                 workBytes = Aligned(graph->workBytes);
    // One block holds the work buffer, then the input planes, then the output planes. Each part is
    // a multiple of 64 bytes, as std::aligned_alloc requires of the total.
    std::unique_ptr<uint8_t, decltype(&std::free)> memory(
        static_cast<uint8_t*>(std::aligned_alloc(kAlignment, workBytes + inBytes + outBytes)), &std::free);
    if (!memory) throw OutOfMemory(source);

    Rows rows{source.ScanLine(0), source.BytesPerLine(), target.ScanLine(0), target.BytesPerLine(), {}, {}};
    rows.in.Place(memory.get() + workBytes, source.Width(), source.Height(), graph->inputMask);
    rows.out.Place(memory.get() + workBytes + inBytes, target.Width(), target.Height(), graph->outputMask);
    zimg_image_buffer_const in{};
    zimg_image_buffer out{};
    in.version = out.version = ZIMG_API_VERSION;
    rows.in.Fill(in);
    rows.out.Fill(out);
    if (zimg_filter_graph_process(graph->graph.get(), &in, &out, memory.get(), SplitRow, &rows, JoinRow,
                                  &rows))
        throw std::runtime_error("Cannot resample a picture: " + LastZimgError());
}
