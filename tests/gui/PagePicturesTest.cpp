// The drawn pictures: sizes, empty results out of range, pictures that tell
// apart, and banners on which white text stays readable.

#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include <cmath>
#include <vector>

#include "PagePictures.h"

using namespace quillon::gui;

namespace {

// WCAG relative luminance of an opaque colour.
double luminance(QColor color) {
    const auto channel = [](double value) {
        // This is the same sRGB-to-linear step as the WCAG formula uses, with its threshold at
        // 0.03928.
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

int opaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 128;
    }
    return count;
}

} // namespace

class PagePicturesTest : public QObject {
    Q_OBJECT

  private slots:
    void outOfRangeGivesEmptyPixmaps();
    void toolbarPicturesAreDistinctShapesOnTransparency();
    void bannersDifferAndCarryWhiteText();
    void programIconFillsItsSize();
};

void PagePicturesTest::outOfRangeGivesEmptyPixmaps() {
    // Values 0, 8 and -1 all yield a null pixmap rather than a picture.
    QVERIFY(toolbarPicture(static_cast<ToolbarButton>(0)).isNull());
    QVERIFY(toolbarPicture(static_cast<ToolbarButton>(8)).isNull());
    QVERIFY(toolbarPicture(static_cast<ToolbarButton>(-1)).isNull());
    // A zero width alone is enough to give a null pixmap.
    QVERIFY(toolbarPicture(ToolbarButton::Start, QSize(0, 40)).isNull());
    QVERIFY(bannerPicture(static_cast<ToolbarButton>(0)).isNull());
    // Exit has a toolbar picture but no banner.
    QVERIFY(bannerPicture(ToolbarButton::Exit).isNull());
    QVERIFY(bannerPicture(ToolbarButton::Start, QSize()).isNull());
    QVERIFY(programIcon(QSize(0, 0)).isNull());
}

void PagePicturesTest::toolbarPicturesAreDistinctShapesOnTransparency() {
    std::vector<QImage> images;
    for (const ToolbarButton button : kToolbarButtons) {
        const QPixmap pixmap = toolbarPicture(button);
        // The default toolbar picture is 40x40.
        QCOMPARE(pixmap.size(), QSize(40, 40));
        // Converting to ARGB32 makes pixel reads and image comparisons work in one format.
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        // Something is drawn, and the corners let the toolbar strip show.
        QVERIFY2(opaquePixels(image) > 100, qPrintable(QString::number(placeOf(button))));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(39, 39)), 0);
        // Each picture is compared with every earlier one, so any two equal pictures fail.
        for (const QImage& earlier : images)
            QVERIFY2(earlier != image, qPrintable(QString::number(placeOf(button))));
        images.push_back(image);
    }
    // Other sizes are drawn at that size, not scaled from a fixed one.
    QCOMPARE(toolbarPicture(ToolbarButton::Settings, QSize(64, 32)).size(), QSize(64, 32));
}

void PagePicturesTest::bannersDifferAndCarryWhiteText() {
    std::vector<QImage> images;
    // Only the first six places are taken, since Exit has no banner.
    for (int place = 0; place < 6; ++place) {
        const ToolbarButton page = kToolbarButtons[static_cast<std::size_t>(place)];
        const QPixmap pixmap = bannerPicture(page);
        QCOMPARE(pixmap.size(), QSize(1000, 38));
        const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
        // Where the description sits, white on the band has a contrast of
        // at least 4.5 : 1.
        for (const int x : {12, 150, 300}) {
            // Row 19 is the middle of the 38-pixel band, and x 12, 150 and 300 lie where the
            // description is drawn.
            const QColor behind = image.pixelColor(x, 19);
            // The luminance formula assumes an opaque colour, so full alpha is required first.
            QCOMPARE(behind.alpha(), 255);
            const double contrast = 1.05 / (luminance(behind) + 0.05);
            QVERIFY2(
                contrast >= 4.5,
                qPrintable(
                    QStringLiteral("banner %1 at x=%2: %3").arg(place + 1).arg(x).arg(contrast)));
        }
        for (const QImage& earlier : images)
            QVERIFY(earlier.pixelColor(12, 19) != image.pixelColor(12, 19));
        images.push_back(image);
    }
    // A requested size is honoured rather than the 1000x38 default.
    QCOMPARE(bannerPicture(ToolbarButton::Start, QSize(360, 120)).size(), QSize(360, 120));
}

void PagePicturesTest::programIconFillsItsSize() {
    for (const QSize size : {QSize(16, 16), QSize(32, 32), QSize(48, 48)}) {
        const QImage image = programIcon(size).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), size);
        // The point checked is at half the width and a quarter of the height above the centre: (8,
        // 4) for 16x16, (16, 8) for 32x32 and (24, 12) for 48x48. It must be fully opaque.
        QCOMPARE(image.pixelColor(size.width() / 2, size.height() / 2 - size.height() / 4).alpha(),
                 255);
    }
}

QTEST_MAIN(PagePicturesTest)
#include "PagePicturesTest.moc"
