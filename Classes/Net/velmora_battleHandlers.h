#pragma once
// The dispatcher's handling of the battle messages: battle start (0x1202), the round whole
// (0x1206) or in parts (0x1218 header, 0x121A actions), battle chat (0x120A) and the quick
// finish of a round (0x1216). A parted round is put together in one pending record that
// the battle layer takes over once it is complete.
#include "Net/velmora_battle.h"

class BattleLayer;
class GameScene;

void velmora_msgParse_battle(unsigned short code, const char* body, long len);

// Hands the pending round to the battle layer once its header is in, all announced
// actions have arrived and a battle is open.
void startPendingPkRound();
// Frees the pending round, if any; a new battle and the return to login drop it.
void velmora_freePendingPkRound();
// The round being assembled, null when none.
const Velmora_Protocal_3_3* velmora_getPendingPkRound();

// The map scene's battle layer (child GameScene::kBattleLayerTag), or null.
BattleLayer* velmora_findBattleLayer(GameScene* scene);
