// sample_png.cpp - the PNG files of the frame images: the encoder (colour rows
// filtered with Sub and compressed by libdeflate at its fastest level, into
// memory) and the reader that takes them back.
#include "tools/sample.h"

#include <libdeflate.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace {

const unsigned char PNG_BIT_DEPTH = 8;
const unsigned char PNG_COLOUR_TYPE_RGB = 2;
enum PngFilter {
    PNG_FILTER_NONE,
    PNG_FILTER_SUB,
    PNG_FILTER_UP,
    PNG_FILTER_AVERAGE,
    PNG_FILTER_PAETH
};
enum {
    RGB_CHANNELS = 3,
    HEADER_BYTES = 13,
    CHUNK_NAME_BYTES = 4,
    CHUNK_FRAME_BYTES = 12 // length, name and CRC around a chunk's data
};
// PNG's largest width, height and chunk length.
const int64_t PNG_MAX_SIDE = 0x7fffffff;
const size_t PNG_MAX_CHUNK = 0x7fffffff;

void appendBigEndian(std::vector<unsigned char>* bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes->push_back((unsigned char)(value >> shift));
}

// Appends a chunk: length, name, data and the CRC of name and data.
void appendChunk(std::vector<unsigned char>* bytes, const char* name, const unsigned char* data,
                 size_t size) {
    appendBigEndian(bytes, (uint32_t)size);
    size_t start = bytes->size();
    bytes->insert(bytes->end(), name, name + CHUNK_NAME_BYTES);
    if (size > 0) bytes->insert(bytes->end(), data, data + size);
    appendBigEndian(bytes, libdeflate_crc32(0, bytes->data() + start, size + CHUNK_NAME_BYTES));
}

// The rows of an RGB image, each after its filter-type byte, filtered with
// Sub (each byte less the same channel's byte one pixel to its left): on
// camera frames the fastest filter that compresses as well as any single
// other.
void filterRows(const cv::Mat& rgb, std::vector<unsigned char>* rows) {
    size_t rowBytes = (size_t)rgb.cols * RGB_CHANNELS;
    rows->resize((rowBytes + 1) * (size_t)rgb.rows);
    for (int y = 0; y < rgb.rows; y++) {
        const unsigned char* pixels = rgb.ptr<unsigned char>(y);
        unsigned char* row = &(*rows)[(rowBytes + 1) * (size_t)y];
        row[0] = (unsigned char)PNG_FILTER_SUB;
        memcpy(row + 1, pixels, RGB_CHANNELS);
        for (size_t x = RGB_CHANNELS; x < rowBytes; x++)
            row[1 + x] = (unsigned char)(pixels[x] - pixels[x - RGB_CHANNELS]);
    }
}

std::vector<unsigned char> headerOf(const cv::Mat& image) {
    std::vector<unsigned char> header;
    appendBigEndian(&header, (uint32_t)image.cols);
    appendBigEndian(&header, (uint32_t)image.rows);
    // Bit depth, colour type, then compression, filter and interlace methods 0.
    const unsigned char rest[] = {PNG_BIT_DEPTH, PNG_COLOUR_TYPE_RGB, 0, 0, 0};
    header.insert(header.end(), rest, rest + sizeof rest);
    return header;
}

} // namespace

void FramePngEncoder::CompressorDeleter::operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
}

Status FramePngEncoder::encodeInto(const cv::Mat& image, std::vector<unsigned char>* png) {
    if (!compressor_) compressor_.reset(libdeflate_alloc_compressor(FRAME_PNG_LEVEL));
    if (!compressor_) return Status(StatusCode::outOfMemory, "no memory for the PNG compressor");
    cv::cvtColor(image, rgb_, cv::COLOR_BGR2RGB);
    filterRows(rgb_, &rows_);
    packed_.resize(libdeflate_zlib_compress_bound(compressor_.get(), rows_.size()));
    size_t packedSize = libdeflate_zlib_compress(compressor_.get(), rows_.data(), rows_.size(),
                                                 packed_.data(), packed_.size());
    if (packedSize == 0 || packedSize > PNG_MAX_CHUNK)
        return Status(StatusCode::writeFailed, "the PNG compressor failed");
    std::vector<unsigned char> header = headerOf(image);
    png->assign(PNG_SIGNATURE, PNG_SIGNATURE + sizeof PNG_SIGNATURE);
    png->reserve(packedSize + sizeof PNG_SIGNATURE + 3 * CHUNK_FRAME_BYTES + HEADER_BYTES);
    appendChunk(png, "IHDR", header.data(), header.size());
    appendChunk(png, "IDAT", packed_.data(), packedSize);
    appendChunk(png, "IEND", nullptr, 0);
    return Status::success();
}

Status FramePngEncoder::encode(const cv::Mat& image, std::vector<unsigned char>* png) {
    if (image.type() != CV_8UC3 || image.empty() || image.cols > PNG_MAX_SIDE ||
        image.rows > PNG_MAX_SIDE)
        return Status(StatusCode::invalidArgument, "a frame image is not 8-bit colour");
    try {
        return encodeInto(image, png);
    } catch (const std::exception&) {
        return Status(StatusCode::outOfMemory, "no memory to encode a frame image");
    }
}

// ---- Reading frame images back ---------------------------------------------------

namespace {

uint32_t bigEndianAt(const unsigned char* bytes) {
    return (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 |
           (uint32_t)bytes[3];
}

// A PNG file of 8-bit RGB rows, not interlaced, holding no chunks but its
// header, its image data and its end: what the encoder above writes.
struct PlainRgbPng {
    uint32_t width = 0, height = 0;
    std::vector<unsigned char> packed; // the zlib stream of the rows
};

// Whether the header chunk's data says 8-bit RGB, not interlaced.
bool takeHeader(const unsigned char* data, uint32_t size, PlainRgbPng* png) {
    if (size != HEADER_BYTES) return false;
    png->width = bigEndianAt(data);
    png->height = bigEndianAt(data + 4);
    const unsigned char plain[] = {PNG_BIT_DEPTH, PNG_COLOUR_TYPE_RGB, 0, 0, 0};
    return png->width > 0 && png->height > 0 && png->width <= PNG_MAX_SIDE &&
           png->height <= PNG_MAX_SIDE && memcmp(data + 8, plain, sizeof plain) == 0;
}

// Takes the file's chunks, checking each one's CRC; false for a file of
// any other form.
bool parsePlainPng(const std::vector<unsigned char>& file, PlainRgbPng* png) {
    size_t at = sizeof PNG_SIGNATURE;
    if (file.size() < at || memcmp(file.data(), PNG_SIGNATURE, at) != 0) return false;
    for (bool first = true;; first = false) {
        if (file.size() - at < CHUNK_FRAME_BYTES) return false;
        uint32_t size = bigEndianAt(&file[at]);
        if (size > file.size() - at - CHUNK_FRAME_BYTES) return false;
        const unsigned char* name = &file[at + 4];
        const unsigned char* data = name + CHUNK_NAME_BYTES;
        if (libdeflate_crc32(0, name, size + CHUNK_NAME_BYTES) != bigEndianAt(data + size))
            return false;
        at += size + CHUNK_FRAME_BYTES;
        bool header = memcmp(name, "IHDR", CHUNK_NAME_BYTES) == 0;
        if (first != header) return false;
        if (header && !takeHeader(data, size, png)) return false;
        if (memcmp(name, "IDAT", CHUNK_NAME_BYTES) == 0)
            png->packed.insert(png->packed.end(), data, data + size);
        else if (memcmp(name, "IEND", CHUNK_NAME_BYTES) == 0)
            return at == file.size() && !png->packed.empty();
        else if (!header)
            return false;
    }
}

unsigned char paethPredictor(int left, int above, int aboveLeft) {
    int estimate = left + above - aboveLeft;
    int toLeft = abs(estimate - left), toAbove = abs(estimate - above),
        toAboveLeft = abs(estimate - aboveLeft);
    if (toLeft <= toAbove && toLeft <= toAboveLeft) return (unsigned char)left;
    return (unsigned char)(toAbove <= toAboveLeft ? above : aboveLeft);
}

// Undoes one row's filter in place; above is the row before, unfiltered
// (zeros for the first row).
bool unfilterRow(unsigned char filter, unsigned char* row, const unsigned char* above,
                 size_t rowBytes) {
    const size_t left = RGB_CHANNELS;
    switch (filter) {
    case PNG_FILTER_NONE:
        return true;
    case PNG_FILTER_SUB: {
        // The three channels' sums kept apart in registers, not read back
        // from the row: several times faster than the plain loop.
        unsigned char red = row[0], green = row[1], blue = row[2];
        for (size_t x = left; x + 2 < rowBytes; x += RGB_CHANNELS) {
            red = row[x] = (unsigned char)(row[x] + red);
            green = row[x + 1] = (unsigned char)(row[x + 1] + green);
            blue = row[x + 2] = (unsigned char)(row[x + 2] + blue);
        }
        return true;
    }
    case PNG_FILTER_UP:
        for (size_t x = 0; x < rowBytes; x++)
            row[x] = (unsigned char)(row[x] + above[x]);
        return true;
    case PNG_FILTER_AVERAGE:
        for (size_t x = 0; x < rowBytes; x++)
            row[x] = (unsigned char)(row[x] + ((x < left ? 0 : row[x - left]) + above[x]) / 2);
        return true;
    case PNG_FILTER_PAETH:
        for (size_t x = 0; x < rowBytes; x++)
            row[x] = (unsigned char)(row[x] + (x < left ? above[x]
                                                        : paethPredictor(row[x - left], above[x],
                                                                         above[x - left])));
        return true;
    default:
        return false;
    }
}

// Inflates and unfilters the rows into *image (blue, green, red); false when
// the data is not what the header says.
bool decodePlainPng(const PlainRgbPng& png, cv::Mat* image) {
    size_t rowBytes = (size_t)png.width * RGB_CHANNELS;
    size_t rowsSize = (rowBytes + 1) * png.height;
    // Not cleared: the inflater fills every byte or fails.
    std::unique_ptr<unsigned char[]> rows(new unsigned char[rowsSize]);
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    if (!inflater ||
        libdeflate_zlib_decompress(inflater.get(), png.packed.data(), png.packed.size(), rows.get(),
                                   rowsSize, nullptr) != LIBDEFLATE_SUCCESS)
        return false;
    std::vector<unsigned char> noRow(rowBytes, 0);
    const unsigned char* above = noRow.data();
    for (size_t y = 0; y < png.height; y++) {
        unsigned char* row = rows.get() + (rowBytes + 1) * y;
        if (!unfilterRow(row[0], row + 1, above, rowBytes)) return false;
        above = row + 1;
    }
    cv::Mat rgb((int)png.height, (int)png.width, CV_8UC3, rows.get() + 1, rowBytes + 1);
    cv::Mat bgr; // fresh: *image may share its buffer with another Mat
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    *image = bgr;
    return true;
}

} // namespace

Status readFrameImage(const char* path, cv::Mat* image) {
    try {
        std::vector<unsigned char> file;
        Status read = readFileBytes(path, &file);
        if (!read.ok()) return read;
        PlainRgbPng png;
        if (parsePlainPng(file, &png) && decodePlainPng(png, image)) return Status::success();
        *image = cv::imdecode(file, cv::IMREAD_COLOR);
        if (!image->empty()) return Status::success();
        return failure(StatusCode::malformed, "cannot read %s as an image", path);
    } catch (const std::exception&) {
        return failure(StatusCode::outOfMemory, "not enough memory to read the image %s", path);
    }
}
