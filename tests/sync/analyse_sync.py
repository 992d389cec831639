#!/usr/bin/python3
"""Offsets between picture and sound in a live recording (record_live.sh), event by event.

    analyse_sync.py REC.mkv MUSIC.wav [--chain MS] [--json OUT] [--until S]
    analyse_sync.py --calibrate REC.mkv [--json OUT]     (a recording of quillox-flip-click)

MUSIC.wav is the music exactly as the show plays it (the audio.wav of a frame capture). Where the
music is heard in the recording is found by cross-correlation; each event of the picture is then
looked for near where its music time is heard:
  - scene cuts (27.45, 41.16, 65.02, 123.45 s) and slide changes: the frame that changes most;
  - kick warps of the cube scene: the music time where the beat trigger first passes its threshold
    (the same spectrum the show computes, on MUSIC.wav), against the recorded frame whose
    brightness jumps up there.
Sound is placed where the null sink says it plays it (its monitor has it up to the sink's
latency sooner: sink_latency.txt). Offset = picture time - sound time - chain, in ms: positive when the sound comes first. The
freeze before a cut is how long the recorded picture stood still just before the new scene.
"""
import json
import os
import subprocess
import sys

import numpy as np

RATE = 44100
CUTS = [27.45, 41.16, 65.02, 123.45]
SLIDES = [71.02, 78.02, 85.02, 91.02, 100.02, 108.02, 116.02]
CUBE = (27.45, 41.16)


def probe(path, stream, entries):
    out = subprocess.run(["ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                          "frame=" + entries, "-of", "csv=p=0", path],
                         check=True, capture_output=True, text=True).stdout
    return [line.split(",") for line in out.split() if line]


def decode(path, args):
    return subprocess.run(["ffmpeg", "-v", "error", "-i", path] + args + ["-"],
                          check=True, capture_output=True).stdout


def recorded_sound(path):
    """The recorded sound, and where each of its samples sits on the recording's clock.

    Each piece of sound is stamped on arrival: the stamps jitter (late), the first second comes in
    a burst stamped early, and the samples drift against the stamps' clock by up to 2 ms a
    second. A straight line through the stamps of the steady stream, fitted twice with the
    outliers of the first fit left out, places every sample."""
    frames = probe(path, "a:0", "pts_time,nb_samples")
    pts = np.array([float(f[0]) for f in frames])
    counts = np.array([int(f[1]) for f in frames])
    before = np.concatenate([[0], np.cumsum(counts)[:-1]]).astype(np.float64)
    lag = pts - before / RATE
    steady = before > RATE * 1.5
    if steady.sum() < 50:
        steady = np.ones(len(pts), bool)
    fit = np.polyfit(before[steady], lag[steady], 1)
    good = steady & (np.abs(lag - np.polyval(fit, before)) < 0.002)
    if good.sum() > 50:
        fit = np.polyfit(before[good], lag[good], 1)
    pcm = np.frombuffer(decode(path, ["-map", "0:a:0", "-f", "s16le", "-ac", "1"]), np.int16)
    return Placement(fit, sink_latency(path)), pcm.astype(np.float64) / 32768


def sink_latency(rec_path):
    """The null sink's latency during the recording (s): its monitor has each piece of sound that
    long before the sink says it is played, which is when a card would play it. The median of the
    samples record_live.sh took, 0 without them."""
    path = os.path.join(os.path.dirname(os.path.abspath(rec_path)), "sink_latency.txt")
    try:
        values = [float(line) for line in open(path) if line.strip()]
    except OSError:
        return 0.0
    return float(np.median(values)) / 1e6 if values else 0.0


class Placement:
    """Recording time of a sample index, and back."""

    def __init__(self, fit, later=0.0):
        # `later`: the sink's latency, by which the sound is heard after its monitor has it.
        self.slope, self.start = float(fit[0]), float(fit[1]) + later

    def time(self, sample):
        return sample / RATE + self.start + self.slope * sample

    def sample(self, time):
        return (time - self.start) / (1.0 / RATE + self.slope)


def recorded_picture(path):
    pts = np.array([float(f[0]) for f in probe(path, "v:0", "pts_time")])
    raw = np.frombuffer(decode(path, ["-map", "0:v:0", "-fps_mode", "passthrough", "-f", "rawvideo",
                                      "-pix_fmt", "gray"]), np.uint8)
    frames = raw.reshape(len(pts), -1).astype(np.float64)
    return pts, frames


def music_start(rec_start, rec, music):
    """Recording time at which music frame 0 is heard: two seconds from the middle of the
    recording, found in the whole music."""
    first = max(0, len(rec) // 2 - RATE)
    block = rec[first:first + 2 * RATE]
    n = 1
    while n < len(music) + len(block):
        n *= 2
    corr = np.fft.irfft(np.fft.rfft(music, n) * np.conj(np.fft.rfft(block, n)), n)[: len(music) - len(block)]
    k = int(np.argmax(corr))
    x = music[k:k + len(block)]
    match = float(corr[k] / (np.sqrt(np.sum(x ** 2) * np.sum(block ** 2)) + 1e-12))
    return rec_start.time(first - k), match


def heard_at(rec_start, rec, music, zero, t):
    """Recording time at which music time t is heard, from the two seconds of music around it
    (a gap or a drift in the sound since the start does not move the answer). The search spans
    less than half a beat either way: the music repeats itself at the beat."""
    ref = music[int((t - 1) * RATE):int((t + 1) * RATE)]
    first = int(rec_start.sample(zero + t - 1 - 0.15))
    if first < 0 or len(ref) < RATE:
        return None
    seg = rec[first:first + len(ref) + int(0.3 * RATE)]
    if len(seg) < len(ref) + int(0.3 * RATE):
        return None
    n = 1
    while n < len(seg) + len(ref):
        n *= 2
    corr = np.fft.irfft(np.fft.rfft(seg, n) * np.conj(np.fft.rfft(ref, n)), n)[: len(seg) - len(ref)]
    lag = int(np.argmax(corr))
    energy = np.sqrt(np.sum(ref ** 2) * np.sum(seg[lag:lag + len(ref)] ** 2)) + 1e-12
    if corr[lag] / energy < 0.8:
        return None
    return rec_start.time(first + lag + RATE)


def warp_onsets(music):
    """Music times (s) where the beat trigger turns on inside the cube scene, 1/44100 s exact."""
    first, last = int(CUBE[0] * RATE) - 1024, int(CUBE[1] * RATE)
    x = music[first:last]
    k = np.arange(1024)
    hann = 0.5 - 0.5 * np.cos(2 * np.pi * k / 1024)
    kernel = (hann * np.exp(-2j * np.pi * k / 1024))[::-1]
    n = 1
    while n < len(x) + 1024:
        n *= 2
    conv = np.fft.ifft(np.fft.fft(x, n) * np.fft.fft(kernel, n))[: len(x)]
    # conv[j] covers x[j-1023 .. j]: the window heard when music frame first+j+1 is reached.
    magnitude = np.abs(conv) * 2 / 1024
    on = magnitude > 0.225
    times = []
    for j in range(1024, len(x)):
        if on[j] and not on[j - 1]:
            t = (first + j + 1) / RATE
            # A beat only counts with the trigger off for the 0.2 s before it and on for 30 ms.
            if t > CUBE[0] + 0.1 and not on[max(0, j - int(0.2 * RATE)):j].any() and on[j:j + int(0.03 * RATE)].all():
                times.append(t)
    return times


def calibrate(rec_path, json_out):
    """The chain's offset from a recording of quillox-flip-click: each flip against its click."""
    rec_start, rec = recorded_sound(rec_path)
    pts, frames = recorded_picture(rec_path)
    mean = frames.mean(axis=1)
    flips = [pts[j] for j in range(1, len(pts)) if abs(mean[j] - mean[j - 1]) > 100]
    loud = np.abs(rec) > 0.2
    clicks = []
    last = -RATE
    for k in np.flatnonzero(loud):
        if k - last > RATE // 5:
            clicks.append(rec_start.time(k))
        last = k
    clicks = np.array(clicks)
    offsets = []
    for f in flips:
        if len(clicks):
            c = clicks[np.argmin(np.abs(clicks - f))]
            if abs(f - c) < 0.2:
                offsets.append((f - c) * 1000)
    offsets = np.array(offsets)
    result = {"flips": len(flips), "clicks": len(clicks), "matched": len(offsets),
              "chain_median_ms": round(float(np.median(offsets)), 1) if len(offsets) else None,
              "chain_p10_ms": round(float(np.percentile(offsets, 10)), 1) if len(offsets) else None,
              "chain_p90_ms": round(float(np.percentile(offsets, 90)), 1) if len(offsets) else None}
    if json_out:
        with open(json_out, "w") as f:
            f.write(json.dumps(result) + "\n")
    print("chain: %d flips, %d clicks, median %s ms [%s..%s]" % (
        result["flips"], result["clicks"], result["chain_median_ms"], result["chain_p10_ms"], result["chain_p90_ms"]))


def main(argv):
    if argv[1] == "--calibrate":
        calibrate(argv[2], argv[4] if len(argv) > 4 and argv[3] == "--json" else None)
        return
    rec_path, music_path = argv[1], argv[2]
    chain = 0.0
    json_out = None
    until = 1e9
    i = 3
    while i < len(argv):
        if argv[i] == "--chain":
            chain = float(argv[i + 1]) / 1000
        elif argv[i] == "--json":
            json_out = argv[i + 1]
        elif argv[i] == "--until":
            until = float(argv[i + 1])
        i += 2
    music = np.frombuffer(decode(music_path, ["-f", "s16le", "-ac", "1", "-ar", str(RATE)]), np.int16)
    music = music.astype(np.float64) / 32768
    rec_start, rec = recorded_sound(rec_path)
    zero, match = music_start(rec_start, rec, music)
    pts, frames = recorded_picture(rec_path)
    mean = frames.mean(axis=1)
    diff = np.concatenate([[0.0], np.abs(np.diff(frames, axis=0)).mean(axis=1)])

    def offset(picture, music_time):
        return (picture - heard[music_time] - chain) * 1000

    heard = {}

    def search(t):
        """Around where music time t is heard; None when that sound cannot be found."""
        if t not in heard:
            heard[t] = heard_at(rec_start, rec, music, zero, t)
        return heard[t]

    result = {"music_match": match, "cuts": [], "slides": [], "warps": []}
    for kind, times in (("cuts", CUTS), ("slides", SLIDES)):
        for t in times:
            if t + 0.3 > until:
                continue
            if search(t) is None:
                continue
            near = np.where(np.abs(pts - heard[t]) < 0.3)[0]
            if len(near) == 0:
                continue
            j = int(near[np.argmax(diff[near])])
            if diff[j] < 10:
                continue
            # The picture stood still (no change beyond noise) for this long before the change.
            still = 0
            while j - still - 1 > 0 and diff[j - still - 1] < 0.3:
                still += 1
            result[kind].append({"music": t, "offset_ms": round(offset(pts[j], t), 1),
                                 "freeze_ms": round((pts[j - 1] - pts[j - 1 - still]) * 1000, 1) if still else 0.0})
    for t in warp_onsets(music):
        if t > until:
            continue
        if search(t) is None:
            continue
        near = np.where(np.abs(pts - heard[t]) < 0.15)[0]
        jumps = [j for j in near if j > 0 and mean[j] - mean[j - 1] > 8]
        if not jumps:
            continue
        j = min(jumps, key=lambda j: abs(pts[j] - heard[t]))
        result["warps"].append({"music": round(t, 4), "offset_ms": round(offset(pts[j], t), 1)})
    warps = np.array([w["offset_ms"] for w in result["warps"]])
    if len(warps):
        result["warp_median_ms"] = round(float(np.median(warps)), 1)
        result["warp_p10_ms"] = round(float(np.percentile(warps, 10)), 1)
        result["warp_p90_ms"] = round(float(np.percentile(warps, 90)), 1)
    slides = [s["offset_ms"] for s in result["slides"]]
    if slides:
        result["slide_median_ms"] = round(float(np.median(slides)), 1)
    text = json.dumps(result, indent=1)
    if json_out:
        with open(json_out, "w") as f:
            f.write(text + "\n")
    print("music found in the recording (match %.2f); %d warps: median %s [%s..%s] ms; slides %s ms; cuts %s" % (
        match, len(warps), result.get("warp_median_ms"), result.get("warp_p10_ms"), result.get("warp_p90_ms"),
        result.get("slide_median_ms"), " / ".join("%+.0f (freeze %.0f)" % (c["offset_ms"], c["freeze_ms"]) for c in result["cuts"])))


if __name__ == "__main__":
    main(sys.argv)
