/*
 * Paints a banner into an image pixel by pixel and hands the result to a label. DrawBanner clears
 * the alpha, then lays gradient, caption, icon and top line over one another in that order, all
 * through BlendPixel, so a later layer covers an earlier one. The layers address a pixel as four
 * bytes, which holds only once DrawBanner has brought the picture to RGBA8888.
 */
#include "ui/banner.h"

#include <algorithm>
#include <cmath>

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

namespace alinor {

namespace {

struct ColourStop {
    double Position;
    int Channels[4]; // red, green, blue, alpha
};

// Positions must rise: GradientColour chooses the segment by the middle stop and divides by the
// distance between neighbours.
constexpr ColourStop GradientStops[] = {
    {0.0, {160, 160, 160, 96}},
    {0.3, {160, 160, 160, 128}},
    {1.0, {255, 255, 255, 0}},
};

uchar* PixelAt(QImage& picture, int x, int y) {
    return picture.scanLine(y) + 4 * x;
}

// At alpha 0 the old colour has no weight in BlendPixel, so the first visible layer replaces it
// outright.
void ClearAlpha(QImage& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            PixelAt(picture, x, y)[3] = 0;
    }
}

// The colour of the gradient at position t, each channel truncated.
void GradientColour(double t, int channels[4]) {
    int stop = t <= GradientStops[1].Position ? 0 : 1;
    const ColourStop& from = GradientStops[stop];
    const ColourStop& to = GradientStops[stop + 1];
    // At t = 0.15 the first segment gives f = 0.5, hence alpha 96 + 32 * 0.5 = 112.
    double f = (t - from.Position) / (to.Position - from.Position);
    for (int c = 0; c < 4; ++c)
        channels[c] = static_cast<int>(from.Channels[c] + (to.Channels[c] - from.Channels[c]) * f);
}

void FillGradient(QImage& picture) {
    const int w = picture.width();
    const int h = picture.height();
    const double endX = GradientEndX(w, h);
    const double lengthSquared = endX * endX + double(h) * h;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Projects the pixel onto the line from (0, 0) to (endX, h). For 250 x 36, endX is 2
            // and lengthSquared 1300, so (0, 18) gives 648 / 1300, about 0.5. Pixels beyond the
            // end take the last stop.
            double t = std::clamp((x * endX + double(y) * h) / lengthSquared, 0.0, 1.0);
            int c[4];
            GradientColour(t, c);
            BlendPixel(PixelAt(picture, x, y), c[0], c[1], c[2], c[3]);
        }
    }
}

// The caption in opaque black: its glyph coverage is rendered by Qt, then
// blended like any other source.
void DrawCaption(QImage& picture, const QString& caption, const QFont& font) {
    const int w = picture.width();
    const int h = picture.height();
    QImage coverage(w, h, QImage::Format_ARGB32_Premultiplied);
    coverage.fill(Qt::transparent);
    {
        // The painter's own scope ends the painting before the pixels are read below.
        QPainter painter(&coverage);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const int textHeight = QFontMetrics(font, &coverage).height();
        // Starting at x = h leaves a square at the left for the icon.
        const QRect place(h, (h - textHeight) / 2, w - h, textHeight);
        painter.drawText(place, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         QStringLiteral(" ") + caption);
    }
    for (int y = 0; y < h; ++y) {
        // The text is black, so its alpha alone tells the coverage.
        const auto* line = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
        for (int x = 0; x < w; ++x)
            BlendPixel(PixelAt(picture, x, y), 0, 0, 0, qAlpha(line[x]));
    }
}

void DrawIcon(QImage& picture, const QImage& icon, int iconSize) {
    const QImage source = icon.convertToFormat(QImage::Format_RGBA8888);
    const int at = (picture.height() - iconSize) / 2;
    // An icon larger than iconSize is cut, not scaled, and a null icon has width 0 and draws
    // nothing.
    const int width = std::min({iconSize, source.width(), picture.width() - at});
    const int height = std::min({iconSize, source.height(), picture.height() - at});
    for (int y = 0; y < height; ++y) {
        const uchar* line = source.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            const uchar* s = line + 4 * x;
            BlendPixel(PixelAt(picture, at + x, at + y), s[0], s[1], s[2], s[3]);
        }
    }
}

void DrawTopLine(QImage& picture) {
    for (int x = 0; x < picture.width(); ++x)
        BlendPixel(PixelAt(picture, x, 0), 0, 0, 0, 48);
}

} // namespace

int GradientEndX(int width, int height) {
    return static_cast<int>(std::lround(0.45 * height * height / width));
}

void BlendPixel(uchar* pixel, int red, int green, int blue, int alpha) {
    const double sourceAlpha = alpha / 255.0;
    const double destinationAlpha = pixel[3] / 255.0;
    // Black at alpha 48 over grey 160 at alpha 96 gives alpha 126 and grey 99.
    const double resultAlpha = sourceAlpha + destinationAlpha * (1 - sourceAlpha);
    // Both alphas are 0 here, and the division below would fail.
    if (resultAlpha <= 0)
        return;
    const int source[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        double value = (source[c] * sourceAlpha + pixel[c] * destinationAlpha * (1 - sourceAlpha)) /
                       resultAlpha;
        pixel[c] = static_cast<uchar>(std::lround(value));
    }
    pixel[3] = static_cast<uchar>(std::lround(resultAlpha * 255));
}

void DrawBanner(QLabel& control, QImage& picture, const QImage& icon, int iconSize,
                const QString& caption, const QFont& font) {
    if (picture.format() != QImage::Format_RGBA8888)
        picture = picture.convertToFormat(QImage::Format_RGBA8888);
    // A null picture has width 0, by which GradientEndX would divide.
    if (picture.isNull())
        return;
    ClearAlpha(picture);
    FillGradient(picture);
    DrawCaption(picture, caption, font);
    DrawIcon(picture, icon, iconSize);
    DrawTopLine(picture);
    control.setPixmap(QPixmap::fromImage(picture));
}

} // namespace alinor
