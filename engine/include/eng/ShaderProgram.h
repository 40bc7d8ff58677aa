#pragma once
// A GL program made of a vertex and a fragment source. Every operation goes through
// the renderer's GL facade, so the windowed backend compiles and links for real while
// the headless one records program events.
#include <map>
#include <string>

#include "eng/Geometry.h"
#include "eng/Ref.h"

namespace eng {

class ShaderProgram : public Ref {
public:
    // Attribute locations of the standard vertex layout.
    static constexpr int kAttribPosition = 0;
    static constexpr int kAttribColor = 1;
    static constexpr int kAttribTexCoord = 2;
    static constexpr const char* kAttribNamePosition = "a_position";
    static constexpr const char* kAttribNameColor = "a_color";
    static constexpr const char* kAttribNameTexCoord = "a_texCoord";
    // Built-in uniforms set by setUniformsForBuiltins.
    static constexpr const char* kUniformMVP = "u_mvpMatrix";
    static constexpr const char* kUniformSampler = "u_texture";

    // The standard vertex shader for position, texture coordinate and colour.
    static const char* standardVertexShader();

    // Compiled from the sources; null with a log line when a source is empty or does
    // not compile. The name identifies the program in logs and records.
    static ShaderProgram* create(const std::string& vertexSource, const std::string& fragmentSource,
                                 const std::string& name);
    ShaderProgram(std::string vertexSource, std::string fragmentSource, std::string name);

    void bindAttribLocation(const std::string& attribute, int index);
    bool link();
    // Looks up the built-in uniform locations.
    void updateUniforms();
    void use();
    void setUniformsForBuiltins(const AffineTransform& modelView);

    const std::string& getName() const { return name_; }
    const std::string& getVertexSource() const { return vertex_; }
    const std::string& getFragmentSource() const { return fragment_; }
    bool isLinked() const { return linked_; }
    // -1 when not bound.
    int getAttribLocation(const std::string& attribute) const;

private:
    std::string vertex_, fragment_, name_;
    std::map<std::string, int> attribs_;
    bool linked_ = false;
};

} // namespace eng
