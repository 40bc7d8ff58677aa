#pragma once
// A sprite drawn in grey (the fragment shader "shaders/greyScale.fsh"), for pictures of
// things the player cannot use yet. The shader needs only the built-in uniforms.
#include "gui/ShaderSprite.h"
#include "gui/ShaderSpriteCreator.h"

class GreyScaleSprite : public ShaderSprite, public ShaderSpriteCreator<GreyScaleSprite> {
public:
    static constexpr const char* kShaderFile = "shaders/greyScale.fsh";
    // An empty sprite without a program until initShader runs; autoreleased.
    static GreyScaleSprite* create();
    void buildCustomUniforms() override {}
    void setCustomUniforms() override {}

private:
    GreyScaleSprite() { fragmentShaderFile = kShaderFile; }
};
