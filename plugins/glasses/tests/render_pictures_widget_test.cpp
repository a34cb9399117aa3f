// veyra-render's pictures of the views that show the plug-in's own images, made as a reviewer makes
// them (no --bundle), checked over the probe colour: a few pixels where each image belongs must be the
// image's own. Where the images lie comes from the same view built here. The reviewer's copies, over
// the window's ground, go to the artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <cstdlib>
#include <memory>

#include "layout/render_views.h"
#include "lumora/platform/paths.h"
#include "lumora/uikit/kit_qt.h"
#include "pages/gesture_tutorial_page.h"
#include "pages/ipd_adjustment_view.h"
#include "pages/settings_look.h"
#include "pages_widget_fixture.h"

namespace lumora::veyra {
namespace {

using sdk::composited;
using sdk::contrastRatio;

// An image of the bundle, where the picture shows it at its own size, and the points of the image
// to look at; `under` is drawn beneath it (the play icon lies on a thumbnail).
struct ImageSpot {
    std::string image;
    QPoint at;
    std::vector<QPoint> points;
    std::string under;
    QPoint underAt;
};

class VeyraRenderPicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tool = std::getenv("VEYRA_RENDER");
        const char* resources = std::getenv("LUMORA_VEYRA_RESOURCES");
        ASSERT_TRUE(tool != nullptr && resources != nullptr) << "run through ctest";
        tool_ = tool;
        bundle_ = sdk::Bundle::open(resources);
        ASSERT_NE(bundle_, nullptr);
        // The tool's font, so that the views built here are laid out as in its pictures.
        font_ = QApplication::font();
        QApplication::setFont(sdk::kitFont(13));
    }
    void TearDown() override { QApplication::setFont(font_); }

    // The tool's picture of a view in a look, over the probe colour, for the checks; the reviewer's
    // picture, over the window's ground as the application shows it, goes to the artifacts.
    QImage toolPicture(const std::string& view, const std::string& theme) {
        runTool(view, theme, testing::artifactsFolder() / ("render-" + view + "-" + theme + ".png"), false);
        const auto probed = probeFolder_.path() / ("render-" + view + "-" + theme + ".png");
        runTool(view, theme, probed, true);
        return QImage(QString::fromStdString(probed.string())).convertToFormat(QImage::Format_ARGB32);
    }
    void runTool(const std::string& view, const std::string& theme, const std::filesystem::path& file,
                 bool probe) {
        QStringList arguments{"--view",  QString::fromStdString(view),
                              "--theme", QString::fromStdString(theme),
                              "--out",   QString::fromStdString(file.string())};
        if (probe) arguments << "--probe";
        QProcess process;
        process.start(QString::fromStdString(tool_), arguments);
        EXPECT_TRUE(process.waitForFinished(30000)) << view;
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }

    // The same view built here, shown offscreen at the size the tool gives it.
    std::unique_ptr<QWidget> builtView(const std::string& view, const std::string& theme) {
        fixture.theme.selectTheme(sdk::ThemeKey(theme));
        const auto row = findRenderView(view);
        EXPECT_TRUE(row.has_value()) << view;
        std::unique_ptr<QWidget> widget(row ? row->make(fixture.context()) : nullptr);
        if (widget) {
            if (widget->size().isEmpty() || !widget->testAttribute(Qt::WA_Resized)) {
                widget->resize(widget->sizeHint().expandedTo(QSize(1, 1)));
            }
            widget->setAttribute(Qt::WA_DontShowOnScreen);
            widget->show();
            QApplication::processEvents();
        }
        return widget;
    }

    void expectImagesDrawn(const QImage& picture, const std::vector<ImageSpot>& spots,
                           const std::string& what) {
        for (const ImageSpot& spot : spots) {
            const QImage image = bundleImage(bundle_, spot.image).convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(image.isNull()) << spot.image;
            const QImage under = spot.under.empty() ? QImage() : bundleImage(bundle_, spot.under);
            int looked = 0;
            for (const QPoint& point : spot.points) {
                QColor expected = image.pixelColor(point);
                if (expected.alpha() != 255 && under.isNull()) continue;
                if (!under.isNull()) expected = composited(expected, under.pixelColor(spot.underAt + point));
                const QColor drawn = picture.pixelColor(spot.at + point);
                ++looked;
                const int off = std::max({std::abs(drawn.red() - expected.red()),
                                          std::abs(drawn.green() - expected.green()),
                                          std::abs(drawn.blue() - expected.blue())});
                EXPECT_LE(off, 3) << what << ": " << spot.image << " at " << point.x() << "," << point.y()
                                  << " drew " << drawn.name().toStdString() << " for "
                                  << expected.name().toStdString();
            }
            EXPECT_GT(looked, 0) << spot.image;
        }
    }

    testing::PagesWidgetFixture fixture;
    platform::TemporaryFolder probeFolder_;
    std::string tool_;
    sdk::BundlePtr bundle_;
    QFont font_;
};

const char* const kRenderLooks[] = {"standardTheme", "velmorTheme", "qorTheme"};

TEST_F(VeyraRenderPicturesTest, TheGesturePageShowsItsThumbnailsAndThePlayIcon) {
    for (const char* theme : kRenderLooks) {
        const QImage picture = toolPicture("gesture-page", theme);
        const auto page = builtView("gesture-page", theme);
        ASSERT_TRUE(page && !picture.isNull());
        auto* gestures = dynamic_cast<GestureShortcutSettingView*>(page.get());
        ASSERT_NE(gestures, nullptr);
        std::vector<ImageSpot> spots;
        for (std::size_t i = 0; i < tutorialButtons().size(); ++i) {
            const QPoint at = gestures->tutorial().button(i).mapTo(page.get(), QPoint(0, 0));
            // Clear of the selection border, the shade, the title and the icon.
            spots.push_back(
                {tutorialButtons()[i].imageName, at, {{10, 10}, {181, 10}, {40, 40}, {150, 50}}, {}, {}});
        }
        const QPoint first = spots.front().at;
        const QPoint iconAt((GestureTutorialButton::kWidth - 48) / 2,
                            (GestureTutorialButton::kHeight - 48) / 2);
        spots.push_back({tutorialPlayIconName(fixture.theme),
                         first + iconAt,
                         {{24, 24}, {20, 24}, {28, 24}, {24, 16}},
                         tutorialButtons()[0].imageName,
                         iconAt});
        expectImagesDrawn(picture, spots, theme);
    }
}

TEST_F(VeyraRenderPicturesTest, TheIpdViewShowsTheReferenceImageAndTheIntroductionItsCount) {
    for (const char* theme : kRenderLooks) {
        const QImage picture = toolPicture("ipd-view", theme);
        const auto view = builtView("ipd-view", theme);
        auto* ipd = dynamic_cast<IpdAdjustmentView*>(view.get());
        ASSERT_TRUE(ipd && !picture.isNull());
        const QLabel& reference = ipd->referenceLabel();
        expectImagesDrawn(picture,
                          {{"ipd_setting_reference_image",
                            reference.mapTo(ipd, QPoint(0, 0)),
                            {{100, 100}, {340, 340}, {580, 200}, {200, 580}, {340, 60}},
                            {},
                            {}}},
                          theme);

        // The introduction shows no image, only its texts; its count must stand out from the veil.
        const QImage intro = toolPicture("ipd-intro", theme);
        const auto introView = builtView("ipd-intro", theme);
        auto* introIpd = dynamic_cast<IpdAdjustmentView*>(introView.get());
        ASSERT_TRUE(introIpd && !intro.isNull());
        const QLabel& count = introIpd->countLabel();
        const QRect box(count.mapTo(introIpd, QPoint(0, 0)), count.size());
        const QColor veil = intro.pixelColor(box.topLeft() - QPoint(0, 4));
        double best = 1;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                best = std::max(best, contrastRatio(intro.pixelColor(x, y), veil));
        EXPECT_GE(best, 3.0) << theme << ": the count on " << veil.name().toStdString();
    }
}

}  // namespace
}  // namespace lumora::veyra
