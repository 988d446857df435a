#pragma once
// What the game plays and asks of the sound: effects by number, channel and priority, songs by
// number. The game's logic waits on two questions (is a channel still sounding an effect, is a
// song still current), whose answers depend on the sound device's real clock. Every answer of a
// frame is kept, so that a replay can give the game the very answers it got when it was
// recorded and play back identically on any machine.

#include <cstdint>

namespace zev {

struct SoundEffects;
struct GameMusic;

// The answers of one frame, in the order asked: bit i is the i-th answer.
struct AudioAnswers {
  uint32_t bits = 0;
  int32_t count = 0;
};
constexpr int32_t MAX_AUDIO_ANSWERS = 32;

struct GameAudio {
  SoundEffects* effects = nullptr;  // none: every play is ignored and every channel is silent
  GameMusic* music = nullptr;       // none: only the silence (song 0) is ever current
  bool demo = false;                // jingles never switch the music back on in the demo

  const AudioAnswers* given = nullptr;  // answers to use instead of asking, or none
  AudioAnswers asked;                   // this frame's answers
  int32_t jingle = 0;                   // the effect playing as a jingle, 0 when none
};

// Starts a frame: forgets the answers of the last one and takes the given ones (or none).
void beginAudioFrame(GameAudio& audio, const AudioAnswers* given);

void playEffect(GameAudio& audio, int32_t number, int32_t channel = 0, int32_t priority = 0);
void stopAllEffects(GameAudio& audio);
void enableEffects(GameAudio& audio, bool on);
void setSingleChannel(GameAudio& audio, bool single);
// True while channel sounds the effect (any effect when effect is 0).
bool channelSounds(GameAudio& audio, int32_t channel, int32_t effect = 0);

void playSong(GameAudio& audio, int32_t n);
bool songIsCurrent(GameAudio& audio, int32_t n);
void setMusicOn(GameAudio& audio, bool on);
// The music driver's pitch and tempo back to their defaults.
void resetMusicPlayback(GameAudio& audio);

// Jingles: every effect goes to channel 0 and the music is muted until the jingle ends.
void playJingle(GameAudio& audio, int32_t effect);
void updateJingle(GameAudio& audio);

}  // namespace zev
