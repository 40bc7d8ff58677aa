#pragma once
// Receives what the visit draws: the seam between the scene graph and a backend.
//
// During the visit (between beginFrame and endFrame) draws and custom commands are
// queued with their global z. endFrame runs the queue in stable z order (it is only
// sorted when the visit queued it out of order, and only by index): a
// draw is stamped with the scissor and stencil in force at that moment and submitted;
// a custom command runs with its node's model-view loaded on the matrix stack. So a
// command that switches the scissor on clips exactly the draws queued after it at the
// same z. Outside a frame, draws are submitted at once.
//
// This class is the headless backend: submit() keeps every draw in records(), and the
// GL facade records program events and turns drawn vertices into quad records. A
// windowed backend derives from it (Director::setRenderer) and overrides submit() and
// the facade; nothing above this seam changes.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "eng/Geometry.h"
#include "eng/Ref.h"

namespace eng {

class Node;
class ShaderProgram;
class Texture2D;

struct DrawRecord {
    enum class Kind { Node, Fill, Line, Polygon, Text, Quad, Custom, Scissor, Stencil };
    Kind kind = Kind::Node;
    const Node* node = nullptr;
    Rect worldRect;        // bounds of points when there are any
    std::string what;      // Quad: texture path; Text: the text
    Color4B color;         // colour, alpha = opacity as drawn
    float globalZ = 0;

    std::string frame;            // Quad: sprite frame name ("" for a whole picture)
    std::vector<Vec2> points;     // world space: quad bl, br, tr, tl; line from, to; polygon
    Rect texRect;                 // Quad: source rectangle in texture pixels (y down)
    bool flipX = false, flipY = false, rotated = false;
    std::string program;          // Quad: program name ("" = the standard one)
    Color4B borderColor{0, 0, 0, 0};
    float lineWidth = 0;          // Line: width; Polygon: border width
    // In force when the draw ran (Scissor records: the new state).
    bool scissorOn = false;
    Rect scissor;
    int stencil = -1;             // innermost stencil in force, index into stencils()
};

// A clipping stencil as drawn this frame.
struct StencilRecord {
    const Node* clipper = nullptr;
    bool inverted = false;
    float alphaThreshold = 1;
    int parent = -1;                           // enclosing stencil or -1
    std::vector<std::vector<Vec2>> shapes;     // world-space polygons written to the stencil
    // Whether a world point lies inside the written shapes.
    bool covers(Vec2 p) const;
    // Whether a draw at p shows through this stencil alone (inverted flips it).
    bool passes(Vec2 p) const { return covers(p) != inverted; }
};

struct BlendFunc {
    unsigned src = 1;        // one
    unsigned dst = 0x0303;   // one minus source alpha
    bool operator==(const BlendFunc&) const = default;
};

struct ProgramEvent {
    std::string program;
    std::string event;       // "compile", "bind a_position 0", "link", "uniforms", "use", ...
};

class Renderer {
public:
    // GL values used by the facade.
    static constexpr unsigned kTriangleStrip = 0x0005;
    static constexpr unsigned kUnsignedByte = 0x1401;
    static constexpr unsigned kFloat = 0x1406;
    static constexpr unsigned kNoError = 0;
    static constexpr size_t kMaxProgramEvents = 4096;

    Renderer();
    virtual ~Renderer();

    // ---- frame ------------------------------------------------------------------------------
    virtual void beginFrame();
    virtual void endFrame();
    bool isVisiting() const { return visiting_; }

    // ---- queueing ---------------------------------------------------------------------------
    // A draw at its globalZ. Pass a record that is not needed afterwards with std::move:
    // the queue then keeps its texts and points without copying them.
    virtual void record(DrawRecord r);
    // A blank record to fill and pass to record(): it reuses the text and point buffers
    // of a record of an earlier frame, so a steady scene draws without allocating.
    DrawRecord blankRecord();
    // A custom command: fn runs after the visit with mv loaded on the matrix stack. The
    // node is kept alive until its command has run.
    using CommandFn = std::function<void()>;
    void addCustomCommand(const Node* node, float globalZ, const AffineTransform& mv, CommandFn fn);
    // Stencil clipping: draws queued between begin and geometry-done write the stencil;
    // draws between geometry-done and end are clipped by it.
    void beginStencil(const Node* clipper, float globalZ, bool inverted, float alphaThreshold);
    void endStencilGeometry(float globalZ);
    void endStencil(float globalZ);

    // ---- inside commands ----------------------------------------------------------------------
    void pushMatrix();
    void loadMatrix(const AffineTransform& m);
    void popMatrix();
    const AffineTransform& getMatrix() const { return matrices_.back(); }
    // Filled on every call, whatever the alpha. Corners in the current matrix's space.
    void drawSolidRect(Vec2 origin, Vec2 dest, Color4B color);
    void drawLine(Vec2 from, Vec2 to, Color4B color, float width);

    // ---- GL facade ------------------------------------------------------------------------------
    virtual bool compileProgram(ShaderProgram& p);
    virtual void bindAttribLocation(ShaderProgram& p, const std::string& name, int index);
    virtual bool linkProgram(ShaderProgram& p);
    virtual void updateUniforms(ShaderProgram& p);
    virtual void useProgram(ShaderProgram* p);
    virtual void setBuiltinUniforms(ShaderProgram& p, const AffineTransform& mv);
    virtual void enableVertexAttribs(unsigned mask);  // bit n = attribute n
    virtual void setBlendFunc(const BlendFunc& b);
    virtual void bindTexture(const Texture2D* t);
    virtual void vertexAttribPointer(int index, int size, unsigned type, bool normalized, int stride,
                                     const void* data);
    virtual void drawArrays(unsigned mode, int first, int count);
    // The pending error, cleared by reading it.
    virtual unsigned getError();
    // Logs "GL error 0x%04X in %s %s %d" when an error is pending; true when one was.
    bool checkError(const char* file, const char* function, int line);
    // Test hook: the next getError reports this.
    void injectError(unsigned code) { pendingError_ = code; }

    // ---- statistics (this frame) -------------------------------------------------------------
    void addDrawnBatches(unsigned n) { batches_ += n; }
    void addDrawnVertices(unsigned n) { vertices_ += n; }
    unsigned getDrawnBatches() const { return batches_; }
    unsigned getDrawnVertices() const { return vertices_; }

    // ---- what was drawn (last frame) ---------------------------------------------------------
    const std::vector<DrawRecord>& records() const { return records_; }
    const std::vector<StencilRecord>& stencils() const { return stencils_; }
    const std::deque<ProgramEvent>& programEvents() const { return programEvents_; }
    void clearProgramEvents() { programEvents_.clear(); }
    std::vector<const DrawRecord*> recordsOfKind(DrawRecord::Kind k) const;
    std::vector<const DrawRecord*> recordsOfNode(const Node* n) const;
    // First record whose texture path is the name or ends with "/" + name.
    const DrawRecord* findByTexture(std::string_view name) const;
    const DrawRecord* findByFrame(std::string_view frame) const;
    const DrawRecord* findByText(std::string_view text) const;
    // Whether a point of this record shows through every stencil in force on it.
    bool passesStencils(const DrawRecord& r, Vec2 world) const;

protected:
    // Where a stamped draw goes once it is kept in records(): the headless backend does
    // nothing more with it.
    virtual void submit(const DrawRecord& r);
    void programEvent(const ShaderProgram& p, std::string event);

private:
    struct Command {
        enum class Type { Draw, Custom, StencilBegin, StencilGeometryDone, StencilEnd };
        Type type = Type::Draw;
        float z = 0;
        DrawRecord draw;
        const Node* node = nullptr;
        RefPtr<Ref> hold;  // a custom command's node, until it has run
        AffineTransform mv;
        CommandFn fn;
        bool inverted = false;
        float alphaThreshold = 1;
    };
    void enqueue(Command&& c);
    void run(Command& c);
    void emit(DrawRecord&& r, bool countIt = true);
    void syncScissor();

    bool visiting_ = false;
    std::vector<Command> queue_;
    std::vector<uint32_t> order_;  // the queue's run order, when it had to be sorted
    std::vector<DrawRecord> records_;
    std::vector<DrawRecord> spare_;  // the last frame's records, lent out by blankRecord
    std::vector<StencilRecord> stencils_;
    std::vector<int> activeStencils_;
    int capturing_ = -1;
    std::vector<AffineTransform> matrices_;
    const Node* commandNode_ = nullptr;
    float commandZ_ = 0;
    bool scissorOn_ = false;
    Rect scissor_;
    unsigned batches_ = 0, vertices_ = 0;

    // facade state
    std::deque<ProgramEvent> programEvents_;
    std::string currentProgram_;
    bool programInUse_ = false;
    AffineTransform programMV_;
    const Texture2D* boundTexture_ = nullptr;
    BlendFunc blend_;
    struct Attrib {
        int size = 0;
        unsigned type = 0;
        int stride = 0;
        const void* data = nullptr;
    } attribs_[3];
    unsigned pendingError_ = kNoError;
};

} // namespace eng
