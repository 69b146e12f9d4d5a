#pragma once
// Decoding of the PNG pictures built into the program.

#include <string_view>

#include <QImage>

namespace alinor {

// Decodes PNG bytes into straight-alpha 8-bit RGBA (QImage::Format_RGBA8888);
// a null image when the bytes are not a PNG that libpng can read.
QImage DecodePng(std::string_view bytes);

} // namespace alinor
