#pragma once
// UTF-8 helpers for texts that must fit a length field.

// The longest prefix of the len bytes at s that is at most max bytes and does not end
// inside a multi-byte character.
int utf8PrefixLength(const char* s, int len, int max);
