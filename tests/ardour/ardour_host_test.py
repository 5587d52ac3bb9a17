#!/usr/bin/env python3
"""Runs the built VST 3 bundle in a real third-party host: Debian's Ardour 7, headless.

Everything happens in a temporary home folder (HOME and the XDG folders point there; the bundle is
copied to its ~/.vst3), with Ardour's Dummy audio backend, whose inputs play pink noise:

1. Ardour's own VST 3 scanner indexes the bundle.
2. A first ardour7-lua run creates a session with one stereo track, inserts the plug-in and, behind
   it, a small Lua probe that counts non-finite samples; lists the parameters, runs audio, sets
   several parameters and reads them back, runs audio again (also with a hot input, at another block
   size and while bypassed) and saves the session. Every phase must come out audible, finite and,
   unless bypassed, within the limiter's ceiling; the host must see the latency the plug-in reports.
3. The plug-in's own state in the saved session must carry the values that were set.
4. A second run reloads the session: the parameters must come back, audio must run, and the state
   the plug-in writes when saved again must equal the one it was restored from.
5. A third run reloads a copy of the session in which the host's own copies of the values were put
   back to the defaults, so that what comes back can only come from the plug-in's state.

Exit status: 0 passed, 1 failed, 77 skipped (ardour7-lua is not installed).
"""

import argparse
import base64
import glob
import json
import math
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

SKIPPED = 77

PARAMETER_NAMES = [
    "Drive", "Freeze Gate Threshold", "Density", "Detail", "Lows", "Highs", "Tolvarine Bass",
    "Gate to Zero", "LUFS Target", "LUFS Drive", "AES Loudness Mode", "60 second Window",
    "True Peak dBFS", "Master Out", "CODEC", "Mono Bass",
]
# The framework adds the host bypass parameter after the plug-in's own.
HOST_PARAMETER_NAMES = PARAMETER_NAMES + ["Bypass"]

# What the test sets through the host: the normalised value the host sends, and the plain value the
# plug-in must then hold in its state.
SETTINGS = [
    ("Drive", 0.2, 7.0),               # 0 to 35 dB
    ("LUFS Target", 20.0 / 22.0, -10.0),  # -30 to -8 LUFS: loud, so that the limiter acts
    ("CODEC", 2.0 / 3.0, 2.0),         # choices 0 to 3
    ("Mono Bass", 1.0, 1.0),           # off by default
    ("Gate to Zero", 0.0, 0.0),        # on by default
    ("True Peak dBFS", 1.0 / 3.0, -2.0),  # -3 to 0 dBFS
]

# The audio phases each kind of run reports (host_session.lua sets their lengths), with the
# "True Peak dBFS" setting in force, or None where the plug-in is bypassed.
CREATE_PHASES = {"defaults": -1.0, "settings": -2.0, "hot": -2.0, "block256": -2.0,
                 "bypassed": None, "resumed": -2.0}
RELOAD_PHASES = {"restored": -2.0}
QUIETEST_OUTPUT_DB = -40.0  # the pink noise at the inputs must come out audible
# The limiter holds every output sample at 0.906776 x the true-peak setting (Master Out is 0 dB).
# The margin allows for the smoothing of its gain on a random input the test does not control.
CEILING_FACTOR_DB = 20.0 * math.log10(0.906776)
CEILING_MARGIN_DB = 0.25

SESSION_NAME = "host-test"
# The sessions run at 44.1 kHz, one of the rates at which the plug-in converts the programme to its
# model's 48 kHz and back: the latency Ardour sees must be the one at this rate.
SESSION_RATE = 44100
# Seconds a host process may take before it counts as hung.
SCAN_TIMEOUT = 60
SESSION_TIMEOUT = 120
# Seconds the whole test may take. CTest stops the test after 300 s (tests/CMakeLists.txt) without
# saying which step hung, and the steps' own timeouts add up to more than that: each step gets at
# most what is left of this, so that a hang is reported with the step it happened in.
TEST_TIMEOUT = 270


class Failure(Exception):
    def __init__(self, message, log=None):
        super().__init__(message)
        self.log = log


def find_scanner():
    """Ardour's VST 3 scanner lives in its private library folder."""
    try:
        listing = subprocess.run(["dpkg", "-L", "ardour"], capture_output=True, text=True,
                                 timeout=30).stdout.splitlines()
    except (OSError, subprocess.TimeoutExpired):
        listing = []
    candidates = [p for p in listing if p.endswith("/ardour-vst3-scanner")]
    candidates += sorted(glob.glob("/usr/lib/ardour*/ardour-vst3-scanner"))
    for path in candidates:
        if os.access(path, os.X_OK):
            return path
    return None


def run_tool(what, command, env, cwd, timeout, deadline):
    """Runs one host process in its own process group, so that nothing of it outlives the test.
    It may take `timeout` seconds, and must end by `deadline` (a time.monotonic() value)."""
    started = time.monotonic()
    if deadline - started < timeout:
        timeout = max(deadline - started, 0.0)
        limit = f"{timeout:.0f} s, when the test's {TEST_TIMEOUT} s were up"
    else:
        limit = f"{timeout} s"
    with tempfile.TemporaryFile() as output:
        process = subprocess.Popen(command, env=env, cwd=cwd, stdout=output,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        try:
            process.wait(timeout=timeout)
            timed_out = False
        except subprocess.TimeoutExpired:
            timed_out = True
        try:
            os.killpg(process.pid, signal.SIGKILL)
            if not timed_out:
                print(f"note: {what}: processes left behind were stopped")
        except ProcessLookupError:
            pass
        process.wait()
        output.seek(0)
        log = output.read().decode("utf-8", errors="replace")
    seconds = time.monotonic() - started

    if timed_out:
        raise Failure(f"{what}: did not finish within {limit}", log)
    if process.returncode < 0:
        name = signal.Signals(-process.returncode).name
        raise Failure(f"{what}: the host crashed ({name})", log)
    return process.returncode, log, seconds


def parse_report(log):
    """Collects the "dz: " lines of a host_session.lua run."""
    report = {"params": {}, "runs": {}, "inserts": [], "listed": None, "saved": False,
              "done": False, "error": None}
    for line in log.splitlines():
        if not line.startswith("dz: "):
            continue
        kind, _, rest = line[4:].partition(" ")
        if kind == "param":
            tag, index, value, label = rest.split(" ", 3)
            report["params"].setdefault(tag, []).append((int(index), float(value), label))
        elif kind == "run":
            name, _, fields = rest.partition(" ")
            report["runs"][name] = {k: float(v) for k, v in
                                    (f.split("=", 1) for f in fields.split())}
        elif kind == "insert":
            report["inserts"].append(dict(f.split("=", 1) for f in rest.split()))
        elif kind == "listed":
            report["listed"] = rest
        elif kind == "saved":
            report["saved"] = True
        elif kind == "done":
            report["done"] = True
        elif kind == "error":
            report["error"] = rest
    return report


def run_session(what, arguments, context):
    command = [context["lua"], os.path.join(context["scripts"], "host_session.lua")] + arguments
    code, log, seconds = run_tool(what, command, context["env"], context["work"], SESSION_TIMEOUT,
                                  context["deadline"])
    report = parse_report(log)
    if report["error"]:
        raise Failure(f"{what}: {report['error']}", log)
    if code != 0 or not report["done"]:
        raise Failure(f"{what}: ardour7-lua ended with status {code} before the script finished", log)
    report["log"] = log
    print(f"{what}: finished in {seconds:.1f} s")
    return report


def check(condition, message, log=None):
    if not condition:
        raise Failure(message, log)


def check_insert(what, report, latency):
    for insert in report["inserts"]:
        check(insert.get("name") == "DirevezuzU2v", f"{what}: the insert is named {insert.get('name')}")
        check(insert.get("inputs") == "2" and insert.get("outputs") == "2",
              f"{what}: the plug-in runs {insert.get('inputs')} in, {insert.get('outputs')} out "
              "on a stereo track, not 2 in, 2 out")
        check(insert.get("latency") == str(latency),
              f"{what}: Ardour sees {insert.get('latency')} samples of latency, the plug-in reports "
              f"{latency}")
        check(insert.get("active") == "1", f"{what}: the plug-in is not active")
    check(report["inserts"], f"{what}: no report of the insert", report["log"])


def check_names(what, params):
    names = [label for _, _, label in params]
    check(names == HOST_PARAMETER_NAMES,
          f"{what}: the host lists the parameters {names}, expected {HOST_PARAMETER_NAMES}")


def values_of(params):
    return [value for _, value, _ in params]


def check_values(what, got, expected, names=HOST_PARAMETER_NAMES):
    wrong = [f"{name}: {g:.9g} instead of {e:.9g}" for name, g, e in zip(names, got, expected)
             if abs(g - e) > 1e-6]
    check(not wrong, f"{what}: parameters differ: " + "; ".join(wrong))


def check_runs(what, report, phases):
    for phase, true_peak_db in phases.items():
        run = report["runs"].get(phase)
        check(run is not None, f"{what}: no report of audio phase '{phase}'", report["log"])
        check(run["nonfinite"] == 0,
              f"{what}, phase '{phase}': {int(run['nonfinite'])} output samples were NaN or infinite")
        check(run["inactive"] == 0,
              f"{what}, phase '{phase}': the host found the plug-in inactive while audio ran")
        check(run["peak_db"] > QUIETEST_OUTPUT_DB,
              f"{what}, phase '{phase}': the output peaked at {run['peak_db']:.1f} dBFS, "
              "the programme does not come through")
        if true_peak_db is not None:
            ceiling_db = true_peak_db + CEILING_FACTOR_DB
            check(run["peak_db"] <= ceiling_db + CEILING_MARGIN_DB,
                  f"{what}, phase '{phase}': the output peaked at {run['peak_db']:.2f} dBFS, above "
                  f"the limiter's ceiling of {ceiling_db:.2f} dBFS")
        print(f"{what}: phase {phase}: {int(run['frames'])} frames, output peak "
              f"{run['peak_db']:.1f} dBFS, host DSP load {run['dsp_load']:.0f} %")


def plugin_processor(session_file, uid):
    tree = ET.parse(session_file)
    for processor in tree.iter("Processor"):
        if processor.get("type") == "vst3" and processor.get("unique-id") == uid:
            return tree, processor
    raise Failure(f"{session_file} holds no VST 3 processor {uid}")


def plugin_state(session_file, uid):
    """Decodes the plug-in's own state from a saved session: its state tree, as XML."""
    _, processor = plugin_processor(session_file, uid)
    chunk = processor.find("vst3/chunk")
    check(chunk is not None and chunk.text, f"{session_file}: the plug-in saved no state")
    blob = base64.b64decode(chunk.text)
    start = blob.find(b"VC2!")
    check(start >= 0, f"{session_file}: the plug-in state holds no state tree")
    (length,) = struct.unpack_from("<I", blob, start + 4)
    text = blob[start + 8:start + 8 + length].rstrip(b"\0")
    try:
        root = ET.fromstring(text)
    except ET.ParseError as error:
        raise Failure(f"{session_file}: the plug-in's state tree is not readable XML: {error}")
    params = {p.get("id"): float(p.get("value")) for p in root.iter("PARAM")}
    return root.tag, dict(root.attrib), params


def check_state_values(what, state):
    tag, _, params = state
    check(tag == "DIREVEZUZU2v_PRESET", f"{what}: the plug-in state's root is {tag}")
    missing = [name for name in PARAMETER_NAMES if name not in params]
    check(not missing, f"{what}: the plug-in state lacks {missing}")
    wrong = [f"{name}: {params[name]} instead of {plain}" for name, _, plain in SETTINGS
             if abs(params[name] - plain) > 1e-3]
    check(not wrong, f"{what}: the plug-in state holds " + "; ".join(wrong))


def check_same_state(what, saved, restored):
    check(saved[0] == restored[0] and saved[1] == restored[1],
          f"{what}: the plug-in's state properties changed from {saved[1]} to {restored[1]}")
    changed = [f"{name}: {saved[2][name]} -> {restored[2].get(name)}" for name in saved[2]
               if restored[2].get(name) is None or abs(saved[2][name] - restored[2][name]) > 1e-6]
    check(not changed and len(saved[2]) == len(restored[2]),
          f"{what}: the plug-in's parameter values changed: " + "; ".join(changed))


def reset_host_copies(session_file, uid, indices, defaults):
    """Puts Ardour's own copies of the given parameters back to their defaults."""
    tree, processor = plugin_processor(session_file, uid)
    ports = processor.findall("vst3/Port")
    check(len(ports) == len(HOST_PARAMETER_NAMES),
          f"{session_file}: the host saved {len(ports)} parameter values, "
          f"expected {len(HOST_PARAMETER_NAMES)}")
    controls = {int(c.get("parameter")): c for c in processor.findall("Controllable")
                if c.get("parameter") is not None}
    for index in indices:
        value = repr(defaults[index])
        ports[index].set("value", value)
        check(index in controls, f"{session_file}: no host control for parameter {index}")
        controls[index].set("value", value)
    tree.write(session_file, encoding="UTF-8", xml_declaration=True)


def scan(context, bundle_copy):
    scanner = context["scanner"]
    env = dict(context["env"])
    library = os.path.dirname(scanner)
    env["LD_LIBRARY_PATH"] = library + (":" + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
    code, log, seconds = run_tool("scan", [scanner, "-f", "-v", bundle_copy], env, context["work"],
                                 SCAN_TIMEOUT, context["deadline"])
    check(code == 0, f"scan: ardour-vst3-scanner ended with status {code}", log)

    infos = []
    for cache in glob.glob(os.path.join(env["XDG_CACHE_HOME"], "ardour7", "vst", "*.v3i")):
        infos += ET.parse(cache).getroot().findall("VST3Info")
    check(len(infos) == 1, f"scan: expected one plug-in class in Ardour's cache, found {len(infos)}", log)
    info = infos[0].attrib
    expected = {"name": "DirevezuzU2v", "vendor": "Vexal Audio", "category": "Fx",
                "n_inputs": "2", "n_outputs": "2", "n_midi_inputs": "0", "n_midi_outputs": "0"}
    wrong = [f"{k}={info.get(k)!r} (expected {v!r})" for k, v in expected.items() if info.get(k) != v]
    check(not wrong, "scan: " + ", ".join(wrong), log)
    print(f"scan: {info['name']} by {info['vendor']}, class {info['uid']}, in {seconds:.1f} s")
    return info["uid"]


def reported_latency(context, bundle):
    """The latency the plug-in reports at the session's rate, as the project's own headless host
    reads it."""
    code, log, _ = run_tool("reference host",
                            [context["reference_host"], "info", bundle, "--rate", str(SESSION_RATE)],
                            context["env"], context["work"], SCAN_TIMEOUT, context["deadline"])
    check(code == 0, f"reference host: 'info' ended with status {code}", log)
    try:
        latency = json.loads(log[log.index("{"):])["latencySamples"]
    except (ValueError, KeyError) as error:
        raise Failure(f"reference host: no latency in its report ({error})", log)
    print(f"reference host: the plug-in reports {latency} samples of latency at {SESSION_RATE} Hz")
    return latency


def install_bundle(bundle, home):
    target = os.path.join(home, ".vst3", os.path.basename(bundle.rstrip("/")))
    shutil.copytree(bundle, target, symlinks=True)
    # The scanner stamps its cache with whole seconds and Ardour ignores a cache older than the
    # module, so a bundle copied within the second of the scan would be left out: date it back.
    stamp = time.time() - 60
    for folder, dirs, files in os.walk(target):
        for name in dirs + files:
            os.utime(os.path.join(folder, name), (stamp, stamp), follow_symlinks=False)
    os.utime(target, (stamp, stamp))
    return target


def hermetic_environment(home):
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY") and not k.startswith("ARDOUR")
           and not k.startswith("XDG_")}
    env.update({
        "HOME": home,
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "LC_ALL": "C",
    })
    return env


def run_test(context, bundle):
    home = context["home"]
    bundle_copy = install_bundle(bundle, home)
    probe_folder = os.path.join(home, ".config", "ardour7", "scripts")
    os.makedirs(probe_folder)
    shutil.copy(os.path.join(context["scripts"], "signal_probe.lua"), probe_folder)

    uid = scan(context, bundle_copy)
    context["latency"] = reported_latency(context, bundle_copy)

    sessions = os.path.join(context["work"], "sessions")
    session_dir = os.path.join(sessions, "host")
    settings = [f"set:{name}={normalised!r}" for name, normalised, _ in SETTINGS]
    created = run_session("create", ["create", session_dir, SESSION_NAME, f"uid={uid}",
                                     f"rate={SESSION_RATE}"] + settings, context)
    check(created["listed"] is not None, "create: Ardour does not list the plug-in", created["log"])
    check_insert("create", created, context["latency"])
    for tag in ("initial", "set", "final"):
        check(tag in created["params"], f"create: no '{tag}' parameter report", created["log"])
        check_names(f"create ({tag})", created["params"][tag])
    check_runs("create", created, CREATE_PHASES)

    defaults = values_of(created["params"]["initial"])
    expected = list(defaults)
    set_indices = []
    for name, normalised, _ in SETTINGS:
        index = HOST_PARAMETER_NAMES.index(name)
        expected[index] = normalised
        set_indices.append(index)
    check(all(abs(defaults[i] - expected[i]) > 1e-3 for i in set_indices),
          "create: a value the test sets is the parameter's default, so its restore proves nothing")
    check_values("create, read back after setting", values_of(created["params"]["set"]), expected)
    check_values("create, after the audio phases", values_of(created["params"]["final"]), expected)
    check(created["saved"], "create: the session was not saved", created["log"])

    session_file = os.path.join(session_dir, SESSION_NAME + ".ardour")
    saved_state = plugin_state(session_file, uid)
    check_state_values("saved session", saved_state)
    print("saved session: the plug-in's state holds the values set through the host")

    # An untouched reload: what a user does.
    reloaded = run_session("reload", ["reload", session_dir, SESSION_NAME, f"uid={uid}",
                                      f"rate={SESSION_RATE}", "snapshot=reloaded"], context)
    check_insert("reload", reloaded, context["latency"])
    check("restored" in reloaded["params"], "reload: no parameter report", reloaded["log"])
    check_names("reload", reloaded["params"]["restored"])
    check_values("reload", values_of(reloaded["params"]["restored"]), expected)
    check_runs("reload", reloaded, RELOAD_PHASES)
    check_same_state("reload, saved again",
                     saved_state, plugin_state(os.path.join(session_dir, "reloaded.ardour"), uid))
    print("reload: parameters and the plug-in's whole state came back")

    # The same session with the host's own copies of the set values put back to the defaults.
    state_only_dir = os.path.join(sessions, "plugin-state-only")
    shutil.copytree(session_dir, state_only_dir)
    reset_host_copies(os.path.join(state_only_dir, SESSION_NAME + ".ardour"), uid, set_indices,
                      defaults)
    restored = run_session("reload from the plug-in state", [
        "reload", state_only_dir, SESSION_NAME, f"uid={uid}", f"rate={SESSION_RATE}",
        "snapshot=reloaded"], context)
    check("restored" in restored["params"], "reload from the plug-in state: no parameter report",
          restored["log"])
    check_values("reload from the plug-in state", values_of(restored["params"]["restored"]),
                 expected)
    check_runs("reload from the plug-in state", restored, RELOAD_PHASES)
    print("reload from the plug-in state: parameters came back")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bundle", required=True, help="the built .vst3 bundle")
    parser.add_argument("--reference-host", required=True,
                        help="the project's headless host, whose 'info' gives the reported latency")
    parser.add_argument("--scripts", default=here, help="folder of host_session.lua and signal_probe.lua")
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    options = parser.parse_args()

    lua = shutil.which("ardour7-lua")
    if lua is None:
        print("SKIPPED: ardour7-lua is not installed (scripts/setup.sh installs Debian's ardour)")
        return SKIPPED
    scanner = find_scanner()
    bundle = os.path.abspath(options.bundle)
    if scanner is None:
        print("FAILED: ardour7-lua is installed but Ardour's ardour-vst3-scanner is not found")
        return 1
    if not glob.glob(os.path.join(bundle, "Contents", "x86_64-linux", "*.so")):
        print(f"FAILED: {bundle} is not a built VST 3 bundle")
        return 1

    work = tempfile.mkdtemp(prefix="dz-ardour-")
    home = os.path.join(work, "home")
    os.makedirs(home)
    started = time.monotonic()
    context = {"lua": lua, "scanner": scanner, "scripts": os.path.abspath(options.scripts),
               "reference_host": os.path.abspath(options.reference_host),
               "work": work, "home": home, "env": hermetic_environment(home),
               "deadline": started + TEST_TIMEOUT}
    try:
        run_test(context, bundle)
    except Failure as failure:
        if failure.log:
            print("---- host output ----")
            print(failure.log.rstrip())
            print("---------------------")
        print(f"FAILED: {failure}")
        return 1
    finally:
        if options.keep:
            print(f"kept {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)
    print(f"PASSED in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
