#pragma once
#include "Common/CommonLayer.h"
#include "Model/VelmoraMap.h"
#include "Model/velmoraPointSt.h"
#include "eng/Ref.h"

namespace eng {
class Sprite;
class Renderer;
}
class VelmoraRole;

// The shrunk map inside the minimap window's scroll view: the map's picture 680 points
// wide, a marker and name for each NPC shown on minimaps, the place names of the map's hints
// and the main role's own marker. Every frame it moves the own marker, draws the route to
// the tapped point and, while following, scrolls the view to keep the marker at mid height.
//
// Layer points: the map's bottom-left corner lies at the origin; a map point (x, y), y down,
// lies at (origin x + x * scale, origin y + (map height - y) * scale).
//
// The layer keeps its map alive. It answers only while the main role exists and the current
// map scene still shows that map: otherwise (a map change under the open window) it draws
// neither marker nor route and ignores taps.
class MinimapLayer : public CommonLayer {
public:
    // Null (one log line) for a map without a pixel width or height.
    static MinimapLayer* create(VelmoraMap* map);
    // The live minimap, or null.
    static MinimapLayer* getInstance();
    ~MinimapLayer() override;

    virtual bool initWithMap(VelmoraMap* map);

    // Queues onDraw as a custom command with the layer's transform.
    void draw(eng::Renderer& renderer, const eng::AffineTransform& nodeToWorld) override;
    void onDraw(eng::Renderer& renderer);

    // A touch began on the window: the view stops following the own marker.
    void onTouchBegin(const eng::Vec2& point);
    // A tap at a layer point: inside the mapped map it becomes the target, ends any
    // cross-map route and the walk to an NPC, and walks the main role there.
    void onTouchEnd(const eng::Vec2& point);

    // The layer point of a map point (y down), unrounded.
    eng::Vec2 layerPointOf(float x, float y) const;

    VelmoraMap* getMap() const { return map_.get(); }
    float getMapScale() const { return scale_; }
    eng::Vec2 getOrigin() const { return origin_; }
    float getTargetX() const { return targetX_; }
    float getTargetY() const { return targetY_; }
    bool isFollowing() const { return following_; }
    eng::Sprite* getOwnMarker() const { return ownMarker_; }

    static constexpr float kWidth = 680;
    static constexpr int kPictureZ = -1, kNpcMarkerZ = 0, kNpcNameZ = 1, kOwnMarkerZ = 1, kPlaceNameZ = 3;
    static constexpr float kNpcMarkerScale = 0.5f, kNpcNameScale = 0.7f, kNpcNameGap = 10;
    static constexpr float kRouteWidth = 5;
    static constexpr int kPlaceNameSize = 20;

private:
    MinimapLayer();
    // The main role, when it walks the map this layer draws.
    VelmoraRole* liveMainRole() const;
    // The route from the role's point to the target, searched again only when either moved.
    void refreshRoute(const VelmoraRole& me);
    void freeRoute();
    void follow();
    void addNpcMarkers();
    void addPlaceNames();

    static MinimapLayer* _minimapLayer;

    eng::RefPtr<VelmoraMap> map_;
    float targetX_ = -1, targetY_ = -1;
    eng::Vec2 origin_{0, 0};
    float scale_ = 1.0f;
    bool following_ = true;
    eng::Sprite* ownMarker_ = nullptr;  // a child

    // The last route search: where it started, where it went and what it found (tracked).
    bool searched_ = false;
    int searchX_ = 0, searchY_ = 0;
    float searchTargetX_ = 0, searchTargetY_ = 0;
    int routeCount_ = 0;
    velmoraPointSt* route_ = nullptr;
};
