#pragma once
// A node showing one sprite frame. Content size = the frame's original size; anchor
// (0.5, 0.5). Flipping mirrors only the sprite's own picture, never its children or
// its size. A program set on the sprite stays when the frame changes.
#include <string>

#include "eng/Node.h"
#include "eng/Renderer.h"
#include "eng/ShaderProgram.h"
#include "eng/SpriteFrame.h"

namespace eng {

// 24 bytes: position 3 floats, colour 4 bytes, texture coordinates 2 floats.
struct SpriteVertex {
    float x = 0, y = 0, z = 0;
    Color4B color;
    float u = 0, v = 0;
};
static_assert(sizeof(SpriteVertex) == 24, "the vertex layout is part of the GL facade");

// In triangle-strip order, positions in the sprite's own space.
struct SpriteQuad {
    SpriteVertex bl, br, tl, tr;
};
static_assert(sizeof(SpriteQuad) == 96, "four packed vertices");

class Sprite : public Node {
public:
    // Empty: no picture, 0 x 0.
    static Sprite* create();
    // Null with one log line when the picture or frame is missing.
    static Sprite* create(const std::string& file);
    static Sprite* createWithSpriteFrameName(const std::string& name);
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    static Sprite* createWithTexture(Texture2D* texture);

    Sprite();
    bool init() override;
    virtual bool initWithFile(const std::string& file);
    virtual bool initWithSpriteFrameName(const std::string& name);
    virtual bool initWithSpriteFrame(SpriteFrame* frame);
    virtual bool initWithTexture(Texture2D* texture);

    // The content size becomes the frame's original size. A null or missing frame is
    // refused with a log line and the sprite keeps its picture.
    virtual void setSpriteFrame(SpriteFrame* frame);
    bool setSpriteFrame(const std::string& name);
    SpriteFrame* getSpriteFrame() const { return frame_.get(); }
    Texture2D* getTexture() const { return frame_ ? frame_->getTexture() : nullptr; }

    void setFlippedX(bool f);
    void setFlippedY(bool f);
    bool isFlippedX() const { return flipX_; }
    bool isFlippedY() const { return flipY_; }

    // Null means the standard program.
    ShaderProgram* getProgram() const { return program_.get(); }
    void setProgram(ShaderProgram* p) { program_.reset(p); }
    const BlendFunc& getBlendFunc() const { return blend_; }
    void setBlendFunc(const BlendFunc& b) { blend_ = b; }
    // The four vertices, coloured with the displayed colour and opacity.
    const SpriteQuad& getQuad();

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;

protected:
    void updateQuad();

    RefPtr<SpriteFrame> frame_;
    RefPtr<ShaderProgram> program_;
    BlendFunc blend_;
    bool flipX_ = false, flipY_ = false;
    SpriteQuad quad_;
};

} // namespace eng
