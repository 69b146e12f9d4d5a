/*
 * Decodes a PNG held in memory with libpng. DecodePng checks the signature and sets up a Decoder,
 * Decode reads the pixels into it, and the rows are then copied into a QImage. A libpng error on
 * the way jumps back to the setjmp in Decode, and the Decoder's destructor releases the libpng
 * structures on every return.
 */
#include "ui/png_image.h"

#include <csetjmp>
#include <cstring>
#include <vector>

#include <png.h>

namespace alinor {

namespace {

struct MemoryReader {
    std::string_view Bytes;
    std::size_t Offset = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    // Offset never passes the size, so the subtraction cannot wrap. With 100 bytes and Offset 90,
    // a request for 12 fails because only 10 remain.
    if (reader->Bytes.size() - reader->Offset < count)
        png_error(png, "truncated PNG data");
    std::memcpy(out, reader->Bytes.data() + reader->Offset, count);
    reader->Offset += count;
}

// Failures are reported by the null image only.
[[noreturn]] void Fail(png_structp png, png_const_charp) {
    // libpng requires that an error handler does not return; this lands in Decode's setjmp with
    // the value 1.
    png_longjmp(png, 1);
}
void IgnoreWarning(png_structp, png_const_charp) {}

// Everything that must outlive a longjmp out of libpng lives here.
struct Decoder {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    MemoryReader Reader;
    png_uint_32 Width = 0;
    png_uint_32 Height = 0;
    std::vector<png_byte> Pixels;
    std::vector<png_bytep> Rows;

    // Also runs when creation failed halfway; libpng accepts null pointers here.
    ~Decoder() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

// Brings each PNG colour type to four 8-bit channels. The requests must precede
// png_read_update_info, which fixes the resulting row size.
void ExpandToRgba(png_structp png, png_infop info) {
    const png_byte colorType = png_get_color_type(png, info);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_strip_16(png);
    // Adds an opaque alpha byte to pixels that still have none; rows that already carry alpha are
    // left alone.
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

bool Decode(Decoder& decoder) {
    // Must be set before the first read. It is valid only while Decode is running, so DecodePng
    // makes no further reading calls afterwards.
    if (setjmp(png_jmpbuf(decoder.Png)))
        return false;
    png_set_read_fn(decoder.Png, &decoder.Reader, ReadFromMemory);
    png_read_info(decoder.Png, decoder.Info);
    decoder.Width = png_get_image_width(decoder.Png, decoder.Info);
    decoder.Height = png_get_image_height(decoder.Png, decoder.Info);
    ExpandToRgba(decoder.Png, decoder.Info);
    const std::size_t rowBytes = png_get_rowbytes(decoder.Png, decoder.Info);
    // Both the buffer here and the copy in DecodePng count on 4 bytes per pixel, so a 16 pixel row
    // must give 64.
    if (rowBytes != std::size_t{decoder.Width} * 4)
        return false;
    decoder.Pixels.resize(rowBytes * decoder.Height);
    decoder.Rows.resize(decoder.Height);
    // Rows points into Pixels, which must not be resized after this.
    for (png_uint_32 y = 0; y < decoder.Height; ++y)
        decoder.Rows[y] = decoder.Pixels.data() + rowBytes * y;
    png_read_image(decoder.Png, decoder.Rows.data());
    // Reads on to the end chunk, so data cut off after the pixels also counts as a failure.
    png_read_end(decoder.Png, nullptr);
    return true;
}

} // namespace

QImage DecodePng(std::string_view bytes) {
    // png_sig_cmp returns 0 on a match. The reader still starts at offset 0, because libpng reads
    // the signature again itself.
    if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8))
        return {};
    Decoder decoder;
    decoder.Reader.Bytes = bytes;
    decoder.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, IgnoreWarning);
    if (!decoder.Png)
        return {};
    decoder.Info = png_create_info_struct(decoder.Png);
    if (!decoder.Info || !Decode(decoder))
        return {};
    QImage image(static_cast<int>(decoder.Width), static_cast<int>(decoder.Height),
                 QImage::Format_RGBA8888);
    if (image.isNull())
        return {};
    const std::size_t rowBytes = std::size_t{decoder.Width} * 4;
    // Copies the pixels because the Decoder's buffer is freed on return; scanLine respects the
    // image's own row stride.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), decoder.Rows[static_cast<std::size_t>(y)], rowBytes);
    return image;
}

} // namespace alinor
