/*
 * Holds shader sources and the attribute slots bound by name, and passes the GL work to the
 * Director's renderer. The order is create, which compiles, then bindAttribLocation, then link,
 * then updateUniforms; use and setUniformsForBuiltins come after that, when drawing.
 */
#include "eng/ShaderProgram.h"

#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Renderer.h"

namespace eng {
namespace {
Renderer& gl() { return Director::getInstance()->getRenderer(); }
} // namespace

// A fragment shader paired with this one must read v_fragmentColor and v_texCoord under the same
// names and types.
const char* ShaderProgram::standardVertexShader() {
    return "attribute vec4 a_position;\n"
           "attribute vec2 a_texCoord;\n"
           "attribute vec4 a_color;\n"
           "uniform mat4 u_mvpMatrix;\n"
           "varying lowp vec4 v_fragmentColor;\n"
           "varying mediump vec2 v_texCoord;\n"
           "void main() {\n"
           "    gl_Position = u_mvpMatrix * a_position;\n"
           "    v_fragmentColor = a_color;\n"
           "    v_texCoord = a_texCoord;\n"
           "}\n";
}

ShaderProgram::ShaderProgram(std::string vertexSource, std::string fragmentSource, std::string name)
    : vertex_(std::move(vertexSource)), fragment_(std::move(fragmentSource)), name_(std::move(name)) {}

ShaderProgram* ShaderProgram::create(const std::string& vertexSource, const std::string& fragmentSource,
                                     const std::string& name) {
    if (vertexSource.empty() || fragmentSource.empty()) {
        log("ShaderProgram: empty shader source for '%s'", name.c_str());
        return nullptr;
    }
    auto* p = new ShaderProgram(vertexSource, fragmentSource, name);
    if (!gl().compileProgram(*p)) {
        log("ShaderProgram: cannot compile '%s'", name.c_str());
        // Not yet autoreleased, so it is deleted directly.
        delete p;
        return nullptr;
    }
    p->autorelease();
    return p;
}

// GL applies attribute bindings at link time, so a call after link() has no effect until link()
// runs again.
void ShaderProgram::bindAttribLocation(const std::string& attribute, int index) {
    attribs_[attribute] = index;
    gl().bindAttribLocation(*this, attribute, index);
}

bool ShaderProgram::link() {
    linked_ = gl().linkProgram(*this);
    return linked_;
}

void ShaderProgram::updateUniforms() { gl().updateUniforms(*this); }
void ShaderProgram::use() { gl().useProgram(this); }
void ShaderProgram::setUniformsForBuiltins(const AffineTransform& modelView) { gl().setBuiltinUniforms(*this, modelView); }

// Answers from the names bound through this object, without asking GL; other names give -1.
int ShaderProgram::getAttribLocation(const std::string& attribute) const {
    auto it = attribs_.find(attribute);
    return it == attribs_.end() ? -1 : it->second;
}

} // namespace eng
