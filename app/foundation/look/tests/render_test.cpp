// Renders for looking at; they assert only that something was drawn.
#include "cubic_curve.h"
#include "glyph_painters.h"
#include "look_test_support.h"
#include "orb_painter.h"
#include "progress_painters.h"
#include "painting.h"
#include "theme_toggle_painter.h"

#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

using namespace twk::look;
using namespace twk::look::test;

namespace {

// Samples every second pixel in both directions, a quarter of the image, which keeps large sheets
// quick. A mark one pixel wide can fall between the samples.
bool hasInk(const QImage &img)
{
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (img.pixelColor(x, y).alpha() > 0)
                return true;
    return false;
}

// A row of cells on a background, each painted by `paint(i)`.
QImage sheet(
    int cells, QSizeF cell, double scale, QColor background, const std::function<void(QPainter &, QSizeF, int)> &paint)
{
    // There is a gap of 8 before, between and after the cells and 8 above and below. Six cells of
    // 56 × 28 give 6 × 64 + 8 = 392 by 44, before scaling.
    const QSizeF size(cells * (cell.width() + 8) + 8, cell.height() + 16);
    return paintToImage(size, scale, [&](QPainter &p, QSizeF s) {
        p.fillRect(QRectF(QPointF(0, 0), s), background);
        for (int i = 0; i < cells; ++i) {
            // Saving and restoring keeps the shifts from adding up and stops pens or clips set for
            // one cell from reaching the next. Cell 2 of width 56 starts at 8 + 2 × 64 = 136.
            p.save();
            p.translate(8 + i * (cell.width() + 8), 8);
            paint(p, cell, i);
            p.restore();
        }
    });
}

// Shows a QML file in a window and returns a picture of it once `ready` holds, or a null image if
// the root cannot be created. The root must be an item with a size of its own, because the window
// is sized from it.
QImage grabQml(const QString &file, bool dark, const std::function<bool(QObject *)> &ready)
{
    RecordingEngine recording;
    QQmlComponent component(&recording.engine(), QUrl::fromLocalFile(QStringLiteral(TWK_LOOK_TEST_QML_DIR "/") + file));
    // This is EXPECT because ASSERT returns without a value, which a function returning an image
    // does not allow. The null check below ends the function instead.
    EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
    // The palette and the dark flag are set before creation completes, so bindings that use them
    // do not first run without a value.
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"pal", paletteRoles(dark)}, {"dark", dark}}));
    if (!root)
        return {};
    auto *item = qobject_cast<QQuickItem *>(root.get());
    QQuickWindow window;
    window.resize(int(item->width()), int(item->height()));
    item->setParentItem(window.contentItem());
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++frames; });
    window.show();
    // `ready` is first called after two frames and then on each poll until it returns true. It can
    // therefore act on a scene that is already shown, but must bear being called repeatedly.
    EXPECT_TRUE(pollUntil([&] { return frames >= 2 && ready(root.get()); }));
    const QImage img = window.grabWindow();
    EXPECT_TRUE(recording.warnings().isEmpty()) << recording.warnings().join('\n').toStdString();
    return img;
}

} // namespace

TEST(Render, ThemeToggleThroughItsTravel)
{
    // One set of stars serves all six cells, so the cells differ by the travel alone.
    const auto stars = makeThemeToggleStars(42);
    const QImage img = sheet(6, {56, 28}, 6, QColor(0x0B, 0x12, 0x15), [&](QPainter &p, QSizeF s, int i) {
        // The six cells stand at 0, 0.2, 0.4, 0.6, 0.8 and 1, so both end positions are on the
        // sheet.
        const double v = i / 5.0;
        // The knob position is clamped to 0 to 1 whatever its curve yields, while the rotation is
        // the curve's value times one half, with no clamp.
        const ThemeToggleInputs in {clamp01(curves::kToggleKnob.transform(v)), v,
            0.5 * curves::kToggleRotation.transform(v), stars, QColor(0x00, 0xD4, 0xAA)};
        paintThemeToggle(p, s, in);
    });
    EXPECT_TRUE(hasInk(img));
    saveRender(img, QStringLiteral("theme_toggle_travel"));
}

TEST(Render, ProgressPainters)
{
    const QColor accent(0x00, 0xD4, 0xAA), border(0x1E, 0x33, 0x40), glow(0x00, 0xD4, 0xAA, 0x4D);
    const QColor bg(0x0B, 0x12, 0x15);
    const QImage loader = sheet(4, {80, 80}, 3, bg, [&](QPainter &p, QSizeF s, int i) {
        // The cells are a quarter turn apart and the pulse follows the sine of the angle: cell 1
        // has the full pulse of 1, cell 3 has 0, and the other two have 0.5.
        const double a = 2 * std::numbers::pi * (i / 4.0);
        paintOrbitLoader(p, s, {0.5 + 0.5 * std::sin(a), a, accent, border, glow});
    });
    saveRender(loader, QStringLiteral("orbit_loader"));
    // The values cover the bare track, the largest progress still without a tip glow, and two arcs
    // with one.
    const double rings[] = {0, 0.05, 0.3, 0.75};
    const QImage ring = sheet(4, {120, 120}, 2, bg, [&](QPainter &p, QSizeF s, int i) {
        paintFocusProgressRing(p, s, {rings[i], border, accent, QColor(0x00, 0xB8, 0x94)});
    });
    saveRender(ring, QStringLiteral("focus_progress_ring"));
    // At 0.38 the arc is still open with no check, at 0.62 it is closed with the check on its
    // second leg, and at 1.0 both are complete.
    const double checks[] = {0.2, 0.38, 0.62, 1.0};
    const QImage check = sheet(4, {96, 96}, 2, bg, [&](QPainter &p, QSizeF s, int i) {
        paintSuccessCheck(p, s, {checks[i], accent, border, glow});
    });
    saveRender(check, QStringLiteral("success_check"));
    EXPECT_TRUE(hasInk(loader) && hasInk(ring) && hasInk(check));
}

TEST(Render, GlyphsAndOrb)
{
    const QColor accent(0x00, 0xD4, 0xAA), bg(0x0B, 0x12, 0x15);
    const QImage glyphs = sheet(5, {24, 24}, 6, bg, [&](QPainter &p, QSizeF s, int i) {
        switch (i) {
        case 0:
            paintGlowOutline(p, s, {GlyphShape::ring, accent, 2});
            break;
        case 1:
            paintGlowOutline(p, s, {GlyphShape::diamond, accent, 2});
            break;
        case 2:
            paintGlowOutline(p, s, {GlyphShape::triangle, accent, 2});
            break;
        case 3:
            paintLightStreak(p, s, {accent, 1});
            break;
        // The default takes cell 4, the last of the five. A further glyph needs its own case and a
        // higher cell count above.
        default:
            paintGlowTriangle(p, s, {Qt::white, accent});
            break;
        }
    });
    saveRender(glyphs, QStringLiteral("glyphs"));
    for (bool dark : {true, false}) {
        const QColor bgc = role(dark, "background");
        const QImage orb = sheet(2, {320, 320}, 1, bgc, [&](QPainter &p, QSizeF s, int i) {
            // The second cell has the emphasis. All other inputs match the first, so the two can
            // be compared side by side.
            paintOrb(p, s, {role(dark, "accent"), dark, i == 1, 0.3, 0.1, 0.25});
        });
        EXPECT_TRUE(hasInk(orb));
        saveRender(orb, dark ? QStringLiteral("orb_dark") : QStringLiteral("orb_light"));
    }
}

TEST(Render, GalleryInBothThemes)
{
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        // Waiting for the toast's progress to reach 1 puts the finished state in the picture
        // instead of a random moment of the animation. While there is no toast the answer is
        // false, and polling goes on until the deadline.
        const QImage img = grabQml(QStringLiteral("Gallery.qml"), dark, [](QObject *root) {
            auto *toast = root->property("toast").value<QObject *>();
            return toast && toast->property("progress").toDouble() >= 1.0;
        });
        ASSERT_FALSE(img.isNull());
        saveRender(img, dark ? QStringLiteral("gallery_dark") : QStringLiteral("gallery_light"));
    }
}

TEST(Render, BlockingDialogOverAStepLayout)
{
    for (bool dark : {true, false}) {
        SCOPED_TRACE(dark);
        // Declared inside the loop, so the new scene of each theme gets its own call to open.
        bool opened = false;
        const QImage img = grabQml(QStringLiteral("DialogScene.qml"), dark, [&](QObject *root) {
            auto *dialog = root->property("dialog").value<QObject *>();
            // The callback runs on every poll, and the flag keeps it from opening the dialog more
            // than once.
            if (!opened) {
                QMetaObject::invokeMethod(dialog, "open");
                opened = true;
            }
            // The picture is taken only after the dialog reports that it has started, which may be
            // several polls after the call to open.
            return dialog->property("started").toBool();
        });
        // A null image ends the whole test, so the second theme is not tried after the first has
        // failed.
        ASSERT_FALSE(img.isNull());
        saveRender(img, dark ? QStringLiteral("dialog_dark") : QStringLiteral("dialog_light"));
    }
}
