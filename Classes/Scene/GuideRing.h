#pragma once
// The ring the guide's pen and the stars of both overlays circle on: 20 points around a
// centre, point j at angle j x 0.31415927 rad, counter-clockwise from the right. A runner
// starting at point s moves clockwise through s, s - 1, ... s + 1 (mod 20), 0.08 s a move,
// for ever: one turn in 1.6 s.
#include <array>
#include <string>
#include <vector>

#include "eng/Geometry.h"
#include "eng/Ref.h"

namespace eng {
class Action;
class Node;
class Sprite;
}

namespace GuideRing {

constexpr int kPoints = 20;
constexpr float kStepAngle = 0.31415927f;
constexpr float kStepSeconds = 0.08f;
constexpr int kStars = 6;

std::array<eng::Vec2, kPoints> points(const eng::Vec2& centre, int radius);
// The endless circling of a runner that starts at point `start` (autoreleased).
eng::Action* circling(const std::array<eng::Vec2, kPoints>& ring, int start);
// "gui/guide_star1.png" ... "gui/guide_star6.png" for k = 0 ... 5.
std::string starPicture(int k);

// The six stars of an overlay, added to parent on points 0 to 5 of the ring (a missing
// picture gives an empty sprite), with their circling kept for the start.
struct Stars {
    std::vector<eng::Sprite*> sprites;  // children of the overlay
    std::vector<eng::RefPtr<eng::Action>> actions;
    void add(eng::Node* parent, const std::array<eng::Vec2, kPoints>& ring);
    // Every star's circling from the start.
    void restart();
    void clear();
};

} // namespace GuideRing
