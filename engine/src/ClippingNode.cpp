/*
 * Draws a node's subtree clipped by a separate stencil node. The stencil is not added as a child,
 * so this class holds its own reference and passes enter, exit and cleanup on to it. During a
 * visit the stencil's draws come first, and the subtree follows before the clip is closed.
 */
#include "eng/ClippingNode.h"

#include "eng/Renderer.h"

namespace eng {

ClippingNode* ClippingNode::create() { return makeAutoreleased<ClippingNode>(); }

ClippingNode* ClippingNode::create(Node* stencil) {
    auto* c = create();
    c->setStencil(stencil);
    return c;
}

ClippingNode::~ClippingNode() {
    if (stencil_) stencil_->release();
}

void ClippingNode::setStencil(Node* stencil) {
    if (stencil == stencil_) return;
    // Retained before the old stencil is released, in case the old one holds the last other
    // reference to it.
    if (stencil) stencil->retain();
    Node* old = stencil_;
    stencil_ = stencil;
    if (old) {
        if (old->isRunning()) old->onExit();
        old->release();
    }
    if (stencil_ && isRunning()) stencil_->onEnter();
}

void ClippingNode::onEnter() {
    Node::onEnter();
    if (stencil_) stencil_->onEnter();
}

void ClippingNode::onExit() {
    if (stencil_ && stencil_->isRunning()) stencil_->onExit();
    Node::onExit();
}

void ClippingNode::cleanup() {
    if (stencil_) stencil_->cleanup();
    Node::cleanup();
}

void ClippingNode::visit(Renderer& renderer, const AffineTransform& parentToWorld, uint8_t parentOpacity) {
    if (!isVisible()) return;
    // With no stencil the content is drawn unclipped; with a hidden one it is drawn only when
    // inverted.
    if (!stencil_ || !stencil_->isVisible()) {
        // An inverted clip without geometry hides nothing; a plain one shows nothing.
        if (!stencil_ || inverted_) Node::visit(renderer, parentToWorld, parentOpacity);
        return;
    }
    // The stencil lives in this node's space, so it gets the combined transform, while Node::visit
    // takes the parent's.
    AffineTransform world = parentToWorld * getNodeToParentTransform();
    const float z = getGlobalZOrder();
    renderer.beginStencil(this, z, inverted_, alphaThreshold_);
    stencil_->visit(renderer, world, parentOpacity);
    renderer.endStencilGeometry(z);
    Node::visit(renderer, parentToWorld, parentOpacity);
    renderer.endStencil(z);
}

} // namespace eng
