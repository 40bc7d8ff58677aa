/*
 * Ties registration to lifetime: construction adds the listener to the dispatcher, destruction
 * removes it.
 */
#include "eng/IMEKeyboardListener.h"

#include "eng/IMEDispatcher.h"

namespace eng {

IMEKeyboardListener::IMEKeyboardListener() { IMEDispatcher::getInstance()->add(this); }

IMEKeyboardListener::~IMEKeyboardListener() { IMEDispatcher::getInstance()->remove(this); }

} // namespace eng
