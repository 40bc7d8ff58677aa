/*
 * Computes the points of a circle, the endless action that runs along them and the stars that use
 * both. Stars::add fills sprites and actions in step, so one index names a star and its circling,
 * and restart pairs them by it.
 */
#include "Scene/GuideRing.h"

#include <cmath>
#include <vector>

#include "eng/Action.h"
#include "eng/MoveTo.h"
#include "eng/RepeatForever.h"
#include "eng/Sequence.h"
#include "eng/Sprite.h"

namespace GuideRing {

std::array<eng::Vec2, kPoints> points(const eng::Vec2& centre, int radius) {
    std::array<eng::Vec2, kPoints> ring;
    for (int j = 0; j < kPoints; ++j) {
        const float a = static_cast<float>(j) * kStepAngle;
        ring[static_cast<size_t>(j)] =
            eng::Vec2(centre.x + std::cos(a) * static_cast<float>(radius), centre.y + std::sin(a) * static_cast<float>(radius));
    }
    return ring;
}

eng::Action* circling(const std::array<eng::Vec2, kPoints>& ring, int start) {
    std::vector<eng::FiniteTimeAction*> moves;
    // Counting down from 20 to 1 gives, for start 2, the targets 2, 1, 0, 19, ... 3. In the first
    // round the opening move goes to the point the runner already stands on; in later rounds it
    // closes the gap from point 3 back to 2.
    for (int i = kPoints; i >= 1; --i) moves.push_back(eng::MoveTo::create(kStepSeconds, ring[static_cast<size_t>((start + i) % kPoints)]));
    return eng::RepeatForever::create(eng::Sequence::create(moves));
}

std::string starPicture(int k) { return "gui/guide_star" + std::to_string(k + 1) + ".png"; }

void Stars::add(eng::Node* parent, const std::array<eng::Vec2, kPoints>& ring) {
    for (int k = 0; k < kStars; ++k) {
        eng::Sprite* star = eng::Sprite::create(starPicture(k));
        if (!star) star = eng::Sprite::create();  // the engine logged the missing picture
        star->setAnchorPoint(eng::Vec2(0.5f, 0.5f));
        star->setPosition(ring[static_cast<size_t>(k)]);
        parent->addChild(star);
        sprites.push_back(star);
        actions.emplace_back(circling(ring, k));
    }
}

void Stars::restart() {
    for (size_t k = 0; k < sprites.size() && k < actions.size(); ++k) {
        sprites[k]->stopAllActions();
        sprites[k]->runAction(actions[k]->clone());
    }
}

// The parent holds the sprites as children; this only forgets the pointers and releases the kept
// actions.
void Stars::clear() {
    actions.clear();
    sprites.clear();
}

} // namespace GuideRing
