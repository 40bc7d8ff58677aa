/*
 * Makes empty action records for the description parser to fill.
 */
#include "Util/AnimationRoleAction.h"

AnimationRoleAction* AnimationRoleAction::create() { return eng::makeAutoreleased<AnimationRoleAction>(); }
