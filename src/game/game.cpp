// The game object: binding it to the board's resources, one step per frame, and drawing the
// current frame's picture and its sprites.
#include "game/game.h"

#include <cstring>

#include "common/status.h"
#include "game/game_flow.h"
#include "game/game_parts.h"
#include "graphics/bitmap.h"
#include "graphics/font.h"
#include "graphics/sprite_layer.h"

namespace zev {

namespace {

// Copies one figure into the sprite that shows it. A layer that is missing, has no sprites or is
// too short is passed over, so a smaller layer simply shows fewer figures. Only the upper bound is
// tested: the index must not be negative.
void putFigure(const Game& game, int32_t layer, int32_t index, const Figure& f) {
  SpriteLayer* l = game.res.layers[layer];
  if (!l || !l->sprites || index >= static_cast<int32_t>(l->spriteCount)) return;
  Sprite& s = l->sprites[index];
  s.glyph = f.glyph;
  s.colour = f.colour;
  s.x = f.x;
  s.y = f.y;
  // The flags are built anew from the figure, so none set for an earlier frame survives.
  s.flags = (f.shown ? SPRITE_VISIBLE : 0) | (f.boxed ? SPRITE_BOX : 0) | (f.shadowless ? SPRITE_NO_SHADOW : 0);
}

// Every sprite of layers 0 to 8 from the figures; a sprite that no figure stands for is hidden.
void writeSprites(const Game& game) {
  // Hiding has to come first, since the copies below set the visible flag again for figures that
  // are shown.
  for (SpriteLayer* layer : game.res.layers)
    if (layer) hideAllSprites(*layer);
  // The player holds sprite 0 of this layer, which is why enemy i goes to sprite i + 1: enemies 0
  // to 47 fill sprites 1 to 48.
  putFigure(game, ENEMY_LAYER, 0, game.player.figure);
  for (int32_t n = 0; n < SHOT_COUNT; ++n) putFigure(game, SHOT_LAYER, n, game.player.shots[n]);
  for (int32_t k = 0; k < BULLET_COUNT; ++k)
    putFigure(game, SHOT_LAYER, FIRST_BULLET_SPRITE + k, game.bullets[k].figure);
  for (int32_t i = 0; i < ENEMY_COUNT; ++i) putFigure(game, ENEMY_LAYER, i + 1, game.enemies[i].figure);
  for (int32_t i = 0; i < ROCK_COUNT; ++i) putFigure(game, ROCK_LAYER, i + 1, game.rocks[i].figure);
  for (int32_t k = 0; k < BANNER_GLYPHS; ++k) putFigure(game, BANNER_LAYER, k, game.banners.glyphs[k]);
  putFigure(game, BANNER_LAYER, BOSS_SPRITE, game.boss.figure);
  for (int32_t i = 0; i < MAP_CELLS; ++i) putFigure(game, MAP_LAYER, i, game.map.cells[i].figure);
}

}  // namespace

Font& gameFont(const Game& game, int32_t n) { return *game.res.fonts[n]; }

const Font& layerFont(const Game& game, int32_t layer) { return *game.res.layers[layer]->font; }

// The result points into this game object, so it does not follow a copy of the game. Callers must
// allow for null, which a record outside the characters' range gives.
CharacterStats* statsOf(Game& game) {
  const int32_t record = game.state.statsRecord;
  if (record == STATS_SCRATCH) return &game.scratchStats;
  if (record < 0 || record >= CHARACTER_COUNT) return nullptr;
  return &game.backup.characterStats[static_cast<std::size_t>(record)];
}

// Without a title image it still succeeds and hiddenTitle stays empty. On failure the resources
// are already bound and the records already cleared.
int32_t createGame(Game& game, const GameResources& resources) {
  destroyGame(game);
  game.res = resources;
  game.audio = GameAudio{};
  game.audio.effects = resources.effects;
  game.audio.music = resources.music;
  game.random = Random{};
  clearBackupData(game.backup);
  if (const Bitmap* title = resources.titleImage) {
    Bitmap* hidden = nullptr;
    if (createBitmap(&hidden, title->width, title->height) != STATUS_OK) return STATUS_NO_MEMORY;
    // One byte count serves both planes, and the copy relies on equal width and height giving the
    // new bitmap the same pitch and rows.
    const std::size_t bytes = static_cast<std::size_t>(title->pitch) * static_cast<std::size_t>(title->rows);
    std::memcpy(hidden->pixels, title->pixels, bytes);
    std::memcpy(hidden->mask, title->mask, bytes);
    replaceColour(hidden, 255, 220);
    // Copies of the game share this one bitmap, and the last to go frees it through freeBitmap.
    game.hiddenTitle = std::shared_ptr<const Bitmap>(hidden, [](const Bitmap* b) { freeBitmap(const_cast<Bitmap*>(b)); });
  }
  return STATUS_OK;
}

void destroyGame(Game& game) { game.hiddenTitle.reset(); }

// The flow reports its requests through game.out, which points at a local of this call. It is
// therefore cleared before returning, as are both pointers to the caller's recorded answers.
GameStep stepGame(Game& game, const FrameControls& controls) {
  GameStep out;
  game.out = &out;
  game.controls = controls;
  game.frame = controls.frameCounter;
  beginAudioFrame(game.audio, controls.audio);
  advanceFlow(game);
  out.audio = game.audio.asked;
  game.audio.given = nullptr;
  game.controls.audio = nullptr;
  game.out = nullptr;
  return out;
}

// Sprites are written before the blank picture returns early, so they follow the figures even
// then.
void drawGame(const Game& game) {
  writeSprites(game);
  Bitmap* bitmap = game.res.bitmap;
  clearBitmap(bitmap, 0);
  if (game.picture == Picture::BLANK) return;
  drawStars(game);
  const Flow& f = game.flow;
  const BackupData& backup = game.backup;
  switch (game.picture) {
    case Picture::TITLE_RANKING:
      drawRankingColumns(game, f.titlePhase == 1 ? backup.scoreRanking : backup.levelRanking, f.phaseFrames,
                         f.highlightRow, f.titlePhase == 2);
      break;
    case Picture::TITLE:
      drawTitlePicture(game);
      break;
    case Picture::SELECT:
      drawSelectScreen(game);
      break;
    case Picture::PLAY:
      drawMapLayer(game);
      break;
    default:
      break;
  }
  // TITLE_BLANK has no case above and so shows just the stars and this display.
  if (game.picture != Picture::STARS) drawHud(game, game.hudHighlight);
}

const char* screenName(const Game& game) {
  switch (game.flow.screen) {
    case Screen::NONE:
    case Screen::START: return "start";
    case Screen::CREDIT: return "credit";
    case Screen::TITLE_RELEASE:
    case Screen::TITLE_RANKING:
    case Screen::TITLE_BLANK:
    case Screen::TITLE: return "title";
    case Screen::PREPARE: return "prepare";
    case Screen::SELECT: return "select";
    case Screen::PASS_START:
    case Screen::PLAY:
      if (game.state.demoMode) return "demo";
      return game.flow.gameOverPass ? "game-over" : "pass";
  }
  return "?";
}

}  // namespace zev
