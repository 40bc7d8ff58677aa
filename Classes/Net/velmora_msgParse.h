#pragma once
// The single entry through which every received message reaches the game.
#include <cstdint>

// Main thread only. body starts right after the message code; always returns 0.
int velmora_msgParse(unsigned short code, const char* body, long len);

// The small money that the inventory shows; set by 0x143E.
extern uint32_t velmora_mySmallMoney;
