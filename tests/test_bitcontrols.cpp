// The skinned picture controls: frame strips, the three-state picture window and the seek bar.
#include "core/velmora.h"
#include "playback/bititem.h"
#include "playback/bitslider.h"
#include "playback/bitwnd.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;

namespace {

// The frame tests depend only on the size, so one flat colour will do. A QPixmap needs a running
// GUI application object.
QPixmap Solid(int w, int h)
{
    QPixmap p(w, h);
    p.fill(Qt::red);
    return p;
}

TEST(BitItem, FramesOfAStrip)
{
    // An 18-pixel picture cut into 6-pixel frames gives three, side by side. With true the
    // rectangle lies within the picture, so frame 2 starts at x = 12; with false it is moved by
    // the origin, so frame 1 starts at 5 + 6 = 11. Frame 3 is past the end and is refused.
    CBitItem across(Solid(18, 12), 6, 12);
    EXPECT_FALSE(across.IsVertical());
    EXPECT_EQ(across.FrameCount(), 3);
    QRect r;
    ASSERT_TRUE(across.GetFrameRect(&r, 2, true));
    EXPECT_EQ(r, QRect(12, 0, 6, 12));
    const QPoint origin(5, 7);
    ASSERT_TRUE(across.GetFrameRect(&r, 1, false, &origin));
    EXPECT_EQ(r, QRect(11, 7, 6, 12));
    EXPECT_FALSE(across.GetFrameRect(&r, 3));
    EXPECT_TRUE(across.HitTest(QPoint(5, 11)));
    EXPECT_FALSE(across.HitTest(QPoint(6, 0))) << "only frame 0 is hit";

    // A frame width of 0 takes the full width of the picture. The height of 36 then holds three
    // frames of 12 stacked downwards, and frame 2 starts at y = 24.
    CBitItem down(Solid(12, 36), 0, 12);
    EXPECT_TRUE(down.IsVertical());
    EXPECT_EQ(down.FrameCount(), 3);
    ASSERT_TRUE(down.GetFrameRect(&r, 2, true));
    EXPECT_EQ(r, QRect(0, 24, 12, 12));

    // A picture that does not load is one empty frame: no division by zero, nothing drawn.
    CBitItem missing(u":/player/no-such-picture.svg"_s, 6, 12);
    EXPECT_TRUE(missing.IsNull());
    EXPECT_EQ(missing.FrameCount(), 1);
    QImage target(10, 10, QImage::Format_ARGB32);
    QPainter painter(&target);
    EXPECT_FALSE(missing.DrawFrame(painter, 0));
}

TEST(BitItem, FramesStaySharpOnADoubleDensityScreen)
{
    // The thumb strip: three 6 x 12 frames, grey, white and blue.
    CBitItem thumb(u":/player/seekthumb.svg"_s, 6, 12, false, {}, 2.0);
    // Sizes are asked for in logical pixels and stay so: BitmapWidth is 18 while the pixmap behind
    // it has 36. The frame count must come from the logical width, or it would double to six.
    ASSERT_FALSE(thumb.IsNull());
    EXPECT_EQ(thumb.BitmapWidth(), 18);
    EXPECT_EQ(thumb.Pixmap().width(), 36) << "held at twice the pixels";
    EXPECT_EQ(thumb.FrameCount(), 3);

    const QRgb expected[] = {qRgb(0xd8, 0xd8, 0xd8), qRgb(0xff, 0xff, 0xff),
                             qRgb(0x6c, 0xb8, 0xf0)};
    for (int n = 0; n < 3; ++n) {
        // 12 x 24 device pixels at ratio 2 make exactly one 6 x 12 frame. The fill is needed
        // because a new QImage has undefined content, and the painter is ended before the pixels
        // are read. pixel() counts device pixels, so the border covers columns 0 and 1.
        QImage target(12, 24, QImage::Format_ARGB32);
        target.setDevicePixelRatio(2.0);
        target.fill(Qt::black);
        QPainter painter(&target);
        const QPoint origin(0, 0);
        ASSERT_TRUE(thumb.DrawFrame(painter, n, false, &origin));
        painter.end();
        // The middle of the frame, and a device pixel inside its one-pixel border.
        EXPECT_EQ(target.pixel(6, 12), expected[n]) << "frame " << n;
        EXPECT_NE(target.pixel(1, 12), expected[n]) << "frame " << n << " border";
    }
}

TEST(BitWnd, FrameFollowsTheMouseAndClicksOnRelease)
{
    // Declared outside the loop because the windows are only given its address; it has to outlive
    // each of them.
    CBitItem strip(Solid(18, 12), 6, 12);
    struct Case
    {
        bool toggle;
        bool onPress;
    };
    // The cases are a plain button, a latching one and one that reports on press. Frame 0 is at
    // rest, 1 is hovered and 2 is pressed.
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}}) {
        CBitWnd wnd;
        wnd.SetItem(&strip);
        wnd.SetToggle(c.toggle);
        wnd.SetNotifyOnPress(c.onPress);
        EXPECT_EQ(wnd.size(), QSize(6, 12));
        wnd.show();
        QSignalSpy clicks(&wnd, &CBitWnd::clicked);

        // Enter and leave events are built by hand, so the test does not depend on where the real
        // pointer is. sendEvent delivers at once, and the frame can be checked on the next line.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(&wnd, &enter);
        EXPECT_EQ(wnd.CurrentFrame(), 1);
        QTest::mousePress(&wnd, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(wnd.CurrentFrame(), 2);
        // When told to notify on press, the window has already sent its signal here and the
        // release must not send a second.
        EXPECT_EQ(clicks.count(), c.onPress ? 1 : 0);
        QTest::mouseRelease(&wnd, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(clicks.count(), 1) << "one click per press and release";
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&wnd, &leave);
        if (c.toggle) {
            // Latched: pressed through hover and leave, until the next press.
            EXPECT_TRUE(wnd.IsDown());
            EXPECT_EQ(wnd.CurrentFrame(), 2);
            QApplication::sendEvent(&wnd, &enter);
            EXPECT_EQ(wnd.CurrentFrame(), 2);
            // The second click lifts the latch. The frame falls back to hover, not rest, because
            // the enter event above put the mouse over the window again.
            QTest::mouseClick(&wnd, Qt::LeftButton, {}, QPoint(2, 2));
            EXPECT_FALSE(wnd.IsDown());
            EXPECT_EQ(wnd.CurrentFrame(), 1);
        } else {
            EXPECT_EQ(wnd.CurrentFrame(), 0);
        }
    }
}

class BitSliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // theApp is shared by all tests in the program, so values left by an earlier one are
        // cleared first.
        theApp.g_nSeekRequestPos = 0;
        theApp.g_nMediaLength = 0;
        slider.SetThumbItem(&thumb);
        // Mind the order: the picture for the rest of the channel comes first, the one for the
        // played part second.
        slider.SetChannelItems(&right, &left);
        slider.setRange(0, 10000);
        slider.setSingleStep(0);
        slider.setPageStep(0);
        // A 6-pixel thumb leaves a 300-pixel channel from x = 3.
        slider.resize(306, 15);
        slider.show();
    }

    // The slider is given the addresses of these three items. They are declared before it and so
    // are destroyed after it.
    CBitItem left{u":/player/seekplayed.svg"_s, 0, 0, false, QSize(2000, 15)};
    CBitItem right{u":/player/seekrest.svg"_s, 0, 0, false, QSize(2000, 15)};
    CBitItem thumb{u":/player/seekthumb.svg"_s, 6, 12};
    CBitSlider slider;
};

TEST_F(BitSliderTest, AReleaseSeeksToThePointUnderTheMouse)
{
    // A position is the distance from x = 3 times 10000 / 300. The middle, 150, gives 5000; a
    // single pixel gives 33.3 and comes out as 34, rounded up. Points left or right of the channel
    // are held at 0 and 10000.
    EXPECT_EQ(slider.ChannelRect(), QRect(3, 0, 300, 15));
    const struct
    {
        int x;
        int position;
    } cases[] = {
        {3 + 150, 5000}, {3 + 1, 34}, {3 + 300, 10000}, {3, 0}, {-40, 0}, {900, 10000},
    };
    for (const auto& c : cases) {
        // A value no click can produce, so a case expecting 0 cannot pass on a leftover request.
        theApp.g_nSeekRequestPos = -7;
        QTest::mouseClick(&slider, Qt::LeftButton, {}, QPoint(c.x, 7));
        EXPECT_EQ(slider.value(), c.position) << "x " << c.x;
        EXPECT_EQ(theApp.g_nSeekRequestPos, c.position) << "x " << c.x;
    }
    // A press on the thumb and a drag move it; the release seeks where the mouse is.
    slider.setValue(0);
    // The thumb is a widget of its own, so the press goes to it in its own coordinates, while the
    // move and the release go to the slider. The move names no changed button but reports the left
    // one as held, which marks it as a drag. 75 of 300 pixels gives 2500.
    const QPoint onThumb = slider.ThumbWindowRect().center();
    QTest::mousePress(slider.Thumb(), Qt::LeftButton, {},
                      slider.Thumb()->mapFrom(&slider, onThumb));
    QMouseEvent drag(QEvent::MouseMove, QPointF(3 + 75, 7), slider.mapToGlobal(QPointF(3 + 75, 7)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&slider, &drag);
    EXPECT_EQ(slider.sliderPosition(), 2500);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(3 + 75, 7));
    EXPECT_EQ(theApp.g_nSeekRequestPos, 2500);
}

TEST_F(BitSliderTest, WheelChangesNothingAndTheTipShowsTheTimeUnderTheMouse)
{
    slider.setValue(4000);
    // A delta of 120 is one notch of an ordinary wheel.
    QWheelEvent wheel(QPointF(100, 7), slider.mapToGlobal(QPointF(100, 7)), {}, QPoint(0, 120),
                      Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&slider, &wheel);
    EXPECT_EQ(slider.value(), 4000);

    slider.setToolTip(u"before"_s);
    theApp.g_nMediaLength = 999;
    slider.UpdateTimeTip(QPoint(3 + 150, 7));
    EXPECT_EQ(slider.toolTip(), u"before"_s) << "too short a media keeps the tip";
    theApp.g_nMediaLength = 120000;
    // Halfway along the channel of a 120000 ms media is 60000 ms, shown as 01:00; a quarter is
    // 00:30. The thumb gets the same text because, as a separate widget, it would show its own tip
    // under the mouse.
    slider.UpdateTimeTip(QPoint(3 + 150, 7));
    EXPECT_EQ(slider.toolTip(), u"01:00"_s);
    EXPECT_EQ(slider.Thumb()->toolTip(), u"01:00"_s);
    slider.UpdateTimeTip(QPoint(3 + 75, 7));
    EXPECT_EQ(slider.toolTip(), u"00:30"_s);
}

TEST_F(BitSliderTest, ThePlayedPartShowsTheLeftPictureAndTheRestTheRight)
{
    // Half the range puts the centre of the thumb at 3 + 150 = 153 and its left edge at 150. The
    // samples at x = 50 and x = 250 lie well clear of it, one on each side.
    slider.setValue(5000);
    const QImage shot = slider.grab().toImage();
    // Colours of the two channel pictures along their middle band.
    EXPECT_EQ(shot.pixel(50, 7), qRgb(0x2f, 0x8f, 0xd8));
    EXPECT_EQ(shot.pixel(250, 7), qRgb(0x4a, 0x4a, 0x4a));
    EXPECT_EQ(slider.Thumb()->geometry(), QRect(150, 0, 6, 12)) << "centred at the value";
}

} // namespace
