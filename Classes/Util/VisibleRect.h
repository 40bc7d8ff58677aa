#pragma once
#include "eng/Geometry.h"

// Where the visible part of the design area lies, read once from the view and kept until
// reset. With the width fixed it is 960 design units wide and as high as the screen allows.
class VisibleRect {
public:
    static void lazyInit();
    static void reset();
    static float getScaleX();
    static float getScaleY();
    static eng::Vec2 point(float x, float y);
    static eng::Rect getVisibleRect();
    static eng::Vec2 left();
    static eng::Vec2 right();
    static eng::Vec2 top();
    static eng::Vec2 bottom();
    static eng::Vec2 center();
    static eng::Vec2 leftTop();
    static eng::Vec2 rightTop();
    static eng::Vec2 leftBottom();
    static eng::Vec2 rightBottom();
    static int getVisibleWidth();
    static int getVisibleHeight();
    static int getVisibleX();
    static int getVisibleY();

private:
    static eng::Rect s_visibleRect;
};
