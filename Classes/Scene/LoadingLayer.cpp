#include "Scene/LoadingLayer.h"

// No loading layer is ever shown yet, so there is none to close.
void LoadingLayer::close() {}
