#pragma once
// The music driver: a tracker-style sample synthesizer with up to 256 channels, its sequencer and
// its output stream. The host reaches it through musicCommand or the typed calls of
// music_command.h; the operations below are the engine's own (this library: synthesizer,
// sequencer, song loader), used by the output library, offline renderers and tests. The engine
// makes no platform call: only the output (music/output/) plays the blocks it renders.

#include <cstdint>

#include "music/music_tables.h"
#include "music/song.h"

namespace zev::platform {
struct SoundDevice;
struct SoundBuffer;
}  // namespace zev::platform

namespace zev {

constexpr int32_t MAX_CHANNELS = 256;
constexpr int32_t UNSET_LEVEL = -0x8000;  // currentVolume / currentPan before the first tick
constexpr int32_t UNITY = 0x10000;

// A whole number (Hz, percent) as the driver's 16.16 value.
constexpr int32_t toFixed16(int32_t whole) { return static_cast<int32_t>(static_cast<uint32_t>(whole) << 16); }
constexpr int32_t ROOT_PITCH = 15360;     // note 60
constexpr int32_t DEFAULT_PERIOD = 1712;

constexpr uint16_t KEY_SOUNDING = 1;
constexpr uint16_t KEY_HELD = 2;

struct VolumeSlide {  // also the pan slide
  int32_t mode;
  int32_t step;
  int32_t target;
};

struct PitchSlide {  // also the period slide
  int32_t mode;
  int32_t upStep;
  int32_t downStep;
  int32_t glideStep;
  int32_t target;
};

struct Arpeggio {
  int32_t enabled;
  int32_t counter;
  int32_t stepIndex;  // 0..2
  int32_t offset1;
  int32_t offset2;
};

struct InstrumentLfo {  // the instrument's vibrato or tremolo
  uint16_t enabled;
  int32_t rampSpeed;
  int32_t rampLevel;
  int32_t speed;
  int32_t depth;
};

struct ChannelLfo {
  uint16_t on;
  int32_t waveform;  // 0..6
  int32_t phase;     // 0..1023
  int32_t speed;
  int32_t depth;
};

struct SynthChannel {
  uint16_t keyFlags;
  uint16_t enabled;
  int32_t instrumentIndex;
  Instrument* instrument;
  int32_t sampleIndex;
  const int16_t* sampleData;
  int32_t sampleLength;
  uint32_t loopMode;
  int32_t loopStart;
  int32_t loopEnd;
  int32_t loopLength;
  int32_t defaultVolume;
  int32_t defaultPan;
  int32_t rootPitch;
  const uint32_t* stepTable;
  const Envelope* volumeEnvelope;
  int32_t volumeEnvIndex;
  int32_t volumeEnvValue;
  const Envelope* pitchEnvelope;
  int32_t pitchEnvIndex;
  int32_t pitchEnvValue;
  const Envelope* panEnvelope;
  int32_t panEnvIndex;
  int32_t panEnvValue;
  int32_t volume;
  int32_t volumeMin;
  int32_t volumeMax;
  int32_t keyFade;
  int32_t keyFadeSpeed;
  int32_t pan;
  int32_t period;
  int32_t periodMin;
  int32_t periodMax;
  int32_t pitch;
  int32_t pitchMin;
  int32_t pitchMax;
  int32_t finalVolume;
  int32_t currentVolume;
  int32_t finalPan;
  int32_t currentPan;
  int32_t finalPitch;
  int32_t position;          // integer part
  uint16_t positionFraction;
  uint16_t stepInteger;
  uint16_t stepFraction;
  VolumeSlide volumeSlide;
  PitchSlide periodSlide;
  PitchSlide pitchSlide;
  VolumeSlide panSlide;
  Arpeggio arpeggio;
  InstrumentLfo vibrato;
  InstrumentLfo tremolo;
  ChannelLfo pitchLfo;
  ChannelLfo periodLfo;
  ChannelLfo volumeLfo;
};

struct MusicDriver;
// Renders count frames of one channel into the mix buffer from frame offset; 1 when audible.
using ChannelRenderer = int32_t (*)(MusicDriver& driver, SynthChannel& channel, int32_t offset,
                                    int32_t count);

// Where the sound output goes: a stream ring on the sound device the host lends (its one output
// format set at each open), or, without one, a two-block ring on a device of the output's own.
enum class OutputPath { HostDevice, OwnDevice };

// The platform calls of the output (music/output/music_output.h); the engine never makes them.
struct MusicRingOps;

struct DeferredMove {
  int32_t time;       // 0 = none
  int32_t parameter;
};

struct MusicDriver {
  MusicDriver** handle;  // the host's cell

  // Synthesis.
  uint32_t channelCount;
  SynthChannel* channels;
  int16_t renderMode;
  ChannelRenderer renderPlain;
  ChannelRenderer renderArpeggio;
  int32_t* mixBuffer;       // blockFrames * 2
  int16_t captureRequest;
  int16_t* captureBuffer;   // blockFrames * 2
  MusicTables* tables;
  int32_t tuning;
  int32_t tempoScale;
  int32_t effectiveRate;
  int32_t arpeggioStepSamples;
  bool stepTablesValid;
  int32_t userVolume;
  int32_t fadeLevel;
  int32_t userFadedVolume;
  int32_t songVolume;
  int32_t masterVolume;
  int32_t voicesInUse;
  int32_t voicesPeak;
  uint32_t randomSeed;
  uint32_t randomIncrement;

  // Sequencer.
  Song* song;
  int32_t orderPosition;
  const SongEvent* patternStart;
  const SongEvent* nextEvent;
  int32_t tickPosition;
  int32_t rowDelay;
  int32_t tickSamples;
  int32_t speed;
  int32_t tempo;
  uint32_t samplesPerTick;
  DeferredMove deferredJump;
  DeferredMove deferredBreak;
  DeferredMove loopBack;
  int32_t loopCounter;
  int32_t requestedOrder;
  bool ended;
  bool fading;
  int32_t fadeStep;
  int32_t blocksPlayed;
  int32_t songVolumeMin;
  int32_t songVolumeMax;
  VolumeSlide songVolumeSlide;

  // Output.
  OutputPath outputPath;
  const MusicRingOps* ring;
  platform::SoundDevice* hostDevice;  // borrowed from the host
  bool primaryBuffer;                  // the device's output format step is available
  platform::SoundBuffer* streamBuffer;
  platform::SoundDevice* waveDevice;   // the wave path's own device
  platform::SoundBuffer* waveRing;     // the wave path's two-block ring on it
  int16_t* waveBlocks[2];
  int32_t blockFrames;
  int32_t blockBytes;
  int32_t blockCount;
  int16_t outputBits;
  int16_t outputStereo;
  uint32_t outputRate;  // 16.16
  bool opened;
  int16_t playing;
  int32_t lastPlaying;
  int32_t currentBlock;

  // Host values (commands 0x400001 and 0x1700001).
  int32_t hostValue;
  int32_t hostValue2;
};

// --- the engine's half of the driver (engine.cpp) ---
// A zeroed driver with its channels, tables, and mix and capture buffers for blocks of blockFrames
// frames, the random generator seeded, reset and stopped; no output yet. 0 and the driver in out;
// STATUS_TOO_MANY_CHANNELS for more than MAX_CHANNELS channels; STATUS_BAD_PARAMETER for no channel
// or a block size that is not a positive multiple of 16 (at most 2^20 frames); STATUS_NO_MEMORY
// when memory runs out.
int32_t createEngine(MusicDriver** out, int32_t channels, int32_t blockFrames, uint32_t seed);
// Frees what createEngine made; the output must have been closed.
void destroyEngine(MusicDriver* driver);
// Back to the state after creation: user volume 0x8000, fade step 1.0, no order requested,
// every channel enabled, nothing opened. The output must be stopped first.
void resetEngine(MusicDriver& driver);
// The song the sequencer plays (none detaches it); nothing is opened afterwards. Stopped first.
void attachSong(MusicDriver& driver, Song* song);
// The first half of an open: forgets the opened song, then checks what can be opened. 0;
// STATUS_NO_PLACE without a song; STATUS_SONG_NOT_READY when it is not marked ready;
// STATUS_BAD_PARAMETER for bits other than 8 or 16.
int32_t beginOpen(MusicDriver& driver, int32_t bits, uint32_t rate);
// The second half, once the output has its buffers: the song from its start at rate (16.16 Hz),
// the rates and step tables, every channel reset, the mix cleared; stopped.
void finishOpen(MusicDriver& driver, int32_t bits, int32_t stereo, uint32_t rate);
// Both halves, for a driver without output (offline rendering).
int32_t openSong(MusicDriver& driver, int32_t bits, int32_t stereo, uint32_t rate);
// From then on the blocks play the song. 0; STATUS_NOT_OPEN when nothing is opened.
int32_t beginPlaying(MusicDriver& driver);
// The settings the host changes; each takes effect from the next block.
void setUserVolume(MusicDriver& driver, int32_t volume);          // 0x10000 is unity
void setFadeStep(MusicDriver& driver, int32_t step);              // fade level lost per block
void setTuning(MusicDriver& driver, int32_t tuning);              // 16.16 Hz of the root pitch
void setTempoScale(MusicDriver& driver, int32_t scale);           // 16.16 percent; 0 counts as 1
void requestOrder(MusicDriver& driver, int32_t orderPosition);    // played from the next block
void setRenderMode(MusicDriver& driver, int16_t mode);
void setChannelEnabled(MusicDriver& driver, int32_t channel, uint16_t enabled);  // others ignored
// Whole seconds of blocks played since the open.
int32_t secondsPlayed(const MusicDriver& driver);

// --- gains (16.16) ---
int32_t gainMul(int32_t a, int32_t b);
int32_t gainMul3(int32_t a, int32_t b, int32_t c);
int32_t scaleSigned(int32_t a, int32_t b);

// --- synthesis ---
uint32_t randomDraw(MusicDriver& driver);
void buildStepTables(MusicDriver& driver);
void resetChannel(MusicDriver& driver, SynthChannel& channel);
void pitchToStep(SynthChannel& channel);
void selectRenderers(MusicDriver& driver);
// The renderers of a mode; they use the processor's vector registers where it has them, unless
// a test asks for the frame-at-a-time code, which gives the same bits.
ChannelRenderer plainRenderer(int32_t mode, bool vectors = true);
ChannelRenderer arpeggioRenderer(int32_t mode, bool vectors = true);
// Mixes one sounding channel with the renderer its arpeggio calls for; 1 when audible.
int32_t renderChannel(MusicDriver& driver, SynthChannel& channel, int32_t offset, int32_t count);
// Makes the constant and derived tables: 0, or STATUS_NO_MEMORY.
int32_t loadConstantTables(MusicDriver& driver);
void clearMix(MusicDriver& driver, int32_t frames);
void finishBlock(MusicDriver& driver, int16_t* out, int32_t frames);
// Recomputes userFadedVolume and masterVolume.
void updateMasterVolume(MusicDriver& driver);
// Recomputes effectiveRate, arpeggioStepSamples and samplesPerTick.
void updateRates(MusicDriver& driver);

// --- sequencer ---
void renderBlock(MusicDriver& driver, int16_t* out, int32_t frames);
void selectOrder(MusicDriver& driver, int32_t n);
void stopEffects(MusicDriver& driver);
void positionTick(MusicDriver& driver, int32_t tickPosition);
void dispatchEvents(MusicDriver& driver, int32_t tickPosition);
void slideChannel(MusicDriver& driver, SynthChannel& channel);
// Runs one event's effect (codes without an effect do nothing). Returns true when the event
// replaced the walk position (the immediate jumps).
bool runEvent(MusicDriver& driver, const SongEvent& event);
// Sets the sequencer up for a fresh start of the attached song.
void startSong(MusicDriver& driver);

// --- modulation ---
void updateChannel(MusicDriver& driver, SynthChannel& channel);
void loadInstrument(MusicDriver& driver, SynthChannel& channel, int32_t index);
void restartModulation(SynthChannel& channel);
int32_t advanceEnvelope(const Envelope& envelope, int32_t index, bool keyHeld);
constexpr int32_t WAVEFORM_UNCHANGED = -1;
// Resolves a waveform code to 0..6, or WAVEFORM_UNCHANGED.
int32_t resolveWaveform(MusicDriver& driver, int32_t code);
// A channel selects sample number index of the attached song (none when there is no such one).
void selectSample(MusicDriver& driver, SynthChannel& channel, int32_t index);

}  // namespace zev
