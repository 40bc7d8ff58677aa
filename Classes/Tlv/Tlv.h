#pragma once
// The interpreter of server scripts: the entry for every script, whatever its origin.

// Closes the wait box, then runs the items of the script in order. Always 0.
int start_svrctrl(const char* script, long len);
