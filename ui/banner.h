#pragma once
// The section banners: a soft grey gradient, an icon, a caption and a faint
// line along the top edge, composed once into a straight-alpha picture.

#include <QFont>
#include <QImage>
#include <QString>

class QLabel;

namespace alinor {

inline constexpr int BannerHeight = 36;
inline constexpr int BannerIconSize = 32;

// The end point x of the gradient that runs from (0, 0) to (x, height).
int GradientEndX(int width, int height);

// Straight-alpha source-over of one colour onto an RGBA pixel.
void BlendPixel(uchar* pixel, int red, int green, int blue, int alpha);

// Draws the banner into picture (RGBA, straight alpha, of its final size) and
// lets control show it.
void DrawBanner(QLabel& control, QImage& picture, const QImage& icon, int iconSize,
                const QString& caption, const QFont& font);

} // namespace alinor
