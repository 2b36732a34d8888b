/*
 * Switches a run between two setups, with game knowledge and without. The first resets the
 * trackers before it sets the console's step hook, so the hook's first call finds them ready. The
 * second clears the tables, the object tracker pointer and the window tracking, and leaves the
 * step hook untouched.
 */
#include "game/game_knowledge.h"

#include <cstdio>

#include "console/console.h"
#include "game/game_data.h"
#include "game/game_program_id.h"
#include "game/game_window_tracker.h"
#include "game/hook_dispatch.h"
#include "game/intro_stage.h"
#include "game/object_tracker.h"
#include "game/visual_equipment_data.h"

void game_knowledge_start(Console* console) {
  const GameData* data = game_data_current();
  hook_install_data(data);
  GameProgramId.store(-1, std::memory_order_relaxed);
  IntroStage = 0;
  // Static storage keeps the tracker alive after this function returns, as object_tracker goes on
  // pointing at it.
  static ObjectTracker tracker;
  object_tracker_reset(&tracker);
  object_tracker = &tracker;
  gamewin_start();
  console->step_hook = hook_dispatch;
  hook_print_off_features(data);
  // Visual equipment's art is not a hook family: its table has a line of its own.
  if (!equip_data_complete(equip_data_current())) {
    std::printf("Game knowledge: visual equipment stays off: this build has no game data for it.\n");
  }
}

void game_knowledge_stay_off() {
  hook_install_data(nullptr);
  GameProgramId.store(0, std::memory_order_relaxed);
  object_tracker = nullptr;
  gamewin_stay_off();
}
