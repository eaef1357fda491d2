// sample_png.cpp - the PNG encoder of the frame images: colour rows filtered
// with Sub and compressed by libdeflate at its fastest level, into memory.
#include "tools/sample.h"

#include <libdeflate.h>

#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

namespace {

const unsigned char PNG_BIT_DEPTH = 8;
const unsigned char PNG_COLOUR_TYPE_RGB = 2;
const unsigned char PNG_FILTER_SUB = 1;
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
        row[0] = PNG_FILTER_SUB;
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
