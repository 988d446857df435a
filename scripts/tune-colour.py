"""The colour of rendered tunes: spectral centroids, peak and RMS of each WAV (docs/music.md).

    /usr/bin/python3 scripts/tune-colour.py T1.wav T8.wav ...   (numpy: scripts/setup-debian.sh python3-numpy)

The centroids are of the mono sum in 4096-point Hann windows, over the whole file: weighted by
amplitude (where the high, quiet partials count) and by power (where the energy is).
"""
import sys
import wave

import numpy as np

for path in sys.argv[1:]:
    with wave.open(path, "rb") as w:
        x = np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").reshape(-1, w.getnchannels())
        rate = w.getframerate()
    x = x.astype(np.float64).mean(axis=1) / 32768.0
    n = 4096
    frames = len(x) // n
    a = np.abs(np.fft.rfft(x[: frames * n].reshape(frames, n) * np.hanning(n), axis=1))
    f = np.fft.rfftfreq(n, 1 / rate)
    by_amplitude = (a.sum(axis=0) * f).sum() / a.sum()
    by_power = ((a ** 2).sum(axis=0) * f).sum() / (a ** 2).sum()
    peak = 20 * np.log10(np.abs(x).max())
    rms = 20 * np.log10(np.sqrt((x ** 2).mean()))
    print(f"{path}: centroid {by_amplitude:.0f} Hz by amplitude, {by_power:.0f} Hz by power; "
          f"peak {peak:.1f} dB, RMS {rms:.1f} dB (mono sum)")
