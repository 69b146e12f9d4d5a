/*
 * Checks the banner's drawing pixel by pixel, then the built-in pictures and the PNG decoder. The
 * fixture's Draw runs DrawBanner on a fresh transparent picture, and the tests compare its pixels
 * with fixed values or with GradientAt, a separate computation of the same gradient. The icon test
 * passes an empty caption and the caption test a transparent icon, so that one part at a time
 * stands out from the gradient. The decoder tests make their input with EncodePng.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include <QBuffer>
#include <QFontMetrics>
#include <QLabel>

#include "ui/banner.h"
#include "ui/fonts.h"
#include "ui/pictures.h"
#include "ui/png_image.h"
#include "ui_test_support.h"

namespace alinor {
namespace {

using testing::TestApplication;
using Pixel = std::array<int, 4>;

// Reads four bytes as red, green, blue, alpha, so the image must be in Format_RGBA8888; another
// layout gives wrong channels. x is not checked against the width.
Pixel PixelOf(const QImage& image, int x, int y) {
    const uchar* p = image.constScanLine(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// The gradient alone at (x, y) of a w x h banner, straight from its definition.
Pixel GradientAt(int x, int y, int w, int h) {
    // The gradient runs from (0, 0) to (endX, h), with endX rounded to a whole pixel: for 300 x
    // 36, 0.45 * 1296 / 300 = 1.944 gives 2.
    const double endX = std::lround(0.45 * h * h / w);
    // t is the projection of (x, y) on that line as a share of its length, held to 0..1. At (0,
    // 10) of 300 x 36 it is 360 / 1300 = 0.277.
    const double t =
        std::clamp((x * endX + y * double(h)) / (endX * endX + double(h) * h), 0.0, 1.0);
    // The stops lie at 0, 0.3 and 1, and f is the position between the two around t. For t =
    // 0.277, f is 0.923 and alpha 96 + 32 * 0.923 = 125.5, which the cast cuts to 125.
    const double f = t <= 0.3 ? t / 0.3 : (t - 0.3) / 0.7;
    const Pixel from = t <= 0.3 ? Pixel{160, 160, 160, 96} : Pixel{160, 160, 160, 128};
    const Pixel to = t <= 0.3 ? Pixel{160, 160, 160, 128} : Pixel{255, 255, 255, 0};
    Pixel result;
    for (int c = 0; c < 4; ++c)
        result[c] = static_cast<int>(from[c] + (to[c] - from[c]) * f);
    // Where the blend leaves no alpha, the transparent black picture stays.
    return result[3] == 0 ? Pixel{0, 0, 0, 0} : result;
}

class BannerTest : public ::testing::Test {
protected:
    // label_ is a widget and is built anew with each test's fixture, so the application must exist
    // before the first fixture does.
    static void SetUpTestSuite() { TestApplication(); }

    QImage Draw(int width, const QString& caption, const QImage& icon) {
        QImage picture(width, BannerHeight, QImage::Format_RGBA8888);
        picture.fill(Qt::transparent);
        // DrawBanner changes picture in place and also sets the label's pixmap, which
        // FirstPixelIsTheTopLineOverTheFirstStop checks through label_.
        DrawBanner(label_, picture, icon, BannerIconSize, caption, BannerFont());
        return picture;
    }
    static QImage Icon(QColor colour) {
        QImage icon(32, 32, QImage::Format_RGBA8888);
        icon.fill(colour);
        return icon;
    }

    QLabel label_;
};

TEST_F(BannerTest, GradientEndPoint) {
    EXPECT_EQ(GradientEndX(300, 36), 2);
    EXPECT_EQ(GradientEndX(250, 36), 2);
    EXPECT_EQ(GradientEndX(36, 36), 16);
}

TEST_F(BannerTest, BlendIsStraightAlphaSourceOver) {
    struct Case {
        Pixel Destination;
        Pixel Source;
        Pixel Result;
    };
    // The first case by hand: the destination keeps 96 * (255 - 48) / 255 = 77.9 of its alpha, the
    // sum with 48 is 125.9, so 126, and the grey is 160 * 77.9 / 125.9 = 99. With no alpha on
    // either side the destination's colour stays as it was.
    const Case cases[] = {
        {{160, 160, 160, 96}, {0, 0, 0, 48}, {99, 99, 99, 126}}, // the top line's first pixel
        {{10, 20, 30, 0}, {200, 100, 50, 80}, {200, 100, 50, 80}},
        {{10, 20, 30, 200}, {200, 100, 50, 0}, {10, 20, 30, 200}},
        {{10, 20, 30, 0}, {200, 100, 50, 0}, {10, 20, 30, 0}},
        {{10, 20, 30, 200}, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {{255, 255, 255, 255}, {0, 0, 0, 128}, {127, 127, 127, 255}},
    };
    for (const Case& c : cases) {
        uchar pixel[4];
        std::copy(c.Destination.begin(), c.Destination.end(), pixel);
        BlendPixel(pixel, c.Source[0], c.Source[1], c.Source[2], c.Source[3]);
        EXPECT_EQ((Pixel{pixel[0], pixel[1], pixel[2], pixel[3]}), c.Result);
    }
}

TEST_F(BannerTest, FirstPixelIsTheTopLineOverTheFirstStop) {
    for (int width : {300, 250}) {
        const QImage picture = Draw(width, QStringLiteral("Options"), Icon(Qt::transparent));
        EXPECT_EQ(picture.format(), QImage::Format_RGBA8888);
        EXPECT_EQ(picture.size(), QSize(width, 36));
        EXPECT_EQ(PixelOf(picture, 0, 0), (Pixel{99, 99, 99, 126}));
        EXPECT_EQ(label_.pixmap().size(), QSize(width, 36));
    }
}

TEST_F(BannerTest, GradientOutsideTextAndIcon) {
    const QImage picture = Draw(300, QString(), Icon(Qt::transparent));
    // Row 0 is left out because the top line is blended over the gradient there.
    for (int y = 1; y < 36; ++y) {
        for (int x : {0, 1, 20, 35, 299}) {
            EXPECT_EQ(PixelOf(picture, x, y), GradientAt(x, y, 300, 36)) << x << "," << y;
        }
    }
    EXPECT_EQ(PixelOf(picture, 0, 10), (Pixel{160, 160, 160, 125}));
    // Past the middle stop: t = 720 / 1300 = 0.554, f = 0.363, so the grey is 160 + 95 * 0.363 =
    // 194 and alpha 128 - 128 * 0.363 = 81.
    EXPECT_EQ(PixelOf(picture, 0, 20), (Pixel{194, 194, 194, 81}));
}

TEST_F(BannerTest, BottomRowIsNearlyTransparent) {
    const QImage picture = Draw(300, QStringLiteral("Liste de traitement"), Icon(Qt::red));
    // At x = 0, t is 1260 / 1300 and the gradient's alpha 5; from x = 20 on t reaches 1 and alpha
    // 0. The limit of 6 also fails if the icon or the caption reaches this row.
    for (int x = 0; x < 300; ++x)
        EXPECT_LE(PixelOf(picture, x, 35)[3], 6) << x;
}

TEST_F(BannerTest, IconSitsAtTwoTwo) {
    const QImage picture = Draw(250, QString(), Icon(Qt::red));
    EXPECT_EQ(PixelOf(picture, 2, 2), (Pixel{255, 0, 0, 255}));
    // A 32-pixel icon at (2, 2) ends at 33, so the pixels at 1 and 34 must still be bare gradient.
    EXPECT_EQ(PixelOf(picture, 33, 33), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(PixelOf(picture, 1, 2), GradientAt(1, 2, 250, 36));
    EXPECT_EQ(PixelOf(picture, 34, 33), GradientAt(34, 33, 250, 36));
    EXPECT_EQ(PixelOf(picture, 2, 34), GradientAt(2, 34, 250, 36));
}

TEST_F(BannerTest, CaptionStartsRightOfTheIconSquareAndIsCentred) {
    const QImage plain = Draw(300, QString(), Icon(Qt::transparent));
    const QImage text = Draw(300, QStringLiteral("Liste de traitement"), Icon(Qt::transparent));
    int left = 300, top = 36, bottom = -1;
    int darkest = 0;
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 300; ++x) {
            // Both pictures differ in the caption alone, so the changed pixels are the caption's,
            // and their extremes give its bounding box without any knowledge of the font's shapes.
            if (PixelOf(plain, x, y) == PixelOf(text, x, y))
                continue;
            left = std::min(left, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            // Despite its name this holds the highest alpha among the changed pixels, not a
            // brightness.
            darkest = std::max(darkest, PixelOf(text, x, y)[3]);
        }
    }
    // Without a changed pixel left and top would keep their start values and the checks below
    // would mean nothing, so the test stops here.
    ASSERT_GE(bottom, 0) << "the caption is drawn";
    EXPECT_GT(left, 36) << "a blank, then the caption, from x = 36";
    EXPECT_LT(left, 50);
    const int textHeight = QFontMetrics(BannerFont(), &text).height();
    // The line box of the font is centred, not the ink, so the ink only has to lie within the box.
    // A height of 15 would give textTop 10 and allow rows 10 to 24.
    const int textTop = (36 - textHeight) / 2;
    EXPECT_GE(top, textTop);
    EXPECT_LT(bottom, textTop + textHeight);
    EXPECT_GE(darkest, 250) << "opaque black";
}

TEST(PictureTest, BuiltinPicturesDecodeToTheirSizes) {
    TestApplication();
    const Pictures p = DecodePictures();
    struct Case {
        const char* Name;
        // Refers to the picture inside p, which must outlive the table.
        const QImage& Image;
        int Size;
    };
    const Case cases[] = {
        {"CancelIcon", p.CancelIcon, 32},         {"FolderIcon", p.FolderIcon, 32},
        {"FolderRowIcon", p.FolderRowIcon, 16},   {"FileIcon", p.FileIcon, 32},
        {"FileRowIcon", p.FileRowIcon, 16},       {"OptionsIcon", p.OptionsIcon, 32},
        {"StartIcon", p.StartIcon, 32},           {"QueueIcon", p.QueueIcon, 32},
        {"ProcessingIcon", p.ProcessingIcon, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_FALSE(c.Image.isNull());
        EXPECT_EQ(c.Image.size(), QSize(c.Size, c.Size));
        EXPECT_EQ(c.Image.format(), QImage::Format_RGBA8888);
        int transparent = 0, opaque = 0;
        for (int y = 0; y < c.Size; ++y) {
            for (int x = 0; x < c.Size; ++x) {
                const int alpha = PixelOf(c.Image, x, y)[3];
                transparent += alpha == 0;
                opaque += alpha == 255;
            }
        }
        // An icon with both clear and solid pixels shows that its alpha channel came through
        // decoding.
        EXPECT_GT(transparent, 0);
        EXPECT_GT(opaque, 0);
    }
    const QList<QSize> sizes = p.AppIcon.availableSizes();
    for (int size : {16, 24, 32, 48, 128})
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}

// The buffer writes straight into bytes, so the returned array holds the whole file.
QByteArray EncodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

TEST(PngImageTest, ExpandsEveryColourTypeToRgba) {
    TestApplication();
    QImage source(5, 3, QImage::Format_ARGB32);
    // The factors keep each channel within 0..255 up to x = 4, y = 2, and alpha falls from 255 to
    // 15 along a row.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x)
            source.setPixelColor(x, y, QColor(x * 60, y * 100, 255 - x * 50, 255 - x * 60));
    }
    QImage palette = source.convertToFormat(QImage::Format_Indexed8);
    const QImage formats[] = {
        source,
        source.convertToFormat(QImage::Format_RGB32),
        source.convertToFormat(QImage::Format_Grayscale8),
        source.convertToFormat(QImage::Format_RGBA64),
        palette,
        QImage(9, 9, QImage::Format_Mono),
    };
    // The 9 x 9 Mono image is created without defined pixels, hence the fill before encoding. Its
    // rows need 9 bits, one more than a byte holds.
    for (const QImage& image : formats) {
        SCOPED_TRACE(image.format());
        QImage expected = image;
        if (expected.format() == QImage::Format_Mono)
            expected.fill(1);
        const QImage decoded = DecodePng(EncodePng(expected).toStdString());
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(decoded.format(), QImage::Format_RGBA8888);
        EXPECT_EQ(decoded, expected.convertToFormat(QImage::Format_RGBA8888));
    }
}

TEST(PngImageTest, BrokenBytesGiveANullImage) {
    TestApplication();
    const std::string png = EncodePng(QImage(4, 4, QImage::Format_ARGB32)).toStdString();
    // From nothing at all, through the bare 8-byte PNG signature, to a file cut in its middle.
    for (const std::string& bytes : {std::string(), std::string("not a picture"), png.substr(0, 8),
                                     png.substr(0, png.size() / 2)}) {
        EXPECT_TRUE(DecodePng(bytes).isNull()) << bytes.size();
    }
    EXPECT_FALSE(DecodePng(png).isNull());
}

} // namespace
} // namespace alinor
