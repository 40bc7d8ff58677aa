#pragma once

// What the host calls when it has loaded the library: makes the one application object,
// which lives as long as the process.
void velmora_nativeInit();

// What the desktop runner does once its frame loop has stopped (the frame limit, a
// signal, the window closed): closes the connection, so that its threads are joined
// before the process ends, and ends the director.
void velmora_nativeShutdown();
