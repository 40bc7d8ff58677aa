#pragma once

// What the host calls when it has loaded the library: makes the one application object,
// which lives as long as the process.
void velmora_nativeInit();
