#pragma once
// Local client functions: what a script reaches through item 21 (a code and five integers)
// when the client feature has no item of its own.
//
// Main thread only, like the interpreter that calls it.

enum LOCALFUNC_CODE : long {
    LOCALFUNC_OPEN_FRIENDS = 0x10001,
    LOCALFUNC_OPEN_BAG = 0x10002,
    LOCALFUNC_SHOW_MY_INFO = 0x10003,
    LOCALFUNC_OPEN_STORE = 0x10004,
    LOCALFUNC_WALK_TO = 0x10005,        // a map, b x, c y, d the NPC to talk to on arrival
    LOCALFUNC_EXIT_GAME = 0x10006,
    LOCALFUNC_OPEN_MSG = 0x10008,       // a the contact's role id
    LOCALFUNC_AFTER_SELECT_PET = 0x10009,  // a battle id, b round
    LOCALFUNC_FEED_PET = 0x1000A,       // b, c the pet values of the feed request
    LOCALFUNC_PLAY_SPEECH = 0x1000B,    // a voice message id
    LOCALFUNC_OPEN_BANK_DEPOSIT = 0x1000C,
    LOCALFUNC_FRIEND_DELETED = 0x20001,
    LOCALFUNC_FRIEND_TO_BLACKLIST = 0x20002,
    LOCALFUNC_CLOSE_ITEM_INFO = 0x20003,
};

// Logs the call, then performs the code's action; a code without one does nothing more.
// Codes that need the main role do nothing without one.
void Tlv_runLocalFunc(long code, long a, long b, long c, long d, long e);

// The operations of other parts that the codes end in and that leave nothing on stage to
// look at (the host's voice, the end of the application). Each starts as the real
// operation; tests put recorders in their place.
struct TlvLocalActions {
    void (*exitGame)();
    void (*friendDeleted)();
    void (*friendToBlacklist)();
    void (*stopPlayingRecord)();
    bool (*playSpeechById)(int id);
};
TlvLocalActions& Tlv_localActions();
void Tlv_resetLocalActions();
