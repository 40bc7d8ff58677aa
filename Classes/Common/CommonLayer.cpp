/*
 * Hands the new layer to the autorelease pool and, at destruction, drops the record of its
 * address.
 */
#include "Common/CommonLayer.h"

#include "Util/velmora_mem.h"

CommonLayer::CommonLayer() { autorelease(); }

CommonLayer::~CommonLayer() { removeClassAddrEx(this, "Classes/Common/CommonLayer", 19); }
