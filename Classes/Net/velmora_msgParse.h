#pragma once
// The single entry through which every received message reaches the game.

// Main thread only. body starts right after the message code; always returns 0.
int velmora_msgParse(unsigned short code, const char* body, long len);
