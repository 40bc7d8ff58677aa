#pragma once
#include "Util/velmora_mem.h"

namespace eng {
class Scene;
}

class Utils {
public:
    // Builds the tables of the protocol, the chat store, the shop store and the script send
    // buffer; once, at application start.
    static void initGameGlobalValues();
    // Empties them in place (each step tolerates empty tables), with the inventory's grid
    // records, the world graph and the status display's node tree.
    static void unInitGameGlobalValues();

    // The background music and the voice playback, as the application's lifecycle and the
    // road out of a game drive them.
    static void pauseMusic();
    static void resumeMusic();
    static void pauseVoice();
    static void resumeVoice();
    static void stopVoice();
};

// The director replaces the running scene with this one, without a transition.
void replaceScene(eng::Scene* scene);
// Leaves the game for a new start screen.
void returnLogin();
// Ends the application after printing the allocation report.
void exitGame();
