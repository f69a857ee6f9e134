#!/usr/bin/python3
"""Runs the throughput benchmark once and prints its results as a Markdown table.

Every case shows the module, the plain per-sample reference of the tests, their ratio, the
share of the case's bound and the target, beside scipy's sosfilt and the LV2 filters that
Linux users pick instead, all on noise, all from this one run:

    /usr/bin/python3 benchmarks/report.py --build build/native --cpu 7   # numpy, scipy: Debian's

The bound of a case is the chain of dependent operations that no exact filter can shorten,
timed on this machine by the benchmark's latency cases (see LatencyBenchmark.cpp): without
feedback a section's own recurrence (a multiplication and two subtractions per sample, at
any order once the sections overlap); with feedback one sample's whole path, the feedback
step and every section from its input.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

# Targets: ratio to the plain reference, share of the bound, or a case whose figure this one
# must stay within 5 % of. Orders 6 and 8 lie between order 4's and order 10's.
TARGETS = {
    "defaults_order4": {"ratio": 4.6, "share": 0.75},
    "order6": {"ratio": 4.6, "share": 0.60},
    "order8": {"ratio": 4.6, "share": 0.60},
    "order10": {"ratio": 6.5, "share": 0.60},
    "feedback0.5_mix0.5": {"share": 0.90},
    "cutoff_osc_order4": {"ratio": 8.0},
    "cutoff_osc_order10": {"ratio": 14.0},
    "plus_zero_every200_order4": {"within": "defaults_order4"},
    "int16_pins_plus_zero_every200": {"within": "int16_pins"},
    "block32": {"ratio": 3.0},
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
FEEDBACK = {"feedback0.5_mix0.5"}

RATE = 48000


def run_bench(bench, repetitions):
    names = "|".join(name for name, _, _ in CASES)
    command = [bench, f"--benchmark_filter=^(latency/|({names})/)",
               f"--benchmark_repetitions={repetitions}",
               "--benchmark_report_aggregates_only=true", "--benchmark_format=json"]
    result = subprocess.run(command, check=True, capture_output=True, text=True)
    medians = {}
    for entry in json.loads(result.stdout)["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            medians[entry["run_name"]] = entry
    return medians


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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default="build/native", help="a build tree")
    parser.add_argument("--cpu", type=int, help="run pinned to this processor")
    parser.add_argument("--repetitions", type=int, default=5)
    options = parser.parse_args()
    if options.cpu is not None:
        os.sched_setaffinity(0, {options.cpu})  # inherited by the programs it starts
    bench = os.path.join(options.build, "bin", "brimvale-xf-bench")
    results = run_bench(bench, options.repetitions)

    add = results["latency/add"]["ns/op"]  # seconds: the counter is inverted
    mul = results["latency/mul"]["ns/op"]
    section_bound = 1.0 / (mul + 2 * add)

    def bound(name, sections):
        if name in FEEDBACK:
            return 1.0 / ((mul + add) + sections * (mul + 4 * add))
        return section_bound

    module = {name: results[f"{name}/module"]["samples/s"] for name, _, _ in CASES}
    print(f"Latencies: addition {add * 1e9:.3f} ns, multiplication {mul * 1e9:.3f} ns; a "
          f"section's recurrence bound {mega(section_bound)}.\n")
    print("| case | module | plain | ratio | share of the bound | target | met |")
    print("|---|---:|---:|---:|---:|---|:-:|")
    for name, label, sections in CASES:
        fast = module[name]
        plain = results[f"{name}/plain"]["samples/s"]
        ratio = fast / plain
        target = TARGETS.get(name, {})
        if name in DESIGN_BOUND:
            share = "design-bound"
            share_value = None
        else:
            share_value = fast / bound(name, sections)
            share = f"{share_value:.0%}".replace("%", " %")
        wanted, met = [], []
        if "ratio" in target:
            wanted.append(f"≥ {target['ratio']}×")
            met.append(ratio >= target["ratio"])
        if "share" in target:
            wanted.append(f"≥ {target['share']:.0%}".replace("%", " %"))
            met.append(share_value is not None and share_value >= target["share"])
        if "within" in target:
            other = module[target["within"]]
            wanted.append(f"within 5 % of {target['within']} ({fast / other - 1:+.1%})")
            met.append(abs(fast / other - 1) <= 0.05)
        verdict = ("yes" if all(met) else "no") if met else ""
        print(f"| {label} | {mega(fast)} | {mega(plain)} | {ratio:.2f}× | {share} | "
              f"{', '.join(wanted)} | {verdict} |")

    print("\nBeside the filters people pick instead, on noise, mono:\n")
    print("| filter | samples/s | Brimvale-XF module against it |")
    print("|---|---:|---:|")
    for order, rate in sosfilt_rates(10.0, 7).items():
        ours = module["defaults_order4" if order == 4 else "order10"]
        print(f"| scipy `sosfilt`, order {order} (Butterworth sections) | {mega(rate)} | "
              f"{ours / rate:.1f}× |")
    throughput = os.path.join(options.build, "bin", "brimvale-xf-lv2-throughput")
    if os.path.exists(throughput):
        for label, rate in lv2_rates(throughput, os.path.join(options.build, "lv2-bundles")):
            print(f"| LV2: {label}, 512-frame blocks | {mega(rate)} | "
                  f"{module['defaults_order4'] / rate:.1f}× |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
