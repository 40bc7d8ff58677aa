/*
 * Queues a frame's drawing commands, runs them in z order and keeps the results as DrawRecords for
 * later queries. Between beginFrame and endFrame commands are queued; endFrame orders them by
 * global z and passes them to run, while outside that span they run at once. Records end in emit,
 * which stamps the scissor and stencil state on them, or stores their outline as a mask while a
 * clipper's geometry is being captured. The GL-style calls keep their own state, which drawArrays
 * turns into a record. Results last until the next beginFrame.
 */
#include "eng/Renderer.h"

#include <algorithm>
#include <cstring>

#include "eng/Director.h"
#include "eng/Log.h"
#include "eng/Node.h"
#include "eng/ShaderProgram.h"
#include "eng/Texture2D.h"
#include "eng/View.h"

namespace eng {
namespace {
// Smallest upright rectangle around the points: (2,5), (0,1) and (4,3) give origin (0,1) and size
// 4 by 4. No points give a default Rect.
Rect boundsOf(const std::vector<Vec2>& pts) {
    if (pts.empty()) return {};
    float x0 = pts[0].x, x1 = pts[0].x, y0 = pts[0].y, y1 = pts[0].y;
    for (const Vec2& p : pts) {
        x0 = std::min(x0, p.x); x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y); y1 = std::max(y1, p.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}
// Matches whole path components from the right: "ui/star.png" matches "star.png", because a slash
// stands before it, but "ui/bigstar.png" does not.
bool endsWithPath(std::string_view path, std::string_view name) {
    if (path == name) return true;
    return path.size() > name.size() && path.substr(path.size() - name.size()) == name &&
           path[path.size() - name.size() - 1] == '/';
}
} // namespace

// Even-odd test within each polygon, and a union across them: one polygon containing p is enough.
// For an empty polygon j wraps around, but the loop body never runs.
bool StencilRecord::covers(Vec2 p) const {
    for (const auto& poly : shapes) {
        bool in = false;
        for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
            const Vec2 &a = poly[i], &b = poly[j];
            // The edge counts only if its ends lie on different sides of p.y. That excludes
            // horizontal edges, so the divisor is not zero, and a vertex shared by two edges is
            // not counted twice on a crossing.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
        if (in) return true;
    }
    return false;
}

// The identity at the bottom of the stack is never popped, so back() is valid at all times.
Renderer::Renderer() : matrices_{AffineTransform::identity()} {}
Renderer::~Renderer() = default;

// ---- frame ----------------------------------------------------------------------------------------

void Renderer::beginFrame() {
    // The last frame's records lend their buffers to this frame's (never more of them than
    // a frame drew, so draws that do not ask for a blank record cannot make the pile grow).
    const size_t keep = records_.size();
    // With 100 records last frame and 30 spares left over, 70 records move across and the pile
    // ends at 100.
    if (spare_.size() > keep) spare_.resize(keep);
    for (DrawRecord& r : records_) {
        if (spare_.size() >= keep) break;
        spare_.push_back(std::move(r));
    }
    records_.clear();
    stencils_.clear();
    activeStencils_.clear();
    // -1 means that no clipper geometry is being captured.
    capturing_ = -1;
    queue_.clear();
    batches_ = vertices_ = 0;
    matrices_.assign(1, AffineTransform::identity());
    const View* v = Director::getInstance()->getView();
    // Start from the view's present state, so that syncScissor records only what changes from here
    // on.
    scissorOn_ = v->isScissorEnabled();
    scissor_ = v->getScissorRect();
    visiting_ = true;
}

void Renderer::endFrame() {
    visiting_ = false;
    // Commands run outside the visit draw at once, so nothing joins the queue while it runs;
    // it keeps its capacity for the next frame.
    std::vector<Command> cmds;
    cmds.swap(queue_);
    bool ordered = true;
    // Equal z counts as ordered, so a frame drawn on one z level skips the sort.
    for (size_t i = 1; i < cmds.size() && ordered; ++i) ordered = !(cmds[i].z < cmds[i - 1].z);
    if (ordered) {
        for (auto& c : cmds) run(c);
    } else {
        order_.resize(cmds.size());
        // Sort indices rather than the bulky commands. The sort must be stable, because equal z
        // keeps the visit order: z values 0, -1, 0 run as 1, 0, 2.
        for (size_t i = 0; i < cmds.size(); ++i) order_[i] = static_cast<uint32_t>(i);
        std::stable_sort(order_.begin(), order_.end(), [&cmds](uint32_t a, uint32_t b) { return cmds[a].z < cmds[b].z; });
        for (uint32_t i : order_) run(cmds[i]);
    }
    cmds.clear();
    if (queue_.empty()) queue_.swap(cmds);
    // Drawing code that pushed without popping would otherwise shift the drawing of later frames.
    if (matrices_.size() != 1) {
        log("Renderer: matrix stack left at depth %zu after the frame", matrices_.size());
        matrices_.assign(1, AffineTransform::identity());
    }
    activeStencils_.clear();
    capturing_ = -1;
}

// ---- queueing -------------------------------------------------------------------------------------

void Renderer::enqueue(Command&& c) {
    // Only the visit queues. A command issued later, for instance from within a custom command,
    // runs before this call returns.
    if (visiting_) queue_.push_back(std::move(c));
    else run(c);
}

// A record with default fields that takes over the string and point buffers of a spare one.
// clear() leaves their contents empty and in practice keeps the capacity, which saves allocations.
DrawRecord Renderer::blankRecord() {
    DrawRecord r;
    if (spare_.empty()) return r;
    DrawRecord& old = spare_.back();
    r.what = std::move(old.what);
    r.what.clear();
    r.frame = std::move(old.frame);
    r.frame.clear();
    r.points = std::move(old.points);
    r.points.clear();
    r.program = std::move(old.program);
    r.program.clear();
    // Only now, as old refers to this element until its buffers have been moved out.
    spare_.pop_back();
    return r;
}

void Renderer::record(DrawRecord r) {
    if (visiting_) {
        // Built in its place in the queue: a draw is the most frequent command.
        Command& c = queue_.emplace_back();
        c.z = r.globalZ;
        c.draw = std::move(r);
        return;
    }
    Command c;
    c.z = r.globalZ;
    c.draw = std::move(r);
    run(c);
}

void Renderer::addCustomCommand(const Node* node, float globalZ, const AffineTransform& mv, CommandFn fn) {
    Command c;
    c.type = Command::Type::Custom;
    c.z = globalZ;
    c.node = node;
    // Held until run has called fn, since the queue outlives the visit to the node. The cast is
    // needed because the holder takes a non-const pointer.
    c.hold.reset(const_cast<Node*>(node));
    c.mv = mv;
    c.fn = std::move(fn);
    enqueue(std::move(c));
}

// Clipping takes three commands: this one, then the clipper's shapes, endStencilGeometry, the
// clipped content, and endStencil. Given the same z they stay in that order through the stable
// sort; a draw with another z sorts out of the bracket and is not clipped by it.
void Renderer::beginStencil(const Node* clipper, float globalZ, bool inverted, float alphaThreshold) {
    Command c;
    c.type = Command::Type::StencilBegin;
    c.z = globalZ;
    c.node = clipper;
    c.inverted = inverted;
    c.alphaThreshold = alphaThreshold;
    enqueue(std::move(c));
}

void Renderer::endStencilGeometry(float globalZ) {
    Command c;
    c.type = Command::Type::StencilGeometryDone;
    c.z = globalZ;
    enqueue(std::move(c));
}

void Renderer::endStencil(float globalZ) {
    Command c;
    c.type = Command::Type::StencilEnd;
    c.z = globalZ;
    enqueue(std::move(c));
}

void Renderer::run(Command& c) {
    switch (c.type) {
    case Command::Type::Draw:
        if (c.draw.kind == DrawRecord::Kind::Scissor) {
            // A scissor change recorded during the visit takes effect where the sorted
            // queue reaches it, so it clips the draws queued after it and not the ones
            // the visit went on to queue after restoring the enclosing state.
            View* v = Director::getInstance()->getView();
            if (c.draw.scissorOn)
                v->setScissorInPoints(c.draw.scissor.minX(), c.draw.scissor.minY(), c.draw.scissor.size.width,
                                      c.draw.scissor.size.height);
            v->enableScissor(c.draw.scissorOn);
            scissorOn_ = c.draw.scissorOn;
            // Read back from the view instead of copied from the record, so that syncScissor later
            // compares like with like.
            scissor_ = v->getScissorRect();
        }
        emit(std::move(c.draw));
        break;
    case Command::Type::Custom: {
        // A marker for the command itself, stored ahead of whatever fn draws.
        DrawRecord r;
        r.kind = DrawRecord::Kind::Custom;
        r.node = c.node;
        r.globalZ = c.z;
        emit(std::move(r));
        // fn can issue another custom command, which runs nested inside this one, so the outer
        // node and z are saved and restored.
        const Node* outerNode = commandNode_;
        float outerZ = commandZ_;
        commandNode_ = c.node;
        commandZ_ = c.z;
        pushMatrix();
        // mv replaces the copied top instead of being multiplied with it, so the enclosing matrix
        // has no influence.
        loadMatrix(c.mv);
        if (c.fn) c.fn();
        popMatrix();
        commandNode_ = outerNode;
        commandZ_ = outerZ;
        // fn may have changed the view's scissor directly; record the difference.
        syncScissor();
        // Free the captures and the node now, not when the whole queue is cleared.
        c.fn = nullptr;
        c.hold.reset();
        break;
    }
    case Command::Type::StencilBegin: {
        StencilRecord s;
        s.clipper = c.node;
        s.inverted = c.inverted;
        s.alphaThreshold = c.alphaThreshold;
        // Link to the mask that encloses this one, so nested clippers form a chain that ends at
        // -1.
        s.parent = activeStencils_.empty() ? -1 : activeStencils_.back();
        stencils_.push_back(std::move(s));
        // From here emit sends shapes to this mask.
        capturing_ = static_cast<int>(stencils_.size()) - 1;
        break;
    }
    case Command::Type::StencilGeometryDone:
        // The mask becomes active only once its shapes are complete, so they are not clipped by
        // themselves.
        if (capturing_ >= 0) activeStencils_.push_back(capturing_);
        capturing_ = -1;
        break;
    case Command::Type::StencilEnd:
        if (!activeStencils_.empty()) activeStencils_.pop_back();
        break;
    }
}

void Renderer::syncScissor() {
    const View* v = Director::getInstance()->getView();
    bool on = v->isScissorEnabled();
    Rect rect = v->getScissorRect();
    // While the scissor is off, a different rectangle makes no difference and is not recorded.
    if (on == scissorOn_ && (!on || rect == scissor_)) return;
    scissorOn_ = on;
    scissor_ = rect;
    DrawRecord r;
    r.kind = DrawRecord::Kind::Scissor;
    r.node = commandNode_;
    r.globalZ = commandZ_;
    r.worldRect = rect;
    emit(std::move(r));
}

// The point where records are completed and stored. countIt is false when the caller keeps the
// batch and vertex statistics itself.
void Renderer::emit(DrawRecord&& r, bool countIt) {
    if (r.kind != DrawRecord::Kind::Scissor) {
        const View* v = Director::getInstance()->getView();
        r.scissorOn = v->isScissorEnabled();
        r.scissor = v->getScissorRect();
    } else {
        // A scissor record carries the state its caller has just put in these members.
        r.scissorOn = scissorOn_;
        r.scissor = scissor_;
    }
    // Records without points keep the rectangle their creator set.
    if (!r.points.empty()) r.worldRect = boundsOf(r.points);
    bool drawsPixels = r.kind == DrawRecord::Kind::Fill || r.kind == DrawRecord::Kind::Line ||
                       r.kind == DrawRecord::Kind::Polygon || r.kind == DrawRecord::Kind::Quad ||
                       r.kind == DrawRecord::Kind::Text;
    if (capturing_ >= 0 && drawsPixels) {
        // Written to the stencil, not to the screen.
        std::vector<Vec2> shape = r.points;
        // Without points the rectangle stands in, its corners listed around the edge as covers
        // needs them.
        if (shape.empty()) {
            const Rect& b = r.worldRect;
            shape = {{b.minX(), b.minY()}, {b.maxX(), b.minY()}, {b.maxX(), b.maxY()}, {b.minX(), b.maxY()}};
        }
        stencils_[static_cast<size_t>(capturing_)].shapes.push_back(std::move(shape));
        // The changed kind keeps mask shapes out of searches for quads, text and the like.
        r.kind = DrawRecord::Kind::Stencil;
        r.stencil = capturing_;
    } else {
        // Only the innermost mask is stored; passesStencils finds the outer ones through the
        // parents.
        r.stencil = activeStencils_.empty() ? -1 : activeStencils_.back();
        if (countIt && drawsPixels && r.kind != DrawRecord::Kind::Text) {
            ++batches_;
            // A record without points counts as a rectangle of four vertices. Text is left out of
            // both totals.
            vertices_ += r.points.empty() ? 4u : static_cast<unsigned>(r.points.size());
        }
    }
    records_.push_back(std::move(r));
    submit(records_.back());
}

// Called for each record once it is stored; here the record itself is the output.
void Renderer::submit(const DrawRecord&) {}

// ---- inside commands --------------------------------------------------------------------------------

void Renderer::pushMatrix() { matrices_.push_back(matrices_.back()); }
void Renderer::loadMatrix(const AffineTransform& m) { matrices_.back() = m; }

void Renderer::popMatrix() {
    // Keep the bottom matrix, which the drawing calls read through getMatrix.
    if (matrices_.size() <= 1) {
        log("Renderer: matrix stack underflow");
        return;
    }
    matrices_.pop_back();
}

void Renderer::drawSolidRect(Vec2 origin, Vec2 dest, Color4B color) {
    const AffineTransform& m = getMatrix();
    DrawRecord r = blankRecord();
    r.kind = DrawRecord::Kind::Fill;
    r.node = commandNode_;
    r.globalZ = commandZ_;
    r.color = color;
    // Corners run around the edge and are transformed now, so later matrix changes cannot affect a
    // queued record.
    r.points = {m.apply(origin), m.apply({dest.x, origin.y}), m.apply(dest), m.apply({origin.x, dest.y})};
    record(std::move(r));
}

void Renderer::drawLine(Vec2 from, Vec2 to, Color4B color, float width) {
    const AffineTransform& m = getMatrix();
    DrawRecord r = blankRecord();
    r.kind = DrawRecord::Kind::Line;
    r.node = commandNode_;
    r.globalZ = commandZ_;
    r.color = color;
    r.lineWidth = width;
    r.points = {m.apply(from), m.apply(to)};
    record(std::move(r));
}

// ---- GL facade (headless: recorded) ---------------------------------------------------------------

void Renderer::programEvent(const ShaderProgram& p, std::string event) {
    // Stored by name, so the log does not depend on the program staying alive.
    programEvents_.push_back({p.getName(), std::move(event)});
    while (programEvents_.size() > kMaxProgramEvents) programEvents_.pop_front();
}

// Nothing is compiled: the event is logged and success reported. linkProgram does the same.
bool Renderer::compileProgram(ShaderProgram& p) {
    programEvent(p, "compile");
    return true;
}

void Renderer::bindAttribLocation(ShaderProgram& p, const std::string& name, int index) {
    programEvent(p, "bind " + name + " " + std::to_string(index));
}

bool Renderer::linkProgram(ShaderProgram& p) {
    programEvent(p, "link");
    return true;
}

void Renderer::updateUniforms(ShaderProgram& p) { programEvent(p, "uniforms"); }

void Renderer::useProgram(ShaderProgram* p) {
    // drawArrays tests this flag and not the name, which is there only to label records.
    programInUse_ = p != nullptr;
    currentProgram_ = p ? p->getName() : "";
    if (p) programEvent(*p, "use");
}

// Only the matrix is kept; drawArrays applies it to each vertex.
void Renderer::setBuiltinUniforms(ShaderProgram& p, const AffineTransform& mv) { programMV_ = mv; }

void Renderer::enableVertexAttribs(unsigned mask) {
    // Forgets the arrays whose bit is clear: mask 5, binary 101, keeps 0 and 2 and drops 1.
    // Setting a bit does not bring back an array dropped earlier; vertexAttribPointer must supply
    // it again.
    for (int i = 0; i < 3; ++i)
        if (!(mask & (1u << i))) attribs_[i] = Attrib{};
}

void Renderer::setBlendFunc(const BlendFunc& b) { blend_ = b; }
void Renderer::bindTexture(const Texture2D* t) { boundTexture_ = t; }

void Renderer::vertexAttribPointer(int index, int size, unsigned type, bool normalized, int stride,
                                   const void* data) {
    if (index < 0 || index > 2) {
        // One error is held at a time, so a later one replaces it until getError is called.
        pendingError_ = 0x0501;  // invalid value
        return;
    }
    attribs_[index] = Attrib{size, type, stride, data};
}

// Reads the caller's arrays during the call, so they need to stay valid only until it returns.
// They must hold at least first + count vertices, which cannot be checked here.
void Renderer::drawArrays(unsigned mode, int first, int count) {
    const Attrib& pos = attribs_[ShaderProgram::kAttribPosition];
    if (mode != kTriangleStrip || first < 0 || count < 3 || count > 65536 || !pos.data || pos.type != kFloat ||
        pos.size < 2 || !programInUse_) {
        pendingError_ = 0x0502;  // invalid operation
        return;
    }
    auto vertexAt = [](const Attrib& a, int i, size_t elem) {
        // Stride 0 means tightly packed: with three floats per vertex the step is 12 bytes, and
        // vertex 2 starts at byte 24.
        size_t stride = a.stride > 0 ? size_t(a.stride) : elem;
        return static_cast<const uint8_t*>(a.data) + stride * size_t(i);
    };
    std::vector<Vec2> strip;
    for (int i = first; i < first + count; ++i) {
        float xy[2];
        // Copied because the data need not be aligned for float. Components after x and y are
        // ignored.
        std::memcpy(xy, vertexAt(pos, i, sizeof(float) * size_t(pos.size)), sizeof xy);
        strip.push_back(programMV_.apply({xy[0], xy[1]}));
    }
    DrawRecord r;
    r.kind = DrawRecord::Kind::Quad;
    r.node = commandNode_;
    r.globalZ = commandZ_;
    r.what = boundTexture_ ? boundTexture_->getPath() : "";
    r.program = currentProgram_;
    // A strip of four zigzags, so the last two swap places to follow the outline: (0,0), (1,0),
    // (0,1), (1,1) becomes (0,0), (1,0), (1,1), (0,1).
    if (count == 4) r.points = {strip[0], strip[1], strip[3], strip[2]};
    else r.points = std::move(strip);
    const Attrib& col = attribs_[ShaderProgram::kAttribColor];
    if (col.data && col.type == kUnsignedByte && col.size == 4) {
        // The first vertex's colour stands for the whole record.
        uint8_t c[4];
        std::memcpy(c, vertexAt(col, first, 4), 4);
        r.color = Color4B(c[0], c[1], c[2], c[3]);
    }
    // Counted in the statistics by the caller, as a windowed draw would be.
    emit(std::move(r), false);
}

unsigned Renderer::getError() {
    unsigned e = pendingError_;
    // Reading clears the error, so each is reported once.
    pendingError_ = kNoError;
    return e;
}

bool Renderer::checkError(const char* file, const char* function, int line) {
    unsigned e = getError();
    if (e == kNoError) return false;
    log("GL error 0x%04X in %s %s %d\n", e, file, function, line);
    return true;
}

// ---- queries ------------------------------------------------------------------------------------------

std::vector<const DrawRecord*> Renderer::recordsOfKind(DrawRecord::Kind k) const {
    // The pointers lead into records_ and must not be kept past the next beginFrame.
    std::vector<const DrawRecord*> out;
    for (const auto& r : records_)
        if (r.kind == k) out.push_back(&r);
    return out;
}

std::vector<const DrawRecord*> Renderer::recordsOfNode(const Node* n) const {
    std::vector<const DrawRecord*> out;
    for (const auto& r : records_)
        if (r.node == n) out.push_back(&r);
    return out;
}

const DrawRecord* Renderer::findByTexture(std::string_view name) const {
    // Several records may match; the first in drawing order is returned.
    for (const auto& r : records_)
        if (r.kind == DrawRecord::Kind::Quad && !r.what.empty() && endsWithPath(r.what, name)) return &r;
    return nullptr;
}

const DrawRecord* Renderer::findByFrame(std::string_view frame) const {
    for (const auto& r : records_)
        if (r.kind == DrawRecord::Kind::Quad && r.frame == frame) return &r;
    return nullptr;
}

const DrawRecord* Renderer::findByText(std::string_view text) const {
    for (const auto& r : records_)
        if (r.kind == DrawRecord::Kind::Text && r.what == text) return &r;
    return nullptr;
}

bool Renderer::passesStencils(const DrawRecord& r, Vec2 world) const {
    // The point must pass the record's own mask and each one around it: with mask 1 inside mask 0,
    // both are tested, and -1 ends the walk.
    for (int i = r.stencil; i >= 0; i = stencils_[static_cast<size_t>(i)].parent)
        if (!stencils_[static_cast<size_t>(i)].passes(world)) return false;
    return true;
}

} // namespace eng
