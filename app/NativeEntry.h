#pragma once

// What the host calls when it has loaded the library: makes the one application object,
// which lives as long as the process.
void velmora_nativeInit();

// What the desktop runner does once its frame loop has stopped (the frame limit, a
// signal, the window closed): closes the connection, so that its threads are joined
// before the process ends, ends the director, and lets the protected store finish its
// writes.
void velmora_nativeShutdown();

// The desktop runner's --log-file: the log goes on to standard error and also to the named
// file under the writable path, which one line names. False when it cannot be opened.
bool velmora_startLogFile(const char* fileName);
