// The window's style copies a line box's panel instead of drawing it anew: the same pixels as
// Fusion's own, drawn once per size and state.
#include <gtest/gtest.h>

#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <memory>

#include "console/PanelCache.h"

namespace vadazu::console {
namespace {

// Fusion, counting the panels it draws.
struct CountingFusion : QProxyStyle {
    CountingFusion() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawPrimitive(PrimitiveElement e, const QStyleOption* o, QPainter* p,
                       const QWidget* w) const override {
        if (e == PE_PanelLineEdit)
            ++panels;
        QProxyStyle::drawPrimitive(e, o, p, w);
    }
    mutable int panels = 0;
};

QImage render(QLineEdit& box, QStyle& style,
              QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    box.setStyle(&style);
    QImage image(box.size(), format);
    image.fill(box.palette().window().color());
    box.render(&image);
    return image;
}

// The panel's inside is filled and its frame blended over what is below: the same pixels as
// Fusion's on an opaque target too, and with the focus frame.
TEST(PanelCache, AFilledInsideLooksAsFusionDrawsIt) {
    for (const QImage::Format format :
         {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
        SCOPED_TRACE(static_cast<int>(format));
        QLineEdit box(QStringLiteral("CQ DE N0CALL"));
        box.resize(449, 129);
        QPalette p = box.palette();
        p.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xC0));
        box.setPalette(p);
        auto fusion = std::unique_ptr<QStyle>(QStyleFactory::create(QStringLiteral("Fusion")));
        PanelCache cached(QStyleFactory::create(QStringLiteral("Fusion")));
        QStyleOptionFrame focused;
        focused.initFrom(&box);
        focused.rect = box.rect();
        focused.lineWidth = 1;
        focused.state |= QStyle::State_HasFocus | QStyle::State_Sunken;
        for (const bool withFocus : {false, true}) {
            SCOPED_TRACE(withFocus);
            if (!withFocus) {
                const QImage expected = render(box, *fusion, format);
                EXPECT_EQ(render(box, cached, format), expected);
                continue;
            }
            QImage expected(box.size(), format);
            expected.fill(Qt::darkGray);
            QImage image = expected;
            QPainter e(&expected);
            fusion->drawPrimitive(QStyle::PE_PanelLineEdit, &focused, &e, &box);
            e.end();
            QPainter c(&image);
            cached.drawPrimitive(QStyle::PE_PanelLineEdit, &focused, &c, &box);
            c.end();
            EXPECT_EQ(image, expected);
        }
        box.setStyle(nullptr);
    }
}

TEST(PanelCache, ABoxLooksAsFusionDrawsItAndItsPanelIsDrawnOncePerSizeAndState) {
    // The send-buffer box is 129 pixels tall: copied in bands, below Qt's threaded fill.
    for (const QSize size : {QSize(300, 22), QSize(420, 129)}) {
        SCOPED_TRACE(size.height());
        QLineEdit box(QStringLiteral("paris paris"));
        box.resize(size);
        auto fusion = std::unique_ptr<QStyle>(QStyleFactory::create(QStringLiteral("Fusion")));
        const QImage expected = render(box, *fusion);
        auto* counting = new CountingFusion;
        PanelCache cached(counting);
        EXPECT_EQ(render(box, cached), expected);
        EXPECT_EQ(render(box, cached), expected);
        EXPECT_EQ(counting->panels, 1);
        // Another state is another panel.
        box.setEnabled(false);
        const QImage disabled = render(box, *fusion);
        EXPECT_EQ(render(box, cached), disabled);
        EXPECT_NE(disabled, expected);
        EXPECT_EQ(counting->panels, 2);
        box.setStyle(nullptr);
    }
}

}  // namespace
}  // namespace vadazu::console
