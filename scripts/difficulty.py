#!/usr/bin/python3
"""The difficulty tables of scripts/difficulty.sh, from the pilot's frame logs (zevheadless
--pilot-log): per handicap, the stage each game reached and where it lost its lives, and per stage
the time it took, the bullets on screen and the longest stretches of its boss phases with nothing
to dodge (no bullet, item, enemy, escort, rock or boss on screen) and with nothing at all (not
even a map cell to shoot or the barrier rows that end the stage)."""

import argparse
import os
import statistics
import sys

FPS = 60
BEGIN = "<!-- difficulty tables: made by scripts/difficulty.sh -->"
END = "<!-- end of the difficulty tables -->"
THREATS = ("bullets", "items", "enemies", "escorts", "rocks", "boss")


class Game:
    def __init__(self):
        self.reached = 0
        self.ended = False  # played to its game over, not cut short
        self.first_loss = None
        self.frames = {}  # stage -> frames played with lives left
        self.losses = {}  # stage -> lives lost
        self.bullet_frames = {}  # stage -> bullets summed over its frames
        self.empty = {}  # stage -> [longest empty stretch of each boss phase]
        self.quiet = {}  # stage -> [longest stretch without a threat of each boss phase]


def read_game(path):
    game = Game()
    with open(path) as f:
        heading = f.readline().split()
        rows = []
        for line in f:
            parts = line.split()
            if len(parts) == len(heading):
                rows.append(dict(zip(heading, map(int, parts))))
    phase = None  # the boss phase being watched: [stage, longest empty, run, longest quiet, run]

    def close():
        nonlocal phase
        if phase:
            game.empty.setdefault(phase[0], []).append(phase[1])
            game.quiet.setdefault(phase[0], []).append(phase[3])
        phase = None

    previous = None
    for r in rows:
        stage, alive = r["level"], r["lives"] >= 1 and r["deathTimer"] == 0
        if r["lives"] >= 1:
            game.reached = max(game.reached, stage)
            game.frames[stage] = game.frames.get(stage, 0) + 1
            game.bullet_frames[stage] = game.bullet_frames.get(stage, 0) + r["bullets"]
        if previous and previous["deathTimer"] == 0 and r["deathTimer"] > 0 and r["lives"] >= 1:
            game.losses[stage] = game.losses.get(stage, 0) + 1
            if game.first_loss is None:
                game.first_loss = stage
        if r["lives"] < 1:
            game.ended = True
        in_phase = alive and r["bossPhase"] == 1 and r["stageRunning"] == 1
        if not in_phase:
            close()
        else:
            if phase is None or phase[0] != stage:
                close()
                phase = [stage, 0, 0, 0, 0]
            quiet = all(r[k] == 0 for k in THREATS)
            empty = quiet and r["targets"] == 0 and r["barrier"] == 0
            phase[2] = phase[2] + 1 if empty else 0
            phase[4] = phase[4] + 1 if quiet else 0
            phase[1] = max(phase[1], phase[2])
            phase[3] = max(phase[3], phase[4])
        previous = r
    close()
    return game


def seconds(frames):
    return f"{frames / FPS:.1f}"


def table(name, handicap, games):
    reaction, hold, aim = handicap
    if reaction == hold == aim == 0:
        title = f"{name}: no handicap"
    else:
        title = f"{name}: reaction {reaction} frames, stick held {hold} frames, aim off by up to {aim} pixels"
    out = [f"### {title}", ""]
    reached = [g.reached for g in games.values()]
    cut = [s for s, g in games.items() if not g.ended]
    out.append("| seed | " + " | ".join(str(s) for s in games) + " | median |")
    out.append("| --- | " + " | ".join("---:" for _ in games) + " | ---: |")
    out.append("| stage reached | " + " | ".join(
        f"{g.reached}{'+' if not g.ended else ''}" for g in games.values()) + f" | {statistics.median(reached):g} |")
    firsts = [g.first_loss for g in games.values() if g.first_loss is not None]
    first_median = f"{statistics.median(firsts):g}" if len(firsts) * 2 > len(games) else "none"
    out.append("| first life lost in stage | " + " | ".join(
        str(g.first_loss) if g.first_loss is not None else "none" for g in games.values()) + f" | {first_median} |")
    out.append("")
    if cut:
        out.append(f"A `+`: the game was still going when it was cut short (seeds {', '.join(map(str, cut))}).")
        out.append("")
    out.append("| stage | games | lives lost | time (s, median) | bullets on screen (mean) | "
               "boss phase: longest with nothing to dodge (s, median / most) | "
               "boss phase: longest with nothing at all (s, median / most) |")
    out.append("| ---: | ---: | ---: | ---: | ---: | ---: | ---: |")
    for stage in range(1, max(reached) + 1):
        played = [g for g in games.values() if stage in g.frames]
        frames = [g.frames[stage] for g in played]
        losses = sum(g.losses.get(stage, 0) for g in played)
        bullets = sum(g.bullet_frames.get(stage, 0) for g in played) / max(1, sum(frames))
        quiet = [q for g in played for q in g.quiet.get(stage, [])]
        empty = [e for g in played for e in g.empty.get(stage, [])]

        def spread(values):
            return f"{seconds(statistics.median(values))} / {seconds(max(values))}" if values else "–"

        out.append(f"| {stage} | {len(played)} | {losses} | {seconds(statistics.median(frames))} | {bullets:.1f} | "
                   f"{spread(quiet)} | {spread(empty)} |")
    out.append("")
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--logs", required=True)
    parser.add_argument("--handicaps", required=True)
    parser.add_argument("--seeds", required=True)
    parser.add_argument("--write", metavar="MARKDOWN")
    args = parser.parse_args()
    lines = []
    for h in args.handicaps.split():
        name, *values = h.split(":")
        games = {int(s): read_game(os.path.join(args.logs, f"{name}-{s}.tsv")) for s in args.seeds.split()}
        lines += table(name, tuple(map(int, values)), games)
    text = "\n".join(lines)
    if not args.write:
        print(text)
        return
    with open(args.write) as f:
        page = f.read()
    if BEGIN not in page or END not in page:
        sys.exit(f"{args.write} has no difficulty markers")
    head, rest = page.split(BEGIN, 1)
    _, tail = rest.split(END, 1)
    with open(args.write + ".new", "w") as f:
        f.write(head + BEGIN + "\n\n" + text + "\n" + END + tail)
    os.replace(args.write + ".new", args.write)


if __name__ == "__main__":
    main()
