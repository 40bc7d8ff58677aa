#pragma once
// The runner of links inside texts that players wrote (chat lines, private messages). Such
// a link may replay a voice message, walk to a place or open a private window, and nothing
// else: a player's markup must not send frames or open server windows for whoever touches
// it. The script's items are read as the interpreter reads them; every item other than a
// local function call with one of those codes is logged and skipped, and a malformed item
// ends the walk.
void Tlv_runPlayerLink(const char* script, long length);
