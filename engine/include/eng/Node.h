#pragma once
// The scene-graph node.
//
// Children stay sorted by (local z, arrival) at all times; arrival is renewed when a
// child is added and whenever its z changes to a different value, so drawing order,
// touch priority and child iteration always agree without a lazy sort.
#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "eng/Geometry.h"
#include "eng/Ref.h"

namespace eng {

class Action;
class Renderer;
class Scene;

class Node : public Ref {
public:
    static constexpr int kInvalidTag = -1;

    static Node* create();
    Node();
    ~Node() override;
    // True unless a test asked for this class's init to fail (failInitOf). Subclasses
    // chain to it (layers and scenes do), so factories' null paths can be reached.
    virtual bool init();
    // Tests: the next `count` inits of nodes whose dynamic class is `type` fail. The
    // engine reset forgets what is left.
    static void failInitOf(const std::type_info& type, int count = 1);

    // ---- children -------------------------------------------------------------------
    // add(child) keeps the child's own z and tag.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, int localZ);
    virtual void addChild(Node* child, int localZ, int tag);
    Node* getChildByTag(int tag) const;  // first match in child order; -1 never matches
    const std::vector<Node*>& getChildren() const { return children_; }
    size_t getChildrenCount() const { return children_.size(); }
    Node* getParent() const { return parent_; }
    virtual void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    virtual void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeAllChildrenWithCleanup(bool cleanup);
    bool isAncestorOf(const Node* n) const;

    // ---- identity ---------------------------------------------------------------------
    int getTag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    // The integer id found by findById (0 = none, never found).
    int getNodeId() const { return id_; }
    void setNodeId(int id) { id_ = id; }
    // Pre-order depth-first search of this subtree (this node included); first match wins.
    Node* findById(int id);
    const std::string& getName() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    // ---- order --------------------------------------------------------------------------
    int getLocalZOrder() const { return localZ_; }
    void setLocalZOrder(int z);
    float getGlobalZOrder() const { return globalZ_; }
    void setGlobalZOrder(float z) { globalZ_ = z; }
    uint64_t getOrderOfArrival() const { return arrival_; }

    // ---- geometry -----------------------------------------------------------------------
    virtual void setPosition(const Vec2& p) { position_ = p; }
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return position_; }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    virtual void setAnchorPoint(const Vec2& a) { anchor_ = a; }
    const Vec2& getAnchorPoint() const { return anchor_; }
    Vec2 getAnchorPointInPoints() const { return {anchor_.x * size_.width, anchor_.y * size_.height}; }
    // Whether the anchor counts in positioning (nodes and sprites: yes, layers: no).
    // Scale and rotation pivot on the anchor either way.
    void setIgnoreAnchorPointForPosition(bool ignore) { ignoreAnchor_ = ignore; }
    bool isIgnoreAnchorPointForPosition() const { return ignoreAnchor_; }
    virtual void setContentSize(const Size& s) { size_ = s; }
    const Size& getContentSize() const { return size_; }
    virtual void setScale(float s) { scaleX_ = scaleY_ = s; }
    void setScale(float sx, float sy) { setScaleX(sx); setScaleY(sy); }
    virtual void setScaleX(float s) { scaleX_ = s; }
    virtual void setScaleY(float s) { scaleY_ = s; }
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    virtual void setRotation(float degreesCW) { rotation_ = degreesCW; }
    float getRotation() const { return rotation_; }

    AffineTransform getNodeToParentTransform() const;
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverse(); }
    Vec2 convertToNodeSpace(const Vec2& world) const { return getWorldToNodeTransform().apply(world); }
    Vec2 convertToWorldSpace(const Vec2& local) const { return getNodeToWorldTransform().apply(local); }
    // Bounding box of the content rectangle in the parent's space.
    Rect getBoundingBox() const;

    // ---- appearance ---------------------------------------------------------------------
    virtual void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }
    // The node and every ancestor are visible.
    bool isVisibleInTree() const;
    virtual void setOpacity(uint8_t o) { opacity_ = o; }
    uint8_t getOpacity() const { return opacity_; }
    // Opacity as drawn: multiplied through ancestors that cascade their opacity.
    uint8_t getDisplayedOpacity() const;
    virtual void setColor(const Color3B& c) { color_ = c; }
    const Color3B& getColor() const { return color_; }
    Color3B getDisplayedColor() const;
    void setCascadeOpacityEnabled(bool on) { cascadeOpacity_ = on; }
    bool isCascadeOpacityEnabled() const { return cascadeOpacity_; }
    void setCascadeColorEnabled(bool on) { cascadeColor_ = on; }
    bool isCascadeColorEnabled() const { return cascadeColor_; }

    // ---- user data ------------------------------------------------------------------------
    void setUserData(void* p) { userData_ = p; }
    void* getUserData() const { return userData_; }
    void setUserObject(Ref* obj);  // retained
    Ref* getUserObject() const { return userObject_; }

    // ---- lifecycle ------------------------------------------------------------------------
    bool isRunning() const { return running_; }
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    virtual void onExitTransitionDidStart();
    virtual void onExit();
    // Stops actions, selectors and listeners of this node and its subtree.
    virtual void cleanup();

    // ---- actions --------------------------------------------------------------------------
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // ---- scheduling -----------------------------------------------------------------------
    // Per-frame update(dt), ascending priority then registration order.
    void scheduleUpdate(int priority = 0);
    void unscheduleUpdate();
    virtual void update(float dt) {}
    // A selector keyed by name. interval 0 fires every frame. A new selector is first
    // examined in the next frame; it fires once the time gathered reaches interval - 1 ms,
    // gets that time, and starts counting again from 0. Scheduling a key again restarts it.
    using SelectorFn = std::function<void(float)>;
    void schedule(SelectorFn fn, const std::string& key, float interval = 0.0f);
    void schedule(SelectorFn fn, const std::string& key, float interval, unsigned repeat, float delay);
    void scheduleOnce(SelectorFn fn, const std::string& key, float delay);
    void unschedule(const std::string& key);
    void unscheduleAllCallbacks();  // selectors and the per-frame update
    bool isScheduled(const std::string& key) const;
    void pause();   // holds actions, selectors and listeners
    void resume();

    // ---- drawing --------------------------------------------------------------------------
    // Visits children of negative z, draws itself, then visits the rest.
    virtual void visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity);
    virtual void draw(Renderer& renderer, const AffineTransform& nodeToWorld) {}

    // Scene this node is attached to, or null.
    Scene* getScene() const;

protected:
    void insertChild(Node* child, int z);
    void detachChild(size_t index, bool cleanup);
    void sortChild(Node* child, int oldZ);

    std::vector<Node*> children_;
    Node* parent_ = nullptr;
    int tag_ = kInvalidTag;
    int id_ = 0;
    std::string name_;
    int localZ_ = 0;
    float globalZ_ = 0;
    uint64_t arrival_ = 0;
    Vec2 position_;
    Vec2 anchor_;
    bool ignoreAnchor_ = false;
    Size size_;
    float scaleX_ = 1, scaleY_ = 1;
    float rotation_ = 0;
    bool visible_ = true;
    uint8_t opacity_ = 255;
    Color3B color_;
    bool cascadeOpacity_ = false;
    bool cascadeColor_ = false;
    void* userData_ = nullptr;
    Ref* userObject_ = nullptr;
    bool running_ = false;
};

} // namespace eng
