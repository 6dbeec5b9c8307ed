/*
 * Compresses a test body in a single call, through zlib or Brotli as the encoding name asks, into
 * a buffer sized for the worst case and then cut to the bytes written, and throws when the library
 * fails.
 */
#include "linux/encodages.hpp"

#include <brotli/encode.h>
#include <zlib.h>

#include <stdexcept>

namespace quillmoor::tests {
namespace {

std::string zlib(std::string_view octets, int bits)
{
    z_stream flux{};
    // The window bits also choose the wrapper: 15 gives a zlib stream, and 15 + 16 the same window
    // with a gzip header and trailer.
    if (deflateInit2(&flux, Z_BEST_COMPRESSION, Z_DEFLATED, bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string sortie(deflateBound(&flux, octets.size()) + 32, '\0');
    flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets.data()));
    flux.avail_in = static_cast<uInt>(octets.size());
    flux.next_out = reinterpret_cast<Bytef*>(sortie.data());
    flux.avail_out = static_cast<uInt>(sortie.size());
    const int fin = deflate(&flux, Z_FINISH);
    // The count is read before deflateEnd releases the stream, which happens ahead of the check so
    // that a failure leaks nothing.
    sortie.resize(flux.total_out);
    deflateEnd(&flux);
    if (fin != Z_STREAM_END) {
        throw std::runtime_error("deflate");
    }
    return sortie;
}

std::string brotli(std::string_view octets)
{
    std::string sortie(BrotliEncoderMaxCompressedSize(octets.size()) + 16, '\0');
    // Brotli takes the capacity here and writes back the size it used.
    std::size_t taille = sortie.size();
    if (BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, octets.size(),
                              reinterpret_cast<const uint8_t*>(octets.data()), &taille,
                              reinterpret_cast<uint8_t*>(sortie.data())) == BROTLI_FALSE) {
        throw std::runtime_error("BrotliEncoderCompress");
    }
    sortie.resize(taille);
    return sortie;
}

} // namespace

std::string encoder(std::string_view octets, std::string_view encodage)
{
    if (encodage == "gzip") {
        return zlib(octets, 15 + 16);
    }
    if (encodage == "deflate") {
        return zlib(octets, 15);
    }
    if (encodage == "br") {
        return brotli(octets);
    }
    return std::string(octets);
}

} // namespace quillmoor::tests
