/*
 * Makes empty animation records for the description parser to fill.
 */
#include "Util/AnimationRoleData.h"

AnimationRoleData* AnimationRoleData::create() { return eng::makeAutoreleased<AnimationRoleData>(); }
