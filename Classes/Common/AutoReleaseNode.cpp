/*
 * Construction queues the release of the node's first reference, so code that wants to keep the
 * node must retain it or give it to a parent.
 */
#include "Common/AutoReleaseNode.h"

AutoReleaseNode::AutoReleaseNode() { autorelease(); }
