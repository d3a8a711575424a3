// The program's icons as compiled in: what the window shows and the list type registration copies.
#include "AppFixture.h"
#include "core/ListType.h"

#include <QIcon>
#include <QImage>

namespace {

TEST(Icons, IndexedWithATransparentBackground)
{
    for (const auto& [resource, size] : {std::pair{kIcon16Resource, 16}, std::pair{kIcon32Resource, 32}}) {
        SCOPED_TRACE(resource);
        const QImage image(QString::fromLatin1(resource));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(size, size));
        // pixelIndex() below works only on an indexed image, so the format matters to the later
        // checks as well.
        EXPECT_EQ(image.format(), QImage::Format_Indexed8);
        EXPECT_LE(image.colorCount(), 256);
        int opaque = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                opaque += qAlpha(image.pixel(x, y)) == 255;
        }
        // More than a quarter must be fully opaque: over 64 pixels at size 16 and over 256 at size
        // 32.
        EXPECT_GT(opaque, size * size / 4) << "there is a picture";
        for (QPoint corner :
             {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)}) {
            // The corners must use palette entry 255, and that entry must be fully transparent.
            EXPECT_EQ(image.pixelIndex(corner), 255);
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0);
        }
    }
}

using WindowIcon = AppFixture;

TEST_F(WindowIcon, StartUpGivesTheWindowsBothSizes)
{
    TarnwickApp::Instance()->ReadyToRun();
    const QIcon icon = QApplication::windowIcon();
    for (const auto& [resource, size] : {std::pair{kIcon16Resource, 16}, std::pair{kIcon32Resource, 32}}) {
        SCOPED_TRACE(resource);
        // Without this size in the icon, pixmap() could return another one, and the comparison
        // below would say nothing about the decoding.
        ASSERT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        // Decoded by hand: every pixel as Qt's own reader gives it, colours and transparency alike.
        const QImage shown = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Both sides need the same format to compare equal. Premultiplied, a fully transparent
        // pixel is all zeros, whatever colour its palette entry holds.
        EXPECT_EQ(shown,
                  QImage(QString::fromLatin1(resource)).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

} // namespace
