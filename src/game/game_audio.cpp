/*
 * Passes the game's sound requests on to the effects and music drivers, and drops them when the
 * driver is null. The two questions work out a live result and hand it to answer, which puts the
 * recorded one in its place if there is one. A jingle involves both drivers: playJingle mutes the
 * music, and updateJingle must be called until the effect has ended to undo that.
 */
#include "game/game_audio.h"

#include "music/output/game_music.h"
#include "sfx/sound_effects.h"

namespace zev {
namespace {

// Asks, or takes the recorded answer in its place; either way the answer is kept.
bool answer(GameAudio& audio, bool live) {
  const int32_t i = audio.asked.count;
  bool result = live;
  // Answers are matched by position alone, so a replay has to ask the same questions in the same
  // order. With 2 answers given, the third question (i = 2) gets the live result.
  if (audio.given && i < audio.given->count && i < MAX_AUDIO_ANSWERS) result = (audio.given->bits >> i & 1) != 0;
  // From the 33rd question on nothing is kept and count stays at 32, since bits has no room for
  // more.
  if (i < MAX_AUDIO_ANSWERS) {
    if (result) audio.asked.bits |= 1u << i;
    audio.asked.count = i + 1;
  }
  return result;
}

}  // namespace

void beginAudioFrame(GameAudio& audio, const AudioAnswers* given) {
  audio.asked = AudioAnswers{};
  audio.given = given;
}

void playEffect(GameAudio& audio, int32_t number, int32_t channel, int32_t priority) {
  if (audio.effects) playSoundEffect(*audio.effects, number, channel, priority);
}

void stopAllEffects(GameAudio& audio) {
  if (audio.effects) stopAllSoundEffects(*audio.effects);
}

void enableEffects(GameAudio& audio, bool on) {
  if (audio.effects) enableSoundEffects(*audio.effects, on);
}

void setSingleChannel(GameAudio& audio, bool single) {
  if (audio.effects) audio.effects->multiChannel = single ? 0 : 1;
}

bool channelSounds(GameAudio& audio, int32_t channel, int32_t effect) {
  bool live = false;
  if (audio.effects) {
    const int32_t playing = channelPlaying(*audio.effects, channel);
    live = effect == 0 ? playing != 0 : playing == effect;
  }
  return answer(audio, live);
}

void playSong(GameAudio& audio, int32_t n) {
  if (audio.music) playSong(*audio.music, n);
}

bool songIsCurrent(GameAudio& audio, int32_t n) {
  // Without music the silence is always what plays.
  const bool live = audio.music ? isSongPlaying(*audio.music, n) != 0 : n == 0;
  return answer(audio, live);
}

void setMusicOn(GameAudio& audio, bool on) {
  if (audio.music) setMusicAudible(*audio.music, on ? 1 : 0);
}

void resetMusicPlayback(GameAudio& audio) {
  if (audio.music) setTuningAndTempo(*audio.music, 0, 0);
}

void playJingle(GameAudio& audio, int32_t effect) {
  enableEffects(audio, true);
  stopAllEffects(audio);
  setSingleChannel(audio, true);
  playEffect(audio, effect, 0, 1);
  audio.jingle = effect;
  setMusicOn(audio, false);
}

void updateJingle(GameAudio& audio) {
  if (audio.jingle == 0) return;
  // Asked only while a jingle is set, so the jingle number affects how many answers a frame uses
  // up.
  if (channelSounds(audio, 0, audio.jingle)) return;
  if (!audio.demo) setMusicOn(audio, true);
  setSingleChannel(audio, false);
  audio.jingle = 0;
}

}  // namespace zev
