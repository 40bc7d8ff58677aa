#pragma once
// Map presence and battle: routed here by the dispatcher, still to be written.
// The map-presence and battle messages: 0x1102, 0x1104, 0x110C, 0x1202, 0x1206, 0x120A,
// 0x1216, 0x1218, 0x121A.
void velmora_msgParse_map(unsigned short code, const char* body, long len);
