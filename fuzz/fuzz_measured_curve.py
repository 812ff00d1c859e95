"""Property-based fuzzing of the reader of measured load-depth records (post.measured_curve and
post.curve_reduction) with Hypothesis: records made from seed records by byte edits (bytes put
in, taken out or replaced, control bytes and decimal marks among them, lines doubled, cut or
swapped) and read and reduced with drawn options.  A record the reader cannot use must stop
with its MeasuredCurveError or SegmentError; any other exception, or an input that takes longer
than the time limit, is a finding.  A finding is kept as ARTIFACTS/measured_curve-<n>.txt with
the options beside it, and the run exits with status 1.

    python3 fuzz/fuzz_measured_curve.py SECONDS SEED_DIR ARTIFACT_DIR
"""
import json
import os
import pathlib
import shutil
import signal
import sys
import tempfile
import time
import traceback

from hypothesis import HealthCheck, Phase, given, settings
from hypothesis import strategies as st

TOP = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(TOP))

from post import measured_curve  # noqa: E402
from post.curve_reduction import reduce_record  # noqa: E402
from post.curve_segments import SegmentError  # noqa: E402

# Seconds one record may take to read and reduce (the 100 000-point record takes 0.2 s).
TIME_LIMIT = 20
# Examples per round of Hypothesis; rounds run until the time is up.
ROUND = 200
# Bytes that break numbers and lines: NUL and other controls, decimal marks, separators,
# signs, exponents, quotes, a byte-order mark, non-ASCII bytes.
SPECIAL = [b"\x00", b"\x01", b"\x1a", b"\x7f", b"\r", b"\n", b"\t", b",", b".", b";", b" ",
           b"-", b"+", b"e", b"E", b"inf", b"nan", b'"', b"#", b"\xef\xbb\xbf", b"\xff\xfe",
           b"\xb5", b"\xc2\xb5", b"1e999", b"0", b"9" * 40]


class Hang(Exception):
    pass


def _alarm(signum, frame):
    raise Hang(f"no answer within {TIME_LIMIT} s")


def edits():
    """A list of byte edits: (position fraction, kind, bytes)."""
    piece = st.one_of(st.sampled_from(SPECIAL), st.binary(min_size=1, max_size=8))
    edit = st.tuples(st.floats(0.0, 1.0), st.sampled_from(["insert", "delete", "replace",
                                                            "double line", "cut", "swap"]),
                     piece, st.integers(1, 400))
    return st.lists(edit, max_size=6)


def apply(data, changes):
    for where, kind, piece, size in changes:
        at = int(where * len(data))
        if kind == "insert":
            data = data[:at] + piece + data[at:]
        elif kind == "delete":
            data = data[:at] + data[at + size:]
        elif kind == "replace":
            data = data[:at] + piece + data[at + len(piece):]
        elif kind == "cut":
            data = data[:at]
        else:
            lines = data.split(b"\n")
            k = min(int(where * len(lines)), len(lines) - 1)
            if kind == "double line":
                lines[k:k] = [lines[k]] * min(size, 50)
            elif k + 1 < len(lines):
                lines[k], lines[k + 1] = lines[k + 1], lines[k]
            data = b"\n".join(lines)
    return data


def options():
    column = st.one_of(st.none(), st.integers(-1, 5), st.sampled_from(["depth", "Load", "x"]))
    return st.fixed_dictionaries({
        "depth": column, "load": column, "time": column,
        "skip": st.integers(-2, 30),
        "depth_unit": st.sampled_from(["", "nm", "um", "furlong"]),
        "load_unit": st.sampled_from(["", "mN", "uN", "N"]),
        "points": st.one_of(st.integers(-1, 200), st.just(10 ** 12)),
        "drift": st.one_of(st.none(), st.just("hold"),
                           st.floats(allow_nan=True, allow_infinity=True)),
        "offset": st.floats(allow_nan=True, allow_infinity=True),
    })


def run(seconds, seeds, artifacts):
    folder = pathlib.Path(tempfile.mkdtemp(prefix="fuzz_measured_curve_"))
    path = folder / "record.txt"
    found = []
    executed = [0]

    # Generation only: shrinking a finding could outlast the time given; the finding is kept
    # as it was found.
    @settings(max_examples=ROUND, deadline=None, database=None, derandomize=False,
              phases=[Phase.generate], suppress_health_check=list(HealthCheck))
    @given(st.sampled_from(seeds), edits(), options())
    def check(seed, changes, chosen):
        data = apply(seed, changes)
        path.write_bytes(data)
        executed[0] += 1
        signal.alarm(TIME_LIMIT)
        try:
            record = measured_curve.read(path, chosen["depth"], chosen["load"], chosen["time"],
                                         chosen["skip"], chosen["depth_unit"],
                                         chosen["load_unit"])
            reduce_record(record, chosen["points"], chosen["drift"], chosen["offset"])
        except (measured_curve.MeasuredCurveError, SegmentError):
            pass
        except Exception:
            if not found:
                found.append((data, chosen, traceback.format_exc()))
            raise
        finally:
            signal.alarm(0)

    signal.signal(signal.SIGALRM, _alarm)
    end = time.monotonic() + seconds
    try:
        while time.monotonic() < end and not found:
            try:
                check()
            except Exception:  # noqa: BLE001 - the finding is kept below
                pass
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"stat::number_of_executed_units: {executed[0]}")
    if not found:
        print("no finding")
        return 0
    data, chosen, trace = found[0]
    artifacts.mkdir(parents=True, exist_ok=True)
    stem = artifacts / f"measured_curve-{int(time.time())}"
    stem.with_suffix(".txt").write_bytes(data)
    stem.with_suffix(".json").write_text(json.dumps(chosen, default=str))
    print(f"finding kept as {stem}.txt (options {stem}.json):\n{trace}", file=sys.stderr)
    return 1


def main(argv):
    seconds, seed_dir, artifacts = float(argv[1]), pathlib.Path(argv[2]), pathlib.Path(argv[3])
    seeds = [p.read_bytes() for p in sorted(seed_dir.iterdir()) if p.is_file()]
    if not seeds:
        print(f"{seed_dir}: no seed records", file=sys.stderr)
        return 2
    os.environ.setdefault("MPLBACKEND", "Agg")
    return run(seconds, seeds, artifacts)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
