/*
 * Builds a GL program around a fragment shader file and draws the sprite's quad with it. The draw
 * path runs in two stages: draw queues a command when a linked program is present, and onDraw
 * later issues the GL calls. The program held by the sprite is the state they share with
 * initShader, which leaves it null on failure, and that sends draw to the plain sprite path. The
 * foreground listener goes through initShader again, so a subclass's buildCustomUniforms has to
 * cope with being called repeatedly.
 */
#include "gui/ShaderSprite.h"

#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "eng/Renderer.h"
#include "eng/ShaderProgram.h"
#include "eng/Texture2D.h"

namespace {
eng::Renderer& renderer() { return eng::Director::getInstance()->getRenderer(); }
} // namespace

// The read, compile and link failures share one flag that is not cleared here, so a sprite whose
// shader keeps failing on later rebuilds logs only the first failure.
void ShaderSprite::initShader() {
    std::optional<std::string> source = eng::FileUtils::getInstance()->getStringFromFile(fragmentShaderFile);
    if (!source || source->empty()) {
        if (!shaderFailureLogged_)
            eng::log("ShaderSprite: cannot read shader %s, drawn without its effect", fragmentShaderFile.c_str());
        shaderFailureLogged_ = true;
        setProgram(nullptr);
        return;
    }
    eng::ShaderProgram* program =
        eng::ShaderProgram::create(eng::ShaderProgram::standardVertexShader(), *source, fragmentShaderFile);
    if (!program) {
        if (!shaderFailureLogged_)
            eng::log("ShaderSprite: shader %s does not compile, drawn without its effect", fragmentShaderFile.c_str());
        shaderFailureLogged_ = true;
        setProgram(nullptr);
        return;
    }
    // Autoreleased: once the pool lets go, the sprite holds the only reference.
    setProgram(program);
    renderer().checkError(__FILE__, "initShader", __LINE__);

    // GL applies attribute bindings when a program is linked, so these must come before link();
    // onDraw feeds its vertex data to the same three slots.
    program->bindAttribLocation(eng::ShaderProgram::kAttribNamePosition, eng::ShaderProgram::kAttribPosition);
    program->bindAttribLocation(eng::ShaderProgram::kAttribNameColor, eng::ShaderProgram::kAttribColor);
    program->bindAttribLocation(eng::ShaderProgram::kAttribNameTexCoord, eng::ShaderProgram::kAttribTexCoord);
    renderer().checkError(__FILE__, "initShader", __LINE__);

    if (!program->link()) {
        if (!shaderFailureLogged_)
            eng::log("ShaderSprite: shader %s does not link, drawn without its effect", fragmentShaderFile.c_str());
        shaderFailureLogged_ = true;
        setProgram(nullptr);
        return;
    }
    renderer().checkError(__FILE__, "initShader", __LINE__);
    // Uniform locations exist only in a linked program, hence the built-in ones and then the
    // subclass's are looked up after link().
    program->updateUniforms();
    renderer().checkError(__FILE__, "initShader", __LINE__);
    buildCustomUniforms();
    renderer().checkError(__FILE__, "initShader", __LINE__);
}

void ShaderSprite::setBackgroundNotification() {
    // A non-zero id marks the listener as registered; a second one would rebuild the program twice
    // per return to the foreground.
    if (foregroundListener_) return;
    foregroundListener_ = eng::Director::getInstance()->getEventDispatcher()->addCustomListener(
        kForegroundEvent, [this](const std::string&, void*) { onForegroundRebuildShader(); }, this);
}

void ShaderSprite::onForegroundRebuildShader() {
    setProgram(nullptr);
    initShader();
}

void ShaderSprite::draw(eng::Renderer& r, const eng::AffineTransform& nodeToWorld) {
    if (!frame_) return;
    if (!program_ || !program_->isLinked()) {
        Sprite::draw(r, nodeToWorld);
        return;
    }
    // The transform is captured by value because the command may run after the caller's reference
    // has ended.
    r.addCustomCommand(this, getGlobalZOrder(), nodeToWorld, [this, nodeToWorld] { onDraw(nodeToWorld); });
}

void ShaderSprite::onDraw(const eng::AffineTransform& modelView) {
    eng::ShaderProgram* program = program_.get();
    // Checked again because the program or the frame may have changed between queueing and running
    // the command.
    if (!program || !frame_) return;
    eng::Renderer& r = renderer();
    // GL writes uniforms to the program in use, so use() has to come before both uniform steps.
    program->use();
    program->setUniformsForBuiltins(modelView);
    setCustomUniforms();
    r.enableVertexAttribs((1u << eng::ShaderProgram::kAttribPosition) | (1u << eng::ShaderProgram::kAttribColor) |
                          (1u << eng::ShaderProgram::kAttribTexCoord));
    r.setBlendFunc(getBlendFunc());
    r.bindTexture(getTexture());
    const eng::SpriteQuad& q = getQuad();
    constexpr int kStride = sizeof(eng::SpriteVertex);
    // The three pointers start inside the bottom-left vertex and step by kStride through the quad,
    // so q must stay in place until drawArrays. Colour bytes are normalised: 255 reaches the
    // shader as 1.0.
    r.vertexAttribPointer(eng::ShaderProgram::kAttribPosition, 3, eng::Renderer::kFloat, false, kStride, &q.bl.x);
    r.vertexAttribPointer(eng::ShaderProgram::kAttribTexCoord, 2, eng::Renderer::kFloat, false, kStride, &q.bl.u);
    r.vertexAttribPointer(eng::ShaderProgram::kAttribColor, 4, eng::Renderer::kUnsignedByte, true, kStride,
                          &q.bl.color);
    r.drawArrays(eng::Renderer::kTriangleStrip, 0, 4);
    r.addDrawnBatches(1);
    r.addDrawnVertices(4);
}
