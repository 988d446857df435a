"""Levels of a game's sound, the music and the effects apart (run by scripts/measure-mix.sh).

    mix-levels.py WHOLE.wav EFFECTS.wav

WHOLE is the game's mixed stream with music, EFFECTS the same game replayed with the music
switched off, both mixed in chunks of one video frame (so that every effect starts on the frame
that asked for it in both). The replay's game starts some frames later or earlier in virtual time
(the boot takes another course without music), so EFFECTS is first aligned on WHOLE by
cross-correlation; the music is then WHOLE less EFFECTS, exact wherever WHOLE did not saturate.
Prints one line "name value" per figure.
"""
import sys
import wave

import numpy as np

WINDOW = 4410            # 100 ms at 44100 Hz
SOUNDING = 10 ** (-60 / 20)  # a window whose RMS is under -60 dB counts as silent


def read(path):
    with wave.open(path, "rb") as w:
        if w.getnchannels() != 2 or w.getsampwidth() != 2 or w.getframerate() != 44100:
            sys.exit(f"{path}: expected 16-bit stereo 44100 Hz")
        data = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2")
    return data.reshape(-1, 2).astype(np.int32)


def offset_of(whole, effects):
    """The shift (frames) that puts EFFECTS on WHOLE: EFFECTS[i] sounds at WHOLE[i + shift]."""
    # Coarse: correlate the envelopes at 10 ms, where the music averages out and the effects'
    # onsets stand out; then the exact frame around it.
    def envelope(s):
        n = len(s) // 441
        return np.abs(s[: n * 441, 0]).reshape(n, 441).mean(axis=1)

    a, b = envelope(whole), envelope(effects)
    a = a - a.mean()
    b = b - b.mean()
    size = 1 << int(np.ceil(np.log2(len(a) + len(b))))
    corr = np.fft.irfft(np.fft.rfft(a, size) * np.conj(np.fft.rfft(b, size)), size)
    coarse = int(np.argmax(corr))
    if coarse > size // 2:
        coarse -= size
    coarse *= 441
    # Fine: the residual WHOLE - EFFECTS over the loudest effect is least at the true shift.
    loud = int(np.argmax(np.abs(effects[:, 0])))
    lo, hi = max(loud - 20000, 0), min(loud + 20000, len(effects))
    best, best_err = coarse, None
    for shift in range(coarse - 882, coarse + 883):
        if lo + shift < 0 or hi + shift > len(whole):
            continue
        diff = whole[lo + shift : hi + shift, 0] - effects[lo:hi, 0]
        err = float(np.abs(np.diff(diff)).sum())  # the music is smooth, an effect left over is not
        if best_err is None or err < best_err:
            best, best_err = shift, err
    return best


def shifted(effects, shift, length):
    out = np.zeros((length, 2), dtype=np.int32)
    src_from = max(0, -shift)
    dst_from = max(0, shift)
    n = min(len(effects) - src_from, length - dst_from)
    if n > 0:
        out[dst_from : dst_from + n] = effects[src_from : src_from + n]
    return out


def window_rms(s):
    n = len(s) // WINDOW
    x = s[: n * WINDOW].astype(np.float64) / 32768.0
    return np.sqrt((x.reshape(n, WINDOW * 2) ** 2).mean(axis=1))


def db(x):
    return 20 * np.log10(x) if x > 0 else float("-inf")


def rms_where(w, mask):
    return float(np.sqrt((w[mask] ** 2).mean())) if mask.any() else 0.0


def main():
    whole = read(sys.argv[1])
    effects_run = read(sys.argv[2])
    shift = offset_of(whole, effects_run)
    effects = shifted(effects_run, shift, len(whole))
    music = whole - effects

    full_scale = lambda s: int(((s >= 32767) | (s <= -32768)).sum())
    fx_w, mu_w, wh_w = window_rms(effects), window_rms(music), window_rms(whole)
    fx_on, mu_on = fx_w > SOUNDING, mu_w > SOUNDING
    both = fx_on & mu_on

    print(f"seconds {len(whole) / 44100:.1f}")
    print(f"effects_shift_frames {shift}")
    print(f"full_scale_with_music {full_scale(whole)}")
    print(f"full_scale_music_off {full_scale(effects_run)}")
    print(f"peak_with_music_db {db(np.abs(whole).max() / 32768):.2f}")
    print(f"peak_music_off_db {db(np.abs(effects_run).max() / 32768):.2f}")
    print(f"rms_whole_db {db(rms_where(wh_w, wh_w > SOUNDING)):.2f}")
    print(f"rms_music_db {db(rms_where(mu_w, mu_on)):.2f}")
    print(f"rms_effects_db {db(rms_where(fx_w, fx_on)):.2f}")
    print(f"effect_windows {int(fx_on.sum())}")
    print(f"effect_windows_over_music {int(both.sum())}")
    louder = int((fx_w[both] > mu_w[both]).sum())
    print(f"effects_louder_pct {100.0 * louder / max(int(both.sum()), 1):.1f}")
    print(f"effects_louder_pct_all {100.0 * int((fx_w[fx_on] > mu_w[fx_on]).sum()) / max(int(fx_on.sum()), 1):.1f}")
    # What the alignment left over: music windows that jump where an effect starts would show a
    # bad shift. The median music level under effects against the median without them.
    print(f"music_median_under_effects_db {db(float(np.median(mu_w[both]))) if both.any() else float('-inf'):.2f}")
    print(f"music_median_alone_db {db(float(np.median(mu_w[mu_on & ~fx_on]))):.2f}")


if __name__ == "__main__":
    main()
