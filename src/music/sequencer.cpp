// The sequencer: walks the order list and the patterns tick by tick and renders between ticks.
#include "music/music_driver.h"
#include "music/sequencer_helpers.h"

namespace zev {

namespace {

// The low 28 bits of a jump, break or loop parameter hold the target. STOP_EFFECTS_BIT is the top
// bit of the same value, so the target must be masked out before use.
constexpr int32_t TARGET_MASK = 0x0FFFFFFF;
constexpr uint32_t STOP_EFFECTS_BIT = 0x80000000u;
// Iterations of the block loop that may pass without producing a frame before the song is taken
// to jump to itself without letting time pass; such a song could never finish a block.
constexpr int32_t MAX_IDLE_ITERATIONS = 1 << 16;

bool asksToStopEffects(int32_t parameter) {
  return (static_cast<uint32_t>(parameter) & STOP_EFFECTS_BIT) != 0;
}

// One tick on: once the tick part reaches the speed it becomes tick 0 of the row rowStep away.
int32_t nextTick(int32_t position, int32_t speed, int32_t rowStep) {
  // With speed 6, position 0x0205 gives 0x0206, whose tick part has reached 6, so the result is
  // row 2 plus rowStep: 0x0300 for a step of 1. The sums are unsigned so that a step of -1 or an
  // extreme position wraps instead of overflowing.
  uint32_t next = static_cast<uint32_t>(position) + 1;
  if (static_cast<int32_t>(next & 0xFF) >= speed) {
    next = (static_cast<uint32_t>(position) & ~0xFFu) + static_cast<uint32_t>(rowStep) * 256u;
  }
  return static_cast<int32_t>(next);
}

void advanceTick(MusicDriver& d) {
  if (d.rowDelay == 0) {
    d.tickPosition = nextTick(d.tickPosition, d.speed, 1);
  } else {
    // A row delay counts its rows down while its ticks count up, and tickPosition stands still
    // meanwhile. At speed 6 a delay of 0x0100 runs through 0x0105 and then becomes 0, six ticks in
    // all.
    d.rowDelay = nextTick(d.rowDelay, d.speed, -1);
  }
}

void renderSlice(MusicDriver& d, int32_t start, int32_t count) {
  if (count <= 0) {
    d.voicesInUse = 0;
    return;
  }
  int32_t voices = 0;
  for (uint32_t i = 0; i < d.channelCount; ++i) {
    SynthChannel& c = d.channels[i];
    if ((c.keyFlags & KEY_SOUNDING) == 0 || (c.enabled & 1) == 0) continue;
    voices += renderChannel(d, c, start, count);
  }
  d.voicesInUse = voices;
  if (voices > d.voicesPeak) d.voicesPeak = voices;
}

void runTick(MusicDriver& d) {
  // Both tick parts must be 0 for a row start, since during a row delay only rowDelay moves.
  // Slides skip this first tick, so a slide makes at most speed - 1 steps per row.
  if ((d.tickPosition & 0xFF) == 0 && (d.rowDelay & 0xFF) == 0) {
    for (uint32_t i = 0; i < d.channelCount; ++i) updateChannel(d, d.channels[i]);
    return;
  }
  if (d.songVolumeSlide.mode != 0) {
    d.songVolume = moveToward(d.songVolume, d.songVolumeSlide.target, d.songVolumeSlide.step);
    singleStepRule(d.songVolumeSlide.mode);
    updateMasterVolume(d);
  }
  for (uint32_t i = 0; i < d.channelCount; ++i) {
    slideChannel(d, d.channels[i]);
    updateChannel(d, d.channels[i]);
  }
}

void renderFrames(MusicDriver& d, int16_t* out, int32_t frames) {
  if (d.nextEvent == nullptr) d.ended = true;
  clearMix(d, frames);
  if (d.playing) {
    // selectOrder sets the request back to -1, so it is served once. Values of -2 and below are no
    // positions: they halve the tick length further down.
    if (d.requestedOrder > 0) selectOrder(d, d.requestedOrder);
    int32_t remaining = frames;
    int32_t offset = 0;
    int32_t idle = 0;
    while (remaining > 0) {
      int32_t start = offset;
      // Time passes only while the next event lies ahead. When one is already due, the slice stays
      // empty and the loop goes straight on to dispatching.
      if (d.nextEvent == nullptr || d.tickPosition < d.nextEvent->time) {
        int64_t tick = d.samplesPerTick;
        if (d.requestedOrder <= -2) tick = tick / 2 < 1 ? 1 : tick / 2;
        int64_t n = tick - d.tickSamples;
        // A tick can become shorter than the part already rendered when the tempo changes; it then
        // ends at once.
        if (n < 0) n = 0;
        // A tick may span blocks, with tickSamples keeping the part already rendered. With a tick
        // of 882, 800 of them done and 100 frames remaining, 82 frames finish this tick and 18 go
        // to the next.
        if (remaining < n) {
          offset += remaining;
          d.tickSamples += remaining;
          remaining = 0;
        } else {
          d.tickSamples = 0;
          offset += static_cast<int32_t>(n);
          remaining -= static_cast<int32_t>(n);
          advanceTick(d);
        }
      }
      // Rendering comes before the new tick is run, so these frames still sound with the channel
      // state of the tick that just ended.
      renderSlice(d, start, offset - start);
      idle = offset == start ? idle + 1 : 0;
      if (idle > MAX_IDLE_ITERATIONS) {
        d.ended = true;
        break;
      }
      if (d.tickSamples == 0) {
        // Jumps come first, so that events are taken from the new position; the events come before
        // runTick, so that its channel updates already see what they changed.
        positionTick(d, d.tickPosition);
        if (d.ended) break;
        dispatchEvents(d, d.tickPosition);
        if (d.ended) break;
        runTick(d);
      }
    }
    ++d.blocksPlayed;
    if (d.fading) {
      // The fade moves once per block rather than per tick, so its duration depends on the block
      // size.
      d.fadeLevel -= d.fadeStep;
      if (d.fadeLevel < 1) {
        d.fadeLevel = 0;
        d.ended = true;
      }
      updateMasterVolume(d);
    }
  }
  finishBlock(d, out, frames);
}

}  // namespace

void renderBlock(MusicDriver& driver, int16_t* out, int32_t frames) {
  // The mix buffer holds one block; a longer request is rendered as several blocks.
  while (frames > driver.blockFrames) {
    renderFrames(driver, out, driver.blockFrames);
    out += 2 * driver.blockFrames;
    frames -= driver.blockFrames;
  }
  if (frames > 0) renderFrames(driver, out, frames);
}

void lookUpPattern(MusicDriver& d) {
  if (d.song != nullptr && d.orderPosition >= 0 && d.orderPosition < d.song->orderLength) {
    d.patternStart = patternAtOrder(*d.song, d.orderPosition);
  } else {
    // patternStart is left as it was; callers learn from ended that there is nothing more to play.
    d.ended = true;
    d.orderPosition = 0;
  }
}

void positionTick(MusicDriver& d, int32_t t) {
  bool moved = false;
  bool stop = false;
  // A time of 0 means that nothing is pending. The counter drops before it is tested, so a
  // loopCounter of 3 jumps back twice and the passage plays three times.
  if (d.loopBack.time != 0 && t >= d.loopBack.time) {
    if (--d.loopCounter < 1) {
      d.loopBack = {0, 0};
    } else {
      d.tickSamples = 0;
      d.tickPosition = d.loopBack.parameter & TARGET_MASK;
      moved = true;
      stop = stop || asksToStopEffects(d.loopBack.parameter);
    }
  }
  if (d.deferredJump.time != 0 && t >= d.deferredJump.time) {
    int32_t target = d.deferredJump.parameter & TARGET_MASK;
    // A jump to the current or an earlier position means the tune repeats, so the fade-out starts
    // here.
    if (target <= d.orderPosition) d.fading = true;
    d.orderPosition = target;
    d.tickPosition = 0;
    d.tickSamples = 0;
    stop = stop || asksToStopEffects(d.deferredJump.parameter);
    d.deferredJump = {0, 0};
    moved = true;
  }
  if (d.deferredBreak.time != 0 && t >= d.deferredBreak.time) {
    d.orderPosition += 1;
    d.tickSamples = 0;
    d.tickPosition = d.deferredBreak.parameter & TARGET_MASK;
    stop = stop || asksToStopEffects(d.deferredBreak.parameter);
    d.deferredBreak = {0, 0};
    moved = true;
  }
  if (moved) {
    lookUpPattern(d);
    // Records link forward only, so after any move the search restarts at the head of the pattern.
    // It relies on records sorted by time.
    const SongEvent* e = d.patternStart;
    while (e != nullptr && e->time < d.tickPosition) e = e->next;
    d.nextEvent = e;
  }
  if (stop) stopEffects(d);
}

void dispatchEvents(MusicDriver& d, int32_t t) {
  const SongEvent* e = d.nextEvent;
  // The list ran out on an earlier tick and no jump or break moved the song, so the song is over.
  if (e == nullptr) {
    d.ended = true;
    return;
  }
  while (e != nullptr && e->time < t) e = e->next;
  while (e != nullptr && e->time <= t) {
    if (runEvent(d, *e)) return;  // the walk continues from the new position next time
    e = e->next;
  }
  d.nextEvent = e;
}

void selectOrder(MusicDriver& d, int32_t n) {
  if (d.song != nullptr && n >= 0 && n < d.song->orderLength) {
    d.orderPosition = n;
    d.patternStart = patternAtOrder(*d.song, n);
    d.nextEvent = d.patternStart;
    d.tickSamples = 0;
    d.tickPosition = 0;
    d.rowDelay = 0;
    d.deferredJump = {0, 0};
    d.deferredBreak = {0, 0};
    d.loopBack = {0, 0};
    d.loopCounter = 0;
  }
  // This part runs for an invalid position too: the song stays where it was, but notes are
  // silenced and the request is cleared so that it is not tried again in the next block.
  stopEffects(d);
  for (uint32_t i = 0; i < d.channelCount; ++i) d.channels[i].keyFlags = 0;
  d.requestedOrder = -1;
}

void stopEffects(MusicDriver& d) {
  for (uint32_t i = 0; i < d.channelCount; ++i) {
    SynthChannel& c = d.channels[i];
    // Only the switches are cleared. Volume, period, pitch and pan keep the values the effects had
    // reached.
    c.volumeSlide.mode = 0;
    c.periodSlide.mode = 0;
    c.pitchSlide.mode = 0;
    c.panSlide.mode = 0;
    c.arpeggio.enabled = 0;
    c.pitchLfo.on = 0;
    c.periodLfo.on = 0;
    c.volumeLfo.on = 0;
  }
}

// One tick of a period or pitch slide: up or down by its step within the channel's bounds, or
// a glide toward its target.
static int32_t slideValue(int32_t value, PitchSlide& s, int32_t lowest, int32_t highest) {
  if (s.mode & 8) {
    value = saturate(int64_t{value} + s.upStep);
    if (value > highest) value = highest;
  } else if (s.mode & 16) {
    value = saturate(int64_t{value} - s.downStep);
    if (value < lowest) value = lowest;
  } else if (s.mode & 1) {
    value = moveToward(value, s.target, s.glideStep);
  }
  singleStepRule(s.mode);
  return value;
}

void slideChannel(MusicDriver& d, SynthChannel& c) {
  if (c.volumeSlide.mode != 0) {
    c.volume = moveToward(c.volume, c.volumeSlide.target, c.volumeSlide.step);
    singleStepRule(c.volumeSlide.mode);
  }
  if (c.panSlide.mode != 0) {
    c.pan = moveToward(c.pan, c.panSlide.target, c.panSlide.step);
    singleStepRule(c.panSlide.mode);
  }
  if (c.periodSlide.mode != 0) {
    // The clamp keeps the period inside the range used to index periodPitch, whatever bounds the
    // channel holds. Pitch follows from the period, so this has to run before the pitch slide.
    c.period = clampValue(slideValue(c.period, c.periodSlide, c.periodMin, c.periodMax), 1, 16383);
    c.pitch = d.tables->periodPitch[c.period];
  }
  if (c.pitchSlide.mode != 0)
    c.pitch = clampValue(slideValue(c.pitch, c.pitchSlide, c.pitchMin, c.pitchMax), 0, 32767);
}

void startSong(MusicDriver& d) {
  // Channels, playing and requestedOrder are not touched here. The master volume is updated last
  // because songVolume and fadeLevel must already hold their start values.
  d.orderPosition = 0;
  d.patternStart = d.song != nullptr ? patternAtOrder(*d.song, 0) : nullptr;
  d.nextEvent = d.patternStart;
  d.tickPosition = 0;
  d.rowDelay = 0;
  d.tickSamples = 0;
  d.speed = 6;
  d.tempo = 125;
  d.deferredJump = {0, 0};
  d.deferredBreak = {0, 0};
  d.loopBack = {0, 0};
  d.loopCounter = 0;
  d.blocksPlayed = 0;
  d.ended = false;
  d.fading = false;
  d.songVolume = UNITY;
  d.songVolumeMin = 0;
  d.songVolumeMax = UNITY;
  d.songVolumeSlide = {0, 0, 0};
  d.fadeLevel = UNITY;
  updateMasterVolume(d);
}

}  // namespace zev
