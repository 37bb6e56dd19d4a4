#pragma once
namespace game {
// The entry of `menu`: start-up, launch screen, set-up, frames, game over.
void menuMain();
}  // namespace game
