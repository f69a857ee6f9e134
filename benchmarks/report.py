#!/usr/bin/python3
"""Runs the throughput benchmark over several rounds and prints its results as a Markdown table.

Every case shows the module, the plain per-sample reference of the tests, their ratio, the
share of the case's bound and the target, beside scipy's sosfilt and the LV2 filters that
Linux users pick instead, all on noise:

    /usr/bin/python3 benchmarks/report.py --build build/native --cpu 7   # numpy, scipy: Debian's

Each round runs every case once, the module and the plain reference one right after the
other, and the bounds beside them; figures are medians over the rounds, with the lowest and
highest beside them, and every ratio or share is taken within a round before its median, so
that a disturbance of one moment moves both sides of it alike.

The bound of a case is the chain of dependent operations that no exact filter can shorten,
timed in the same rounds by the benchmark's chain cases (ChainBenchmark.cpp): without
feedback a section's own recurrence, as the module computes it; with feedback one sample's
whole path, the feedback step and every section from its input.

A modulated cutoff at order 4 is bound by three parts instead, each timed in the same rounds
from the module's own routines (PartsBenchmark.cpp): the tangents of the pre-warp, the
quotients of the design (its divisions) and the recurrence (the cascade's kernel on one
section); their times add up to its bound. The recurrence timed that way is held against
the separate chain/section: the two must agree within 5 %.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

# Targets: share of the case's bound (its chain, measured in the same round), ratio to the
# plain reference (the cases bound by the design, which has no chain of its own), or a case
# whose rate this one must reach the given fraction of.
TARGETS = {
    "defaults_order4": {"share": 0.80},
    "order6": {"share": 0.65},
    "order8": {"share": 0.65},
    "order10": {"share": 0.65},
    "feedback0.5_mix0.5": {"share": 0.90},
    "cutoff_osc_order4": {"ratio": 8.0},
    "cutoff_osc_order10": {"ratio": 14.0},
    # A +0.0 now and then costs at most 5 %; being faster is no fault.
    "plus_zero_every200_order4": {"of": ("defaults_order4", 0.95)},
    "int16_pins_plus_zero_every200": {"of": ("int16_pins", 0.95)},
    "block32": {"of": ("defaults_order4", 0.75)},
}

CASES = [
    ("defaults_order4", "order 4 (defaults, double pins, 512-sample blocks)", 2),
    ("order6", "order 6", 3),
    ("order8", "order 8", 4),
    ("order10", "order 10", 5),
    ("feedback0.5_mix0.5", "feedback 0.5, mix 0.5 (order 4)", 2),
    ("cutoff_osc_order4", '"CutOff Osc" every sample, order 4', 2),
    ("cutoff_osc_order10", '"CutOff Osc" every sample, order 10', 5),
    ("cutoff_osc_above_rate_over_8_order4",
     '"CutOff Osc" every sample, order 4, cutoffs 6 to 20 kHz', 2),
    ("q_osc_order4", '"Q Osc" every sample, order 4', 2),
    ("q_osc_order6", '"Q Osc" every sample, order 6', 3),
    ("q_osc_order10", '"Q Osc" every sample, order 10', 5),
    ("all_control_pins", "all three control pins, order 4", 2),
    ("float_pins", "float pins", 2),
    ("int16_pins", "int16 pins", 2),
    ("plus_zero_every200_order4", "order 4, a +0.0 every 200 samples", 2),
    ("int16_pins_plus_zero_every200", "int16 pins, a +0.0 every 200 samples", 2),
    ("block32", "32-sample blocks", 2),
    ("block4096", "4096-sample blocks", 2),
]

# Cases whose taps change every sample: bound by the design, not by the recurrence.
DESIGN_BOUND = {"cutoff_osc_order4", "cutoff_osc_order10", "cutoff_osc_above_rate_over_8_order4",
                "q_osc_order4", "q_osc_order6", "q_osc_order10", "all_control_pins"}
# Cases with feedback, and the chain that bounds each (ChainBenchmark.cpp registers it).
FEEDBACK = {"feedback0.5_mix0.5": "chain/feedback/2"}
SECTION_CHAIN = "chain/section"
# The modulated case whose parts PartsBenchmark.cpp times, and those parts: (label, name).
PARTS_CASE = "cutoff_osc_order4"
PARTS = [("divisions", "parts/divisions/2"), ("tangent", "parts/tangent"),
         ("recurrence", "parts/recurrence")]
CASCADE_OVER_ROWS = "parts/cascade_over_rows/2"
# How far the recurrence timed from the module's kernel may lie from chain/section.
RECURRENCE_AGREEMENT = 0.05

RATE = 48000


def processor():
    """The processor's model name, family and model, as /proc/cpuinfo gives them."""
    fields = {}
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                key, _, value = line.partition(":")
                key = key.strip()
                if key in ("model name", "cpu family", "model") and key not in fields:
                    fields[key] = value.strip()
                if not line.strip() and fields:
                    break
    except OSError:
        return "unknown processor"
    name = fields.get("model name", "unknown processor")
    return f"{name} (family {fields.get('cpu family', '?')}, model {fields.get('model', '?')})"


def run_round(bench, cases, min_time):
    """One run of every case and chain (and of the parts, with their case): {benchmark name:
    samples per second}."""
    names = "|".join(name for name, _, _ in cases)
    parts = "|parts/" if any(name == PARTS_CASE for name, _, _ in cases) else ""
    command = [bench, f"--benchmark_filter=^(chain/{parts}|({names})/)",
               f"--benchmark_min_time={min_time}", "--benchmark_format=json"]
    result = subprocess.run(command, check=True, capture_output=True, text=True)
    return {entry["name"]: entry["samples/s"]
            for entry in json.loads(result.stdout)["benchmarks"] if "samples/s" in entry}


class Figure:
    """A quantity over the rounds: its median, lowest and highest."""

    def __init__(self, values):
        self.values = values
        self.median = statistics.median(values)

    def spread(self, scale=1.0, digits=1):
        low, high = min(self.values) * scale, max(self.values) * scale
        return f"{low:.{digits}f}–{high:.{digits}f}"


def sosfilt_rates(seconds, repeat):
    try:
        import numpy as np
        from scipy import signal
    except ImportError:
        return {}
    x = np.random.default_rng(1).standard_normal(int(seconds * RATE)) * 0.1
    rates = {}
    for order in (4, 10):
        sos = signal.butter(order, 1000.0, fs=RATE, output="sos")
        times = []
        for _ in range(repeat):
            start = time.perf_counter()
            signal.sosfilt(sos, x)
            times.append(time.perf_counter() - start)
        rates[order] = x.size / statistics.median(times)
    return rates


def lv2_rates(throughput, bundles):
    plugins = [("Brimvale-XF (order 4)", "urn:brimvale:xf:lowpass"),
               ("Calf Filter", "http://calf.sourceforge.net/plugins/Filter"),
               ("x42 fil4 (mono)", "http://gareus.org/oss/lv2/fil4#mono")]
    environment = dict(os.environ, LV2_PATH=f"{os.path.abspath(bundles)}:/usr/lib/lv2")
    rates = []
    for label, uri in plugins:
        result = subprocess.run([throughput, "-b", "512", uri], capture_output=True, text=True,
                                env=environment)
        for line in result.stdout.splitlines():
            fields = line.split()
            if len(fields) == 3 and fields[0] == uri and fields[2] == "M":
                rates.append((label, float(fields[1]) * 1e6))
    return rates


def mega(value):
    return f"{value / 1e6:.1f} M/s"


def nanoseconds(rate):
    """The time of one sample at `rate` samples per second."""
    return 1e9 / rate


def parts_bound(r):
    """The modulated case's bound in one round: the samples per second its parts allow."""
    return 1.0 / sum(1.0 / r[name] for _, name in PARTS)


def percent(value):
    return f"{value:.0%}".replace("%", " %")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build/native", help="a build tree")
    parser.add_argument("--cpu", type=int, help="run pinned to this processor")
    parser.add_argument("--rounds", type=int, default=5, help="runs of every case (at least 1)")
    parser.add_argument("--min-time", default="0.5s",
                        help="each case's least running time in a round, as Google Benchmark "
                             "takes it")
    parser.add_argument("--cases", help="a regular expression: only the cases it matches")
    parser.add_argument("--no-peers", action="store_true",
                        help="leave out scipy and the LV2 filters")
    options = parser.parse_args()
    if options.rounds < 1:
        parser.error("--rounds must be at least 1")
    if options.cpu is not None:
        os.sched_setaffinity(0, {options.cpu})  # inherited by the programs it starts
    cases = CASES
    if options.cases:
        import re
        pattern = re.compile(options.cases)
        cases = [case for case in CASES if pattern.search(case[0])]
    bench = os.path.join(options.build, "bin", "brimvale-xf-bench")
    rounds = [run_round(bench, cases, options.min_time) for _ in range(options.rounds)]

    def over_rounds(function):
        return Figure([function(r) for r in rounds])

    section = over_rounds(lambda r: r[SECTION_CHAIN])
    pinned = f", pinned to processor {options.cpu}" if options.cpu is not None else ""
    print(f"Processor: {processor()}{pinned}; {options.rounds} rounds, medians "
          "(lowest–highest).\n")
    print(f"Bounds measured in the same rounds: a section's recurrence {mega(section.median)} "
          f"({section.spread(1e-6)})", end="")
    for chain in sorted(set(FEEDBACK.values())):
        figure = over_rounds(lambda r, chain=chain: r[chain])
        print(f"; {chain} {mega(figure.median)} ({figure.spread(1e-6)})", end="")
    print(".\n")

    names = {name for name, _, _ in cases}
    if PARTS_CASE in names:
        label = next(label for name, label, _ in cases if name == PARTS_CASE)
        print(f"Parts of {label}, from the module's own routines, in the same rounds (ns a "
              "sample, lowest–highest):", end="")
        for part, name in PARTS:
            figure = over_rounds(lambda r, name=name: nanoseconds(r[name]))
            print(f" {part} {figure.median:.2f} ({figure.spread(1, 2)});", end="")
        whole = over_rounds(lambda r: nanoseconds(parts_bound(r)))
        rate = over_rounds(parts_bound)
        share = over_rounds(lambda r: r[f"{PARTS_CASE}/module"] / parts_bound(r))
        print(f" together {whole.median:.2f} ns, a bound of {mega(rate.median)}; the module "
              f"{percent(share.median)} ({share.spread(100, 0)}) of it.")
        cascade = over_rounds(lambda r: nanoseconds(r[CASCADE_OVER_ROWS]))
        print(f"The cascade over a row of taps per sample (two sections, spans of 64): "
              f"{cascade.median:.2f} ns a sample.")
        # The recurrence from the module's kernel against the separate chain.
        gap = over_rounds(lambda r: r["parts/recurrence"] / r[SECTION_CHAIN] - 1.0)
        agreed = abs(gap.median) <= RECURRENCE_AGREEMENT
        print(f"The recurrence from the module's kernel against chain/section: "
              f"{gap.median:+.1%} ({gap.spread(100, 1)} %), "
              f"{'within' if agreed else 'NOT within'} {percent(RECURRENCE_AGREEMENT)}.\n")

    def bound(r, name):
        return r[FEEDBACK[name]] if name in FEEDBACK else r[SECTION_CHAIN]

    print("| case | module | plain | ratio | share of the bound | target | met |")
    print("|---|---:|---:|---:|---:|---|:-:|")
    for name, label, _ in cases:
        module = over_rounds(lambda r: r[f"{name}/module"])
        plain = over_rounds(lambda r: r[f"{name}/plain"])
        ratio = over_rounds(lambda r: r[f"{name}/module"] / r[f"{name}/plain"])
        target = TARGETS.get(name, {})
        share = None
        if name == PARTS_CASE:
            share = over_rounds(lambda r: r[f"{name}/module"] / parts_bound(r))
            share_text = f"{percent(share.median)} ({share.spread(100, 0)}) of its parts"
        elif name in DESIGN_BOUND:
            share_text = "design-bound"
        else:
            share = over_rounds(lambda r: r[f"{name}/module"] / bound(r, name))
            share_text = f"{percent(share.median)} ({share.spread(100, 0)})"
        wanted, met = [], []
        if "ratio" in target:
            wanted.append(f"≥ {target['ratio']}×")
            met.append(ratio.median >= target["ratio"])
        if "share" in target:
            wanted.append(f"≥ {percent(target['share'])}")
            met.append(share is not None and share.median >= target["share"])
        if "of" in target and target["of"][0] in names:
            other, fraction = target["of"]
            of = over_rounds(lambda r: r[f"{name}/module"] / r[f"{other}/module"])
            wanted.append(f"≥ {percent(fraction)} of {other} ({percent(of.median)})")
            met.append(of.median >= fraction)
        verdict = ("yes" if all(met) else "no") if met else ""
        print(f"| {label} | {mega(module.median)} ({module.spread(1e-6)}) | "
              f"{mega(plain.median)} | {ratio.median:.2f}× ({ratio.spread(1, 2)}) | "
              f"{share_text} | {', '.join(wanted)} | {verdict} |")

    if options.no_peers:
        return 0
    module = {name: over_rounds(lambda r, name=name: r[f"{name}/module"]).median
              for name, _, _ in cases}
    print("\nBeside the filters people pick instead, on noise, mono:\n")
    print("| filter | samples/s | Brimvale-XF module against it |")
    print("|---|---:|---:|")
    for order, rate in sosfilt_rates(10.0, 7).items():
        ours = module.get("defaults_order4" if order == 4 else "order10")
        if ours is None:
            continue
        print(f"| scipy `sosfilt`, order {order} (Butterworth sections) | {mega(rate)} | "
              f"{ours / rate:.1f}× |")
    throughput = os.path.join(options.build, "bin", "brimvale-xf-lv2-throughput")
    if os.path.exists(throughput) and "defaults_order4" in module:
        for label, rate in lv2_rates(throughput, os.path.join(options.build, "lv2-bundles")):
            print(f"| LV2: {label}, 512-frame blocks | {mega(rate)} | "
                  f"{module['defaults_order4'] / rate:.1f}× |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
