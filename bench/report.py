#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Turns the RESULT lines the benchmarks printed into one table: each figure
beside the floor measured in the same run, their ratio, the target and
whether it is met.

    python3 bench/report.py RESULTS_FILE

A line reads "RESULT name key=value ...". Lines with the same name (one per
run) are reduced to the median of each value.
"""

import os
import statistics
import sys


def read(path):
    groups = {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) < 2 or parts[0] != "RESULT":
                continue
            values = {}
            for item in parts[2:]:
                key, _, value = item.partition("=")
                try:
                    values[key] = float(value)
                except ValueError:
                    values[key] = value
            groups.setdefault(parts[1], []).append(values)
    return groups


def median_of(rows, key):
    values = [row[key] for row in rows if isinstance(row.get(key), float)]
    return statistics.median(values) if values else None


def ms(seconds):
    return "%.1f ms" % (seconds * 1000)


def us(seconds):
    return "%.0f µs" % (seconds * 1e6)


def kib(value):
    return "%.0f KiB" % value


def mib(kib):
    return "%.1f MiB" % (kib / 1024)


class Table:
    def __init__(self):
        self.rows = []
        self.misses = 0

    def add(self, figure, value, floor, ratio, target, met, runs=""):
        if met is False:
            self.misses += 1
        verdict = "" if met is None else ("met" if met else "MISSED")
        self.rows.append((figure, value, floor, "" if ratio is None else "%.2f" % ratio,
                          target, verdict, str(runs)))

    def print(self):
        header = ("Figure", "Median", "Floor (same run)", "Ratio", "Target", "Verdict", "Runs")
        widths = [max(len(str(r[i])) for r in self.rows + [header]) for i in range(len(header))]
        line = "  ".join("%-*s" % (w, h) for w, h in zip(widths, header))
        print(line)
        print("-" * len(line))
        for row in self.rows:
            print("  ".join("%-*s" % (w, c) for w, c in zip(widths, row)))


def scraping(groups, table):
    for row in groups.get("scrape_time", []):
        ratio = row["ratio"]
        label = row.get("file", "?")
        table.add("1. scrape %s file" % label, ms(row["scrape_s"]), "grep -c " + ms(row["grep_s"]),
                  ratio, "<= 2.00 x grep", ratio <= 2.0 if label == "50MB" else None,
                  int(row["rounds"]))
    memory = {}
    for row in groups.get("scrape_memory", []):
        memory.setdefault(row.get("file", "?"), []).append(row)
    if "50MB" in memory and "5MB" in memory:
        big, small = memory["50MB"], memory["5MB"]
        growth_big, growth_small = median_of(big, "growth_kib"), median_of(small, "growth_kib")
        longest = median_of(big, "longest_line")
        # The kernel keeps resident sizes in per-CPU batches of up to 32
        # pages each and reports them without folding the batches in, so a
        # peak is exact only to 32 pages per CPU: that much is allowed on top
        # of the longest line.
        slack_kib = 32 * 4 * (os.cpu_count() or 1)
        allowance_kib = -(-longest // 4096) * 4 + slack_kib
        table.add("1. scrape peak RSS growth, 50 MB file", kib(growth_big),
                  "5 MB file " + kib(growth_small), growth_big / growth_small,
                  "50 MB - 5 MB <= longest line + %d KiB" % slack_kib,
                  growth_big - growth_small <= allowance_kib, len(big))
        table.add("   peak RSS (whole process), 50 MB file", mib(median_of(big, "after_kib")),
                  "5 MB file " + mib(median_of(small, "after_kib")),
                  median_of(big, "after_kib") / median_of(small, "after_kib"), "", None, len(big))
    if "5MB+4MBline" in memory:
        rows = memory["5MB+4MBline"]
        table.add("   (check) growth, 5 MB file with a 4 MB line", mib(median_of(rows, "growth_kib")),
                  "5 MB file " + mib(median_of(memory.get("5MB", rows), "growth_kib")), None,
                  "grows with the longest line", None, len(rows))


def search(groups, table):
    rows = groups.get("search_keystroke", [])
    if not rows:
        return
    value, floor = median_of(rows, "search_s"), median_of(rows, "plain_s")
    frame = 1 / 60
    table.add("10. search per keystroke, %d channels" % median_of(rows, "channels"), us(value),
              "plain substring scan " + us(floor), value / floor, "<= 1 frame (16.7 ms)",
              median_of(rows, "worst_s") <= frame, int(median_of(rows, "rounds")))
    table.add("   keys made once when the search opens", us(median_of(rows, "keys_s")), "", None, "", None,
              len(rows))


def pictures(groups, table):
    kinds = {}
    for row in groups.get("picture", []):
        kinds.setdefault((row.get("file", ""), int(row["width"]), int(row["height"])), []).append(row)
    for (name, width, height), rows in kinds.items():
        m = lambda key: median_of(rows, key)  # noqa: E731
        runs = "%d x %dx%d" % (len(rows), rows[0]["rounds"], rows[0]["batch"])
        # libjpeg-turbo writes rows that start on a 32-byte boundary past the
        # cache; each process's bitmaps lay one way or the other. The program
        # has its rows put out into a buffer of its own, so both should match.
        for key, how in (("program_cached_s", "bitmap off a 32-byte boundary"),
                         ("program_uncached_s", "bitmap on a 32-byte boundary")):
            mine = [row for row in rows if row.get(key, 0) > 0]
            if not mine:
                continue
            ratios = [row[key] / row["bare_s"] for row in mine]
            ratio = statistics.median(ratios)
            table.add("2. load + resize %s %dx%d, %s (ratio %.2f to %.2f)"
                      % (name, width, height, how, min(ratios), max(ratios)),
                      us(statistics.median(row[key] for row in mine)),
                      "bare decode " + us(statistics.median(row["bare_s"] for row in mine)), ratio,
                      "<= 1.30 x decode", ratio <= 1.3, "%d of %s" % (len(mine), runs))
        table.add("   of which the resize", us(m("resize_in_program_s")),
                  "same resize, source hot " + us(m("resize_hot_s")),
                  m("resize_in_program_s") / m("resize_hot_s"), "", None, "")
        if m("resize_sse2_s"):
            table.add("   resize, source hot: SSE2 / portable kernel",
                      "%s / %s" % (us(m("resize_sse2_s")), us(m("resize_portable_s"))),
                      "best kernel " + us(m("resize_hot_s")), m("resize_sse2_s") / m("resize_hot_s"), "", None, "")
        table.add("   program's decode alone, from memory", us(m("decode_s")), "bare decode " + us(m("bare_s")),
                  m("decode_s") / m("bare_s"), "", None, "")


def desktop(groups, table):
    runs = groups.get("desktop_run", [])
    if not runs:
        return
    n = len(runs)
    m = lambda key: median_of(runs, key)  # noqa: E731

    budget = 21 * 0.030
    run_s = m("program_run_s")
    table.add("3. thumbnail run: 1st request to 21st shown", ms(run_s), "21 x 30 ms " + ms(budget),
              run_s / budget, "<= 1.10", run_s / budget <= 1.10, n)
    table.add("   site log: 1st request start to 21st end", ms(m("program_run_log_s")),
              "bare client " + ms(m("program_run_fetch_floor_s")),
              m("program_run_log_s") / m("program_run_fetch_floor_s"), "", None, n)
    table.add("   start-up run without delay, site log", ms(m("program_startup_run_log_s")), "", None, "",
              None, n)
    overlaps = max(row["program_run_overlaps"] for row in runs)
    table.add("   transfers overlapping (most in a run)", "%d" % overlaps, "", None, "0", overlaps == 0, n)
    table.add("   connections reused of 21 requests", "%d" % m("program_run_reused"),
              "%d connection(s)" % m("program_run_connections"), None, "", None, n)

    shown, bare = m("program_shown"), m("bare_shown")
    table.add("4. start-up: spawn to window with titles and page", ms(shown), "bare window " + ms(bare),
              shown / bare, "<= 1.20", shown / bare <= 1.2, n)
    table.add("   spawn to window mapped", ms(m("program_mapped")), "bare window " + ms(m("bare_mapped")),
              m("program_mapped") / m("bare_mapped"), "", None, n)
    table.add("   spawn to page 0's titles painted", ms(m("program_titles")), "", None, "", None, n)

    hwm, bare_hwm = m("program_hwm_kib"), m("bare_hwm_kib")
    table.add("5. peak RSS after the run, window process", mib(hwm), "bare window " + mib(bare_hwm),
              hwm / bare_hwm, "<= 1.20", hwm / bare_hwm <= 1.2, n)
    table.add("   the same with WebKit's processes added", mib(m("program_tree_hwm_kib")),
              "bare window " + mib(m("bare_tree_hwm_kib")),
              m("program_tree_hwm_kib") / m("bare_tree_hwm_kib"), "", None, n)

    busy, idle = m("program_notch_busy_s"), m("program_notch_idle_s")
    inside = all(row["program_notches_inside_wait"] == 1 for row in runs)
    table.add("6. wheel notch to repaint, page held back 3 s", ms(busy), "idle " + ms(idle), busy / idle,
              "every notch painted in the wait", inside, n)
    table.add("   slowest notch in the wait", ms(max(row["program_notch_busy_max_s"] for row in runs)),
              "", None, "", None, n)


def paired_ratio(rows, mine, floor):
    """The median of each round's own ratio: the two sides of a round run
    seconds apart, so what drifts over a session divides out."""
    return statistics.median(mine(row) / floor(row) for row in rows)


def switches(groups, table):
    names = {"switch_live": "live HLS channel, from a still page", "switch_mp4": "MP4, from the live channel playing"}
    for name, what in names.items():
        runs = groups.get(name, [])
        if not runs:
            continue
        n = len(runs)
        m = lambda key: median_of(runs, key)  # noqa: E731
        ratio = paired_ratio(runs, lambda r: r["program_frame_s"], lambda r: r["bare_frame_s"])
        table.add("7. click to first frame, %s" % what, ms(m("program_frame_s")), "bare view " + ms(m("bare_frame_s")),
                  ratio, "<= 1.15", ratio <= 1.15, n)
        ratio = paired_ratio(runs, lambda r: r["program_shown_s"], lambda r: r["curl_s"] + r["bare_shown_s"])
        table.add("   click to title and page shown", ms(m("program_shown_s")),
                  "curl %s + bare view %s" % (ms(m("curl_s")), ms(m("bare_shown_s"))), ratio,
                  "<= 1.10", ratio <= 1.10, n)
        table.add("   click to the channel page asked / its transfer", ms(m("program_to_page_request_s")),
                  ms(m("program_page_request_s")), None, "", None, n)
        ratio = paired_ratio(runs, lambda r: r["program_to_stream_request_s"], lambda r: r["bare_to_stream_request_s"])
        table.add("   click (floor: load) to the stream asked", ms(m("program_to_stream_request_s")),
                  "bare view " + ms(m("bare_to_stream_request_s")), ratio, "", None, n)


def evening(groups, table):
    rows = groups.get("evening", [])
    if not rows:
        return
    row = rows[-1]
    turns = int(row["page_turns"])
    table.add("8. resident memory, program + web processes, last 10 of %d switches (%d page turns)"
              % (row["switches"], turns), mib(row["last10_all_rss_kib"]),
              "after warm-up " + mib(row["first10_all_rss_kib"]),
              row["last10_all_rss_kib"] / row["first10_all_rss_kib"], "<= 1.10",
              row["last10_all_rss_kib"] / row["first10_all_rss_kib"] <= 1.10, len(rows))
    for role in ("program", "web", "network"):
        first, last = row.get("first10_%s_rss_kib" % role, 0), row.get("last10_%s_rss_kib" % role, 0)
        if first:
            table.add("   of which the %s process" % role, mib(last), mib(first), last / first, "", None, "")
    first, last = row.get("bare_first10_web_rss_kib"), row.get("bare_last10_web_rss_kib")
    if first:
        table.add("   the bare view's web process, the same player pages and switches", mib(last),
                  "after warm-up " + mib(first), last / first, "", None, "")
    table.add("   the same, idle on the home page at the end", mib(row["end_all_rss_kib"]),
              "after warm-up " + mib(row["warm_all_rss_kib"]), row["end_all_rss_kib"] / row["warm_all_rss_kib"],
              "<= 1.10", row["end_all_rss_kib"] / row["warm_all_rss_kib"] <= 1.10, "")
    table.add("   peak after warm-up", mib(row["peak_all_rss_kib"]), "", None, "", None, "")
    failed = int(row.get("failed_switches", 0))
    table.add("   switches that showed nothing within 30 s", "%d" % failed, "of %d" % row["switches"], None,
              "0", failed == 0, "")
    # The window process is the program's own; the engine's page process
    # may have been renewed in between, and a fresh one holds what it holds.
    for key, what in (("files", "open files"), ("threads", "threads")):
        end, warm = row["end_program_" + key], row["warm_program_" + key]
        table.add("   %s of the window process, idle on the home page: end" % what, "%d" % end,
                  "after warm-up %d" % warm, None, "back to its level", end <= warm, "")
        end, warm = row["end_all_" + key], row["warm_all_" + key]
        table.add("   the same, all processes", "%d" % end, "after warm-up %d" % warm, None, "", None, "")
    end, warm = row["end_all_processes"], row["warm_all_processes"]
    table.add("   processes, idle on the home page: end", "%d" % end, "after warm-up %d" % warm, None,
              "back to its level", end <= warm, "")


def playing(groups, table):
    runs = groups.get("playing", [])
    if not runs:
        return
    n = len(runs)
    m = lambda key: median_of(runs, key)  # noqa: E731
    mine, bare = m("program_all_cpu_s"), m("bare_all_cpu_s")
    table.add("9. processor time while a 720p HLS stream plays 30 s", "%.2f s" % mine, "bare view %.2f s" % bare,
              mine / bare, "<= 1.10", mine / bare <= 1.10, n)
    for role, what in (("main", "window process"), ("web", "web process"), ("network", "network process")):
        if m("bare_%s_cpu_s" % role):
            table.add("   of which the %s" % what, "%.2f s" % m("program_%s_cpu_s" % role),
                      "%.2f s" % m("bare_%s_cpu_s" % role),
                      m("program_%s_cpu_s" % role) / m("bare_%s_cpu_s" % role), "", None, n)
    table.add("   wake-ups of the window process's threads", "%.0f /s" % (m("program_main_wakeups") / 30),
              "%.0f /s" % (m("bare_main_wakeups") / 30), m("program_main_wakeups") / m("bare_main_wakeups"),
              "", None, n)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    groups = read(argv[1])
    table = Table()
    scraping(groups, table)
    search(groups, table)
    pictures(groups, table)
    desktop(groups, table)
    switches(groups, table)
    evening(groups, table)
    playing(groups, table)
    table.print()
    print("\n%d target(s) missed." % table.misses if table.misses else "\nEvery target met.")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
