#pragma once
// A sprite drawn with a GL program whose fragment shader is read from a resource file, so
// that a picture can be shown with an effect. The program is built by initShader and built
// again whenever the application comes back to the foreground (the GL context may have
// been lost meanwhile). A shader that cannot be read, compiled or linked is logged once and
// the sprite draws as a plain sprite.
#include <cstdint>
#include <string>

#include "eng/Sprite.h"

class ShaderSprite : public eng::Sprite {
public:
    static constexpr const char* kForegroundEvent = "app_come_to_foreground";

    // Builds and installs the program: the standard vertex shader with the fragment source
    // of fragmentShaderFile, attributes bound to 0 (position), 1 (colour) and 2 (texture
    // coordinate), linked, built-in uniforms looked up, then the type's own uniforms.
    virtual void initShader();
    // Once after the program is linked: look up the type's own uniforms.
    virtual void buildCustomUniforms() = 0;
    // Before every draw: set the type's own uniforms.
    virtual void setCustomUniforms() = 0;

    // Rebuilds the program at every return to the foreground while the sprite lives (the
    // listener belongs to the sprite and goes with it). Registers once.
    void setBackgroundNotification();
    void onForegroundRebuildShader();

    const std::string& getFragmentShaderFile() const { return fragmentShaderFile; }

    // One custom command at the sprite's global z running onDraw with its transform; a
    // sprite without a usable program draws as a plain sprite.
    void draw(eng::Renderer& renderer, const eng::AffineTransform& nodeToWorld) override;

protected:
    ShaderSprite() = default;
    // Four vertices as a strip, 24 bytes apart; one batch and 4 vertices counted.
    void onDraw(const eng::AffineTransform& modelView);

    std::string fragmentShaderFile;

private:
    bool shaderFailureLogged_ = false;
    uint64_t foregroundListener_ = 0;
};
