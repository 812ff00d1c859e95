"""The results of a study: DIR/results.csv, the optimum table and the plots in DIR/plots/.

One row per case: the case hash, every varied parameter, status, message, run time and the
outputs; the columns carry their units (`columns`).  On a grid of varied values the optimum of
one result over one varied value at each value of the others (`optimum`) is written as
DIR/optimum_<value>.csv: by default, for the drawing process, the die half-angle of the lowest
drawing stress res1.  A study of one varied parameter gets a plot per output against it, one of
two a map per output (`maps`); an output that is the same in every case gets none and is listed
as constant.  `read` reads a table back with the names and units used inside the package.
"""
import dataclasses
import pathlib

import pandas as pd

from study import cases, columns, maps, optimum

from post import material_terms

RESULTS_FILE = "results.csv"
PLOTS = "plots"
FIXED = ("hash", "status", "exit_code", "message", "run_time")
# An output named like a column of every case is renamed in the table.
_RENAMED_OUTPUTS = {"status": "iteration_status"}
STATUS_CLASSES = "iteration_status"
STUDY_MARKER = "study.json"      # the study directory's program and base input
FAILED = "failed"
# The iteration status of a drawing step: its classes and how the summary names them.
_STATUS_WORDS = (("settled", "settled"), ("flow_unsettled", "flow unsettled"),
                 ("strain_frozen", "strain frozen"))


@dataclasses.dataclass
class Written:
    """What `write` wrote: the table (internal names and units), the files, the optimum table
    and what it optimises (or None), and the outputs that are constant over the cases that ran
    (name -> value)."""

    frame: pd.DataFrame
    files: list
    optimum: object = None
    seek: object = None
    constant: dict = dataclasses.field(default_factory=dict)


def table(names, cases, records, materials=None):
    """The results table of the cases (dicts of the varied values) and their records;
    materials: per case, the material columns (E, yield and Et of both materials, a term that
    is itself varied left out, since its column is the varied value's) placed
    after the varied values."""
    if materials:
        materials = [{key: value for key, value in columns_of.items()
                      if key.removesuffix("_MPa") not in names} for columns_of in materials]
    rows = []
    for k, (values, record) in enumerate(zip(cases, records)):
        row = {"hash": record["hash"]}
        row.update({name: values[name] for name in names})
        row.update(materials[k] if materials else {})
        row.update({key: record[key] for key in FIXED[1:]})
        row.update({_RENAMED_OUTPUTS.get(key, key): value
                    for key, value in record["outputs"].items()})
        rows.append(row)
    frame = pd.DataFrame(rows)
    leading = ["hash"] + list(names) + list(materials[0] if materials else ()) \
        + list(FIXED[1:])
    for column in leading:
        if column not in frame:
            frame[column] = pd.Series(dtype=object)
    outputs = [c for c in frame.columns if c not in leading]
    for column in outputs + ["exit_code"]:
        # Counts and flags stay whole numbers and flags where a failed case has none.
        kinds = {type(row[column]) for row in rows if row.get(column) is not None}
        if kinds == {bool}:
            frame[column] = frame[column].astype("boolean")
        elif kinds == {int}:
            frame[column] = frame[column].astype("Int64")
    return frame[leading + outputs]


def output_columns(frame, names):
    """The output columns of a results table that hold a value in some case: numbers, flags
    and the status classes (not free texts)."""
    out = []
    for column in frame.columns:
        series = frame[column]
        if column in FIXED or column in names or column in material_terms.COLUMNS \
                or not series.notna().any():
            continue
        if not pd.api.types.is_numeric_dtype(series) and not pd.api.types.is_bool_dtype(
                series) and column != STATUS_CLASSES:
            continue
        out.append(column)
    return out


def default_seek(program, names):
    """What the optimum table optimises when the study file does not say: for the drawing
    process with the die half-angle varied, the lowest drawing stress over it."""
    if program == "drawing" and "alpha_deg" in names:
        return optimum.Seek("res1", "alpha_deg", "min")
    return None


def write(study_dir, names, cases, records, grid=True, program=None, base=None, seek=None,
          materials=None):
    """Writes results.csv, the optimum table and the plots; base: the full base values (for
    the titles); seek: what to optimise (default: `default_seek`); materials: per case, the
    material columns of `table`."""
    study_dir = pathlib.Path(study_dir)
    frame = table(names, cases, records, materials)
    columns.in_units(frame, program).to_csv(study_dir / RESULTS_FILE, index=False)
    out = Written(frame, [study_dir / RESULTS_FILE])
    ok = frame[frame["status"] == "ok"]
    if program == "schedule" and "feasible" in frame:
        from study.schedule_best import BEST_FILE, ranking
        columns.in_units(ranking(frame, names), program).to_csv(study_dir / BEST_FILE,
                                                               index=False)
        out.files.append(study_dir / BEST_FILE)
    seek = seek or default_seek(program, names)
    if grid and seek is not None and seek.result in ok and len(ok):
        out.seek = seek
        out.optimum = optimum.table(ok, names, seek)
        path = study_dir / f"optimum_{seek.over}.csv"
        columns.in_units(out.optimum, program).to_csv(path, index=False)
        out.files.append(path)
    if not len(ok) or len(names) > 2:
        return out
    folder = study_dir / PLOTS
    folder.mkdir(exist_ok=True)
    held = maps.held_words(program, base, names)
    shown = columns.in_units(frame, program)
    ok_shown, failed_shown = shown[frame["status"] == "ok"], shown[frame["status"] != "ok"]
    best = columns.in_units(out.optimum, program) if out.optimum is not None else None
    column_of = dict(zip(frame.columns, shown.columns))
    axes = [column_of[name] for name in _axis_order(names, out.seek)]
    for name in output_columns(ok, names):
        value = maps.constant_value(ok[name])
        if value is not None and len(ok) > 1:
            out.constant[name] = value
            continue
        column = column_of[name]
        marked = best.rename(columns=column_of) if best is not None \
            and name == out.seek.result else None
        file = folder / (("map_" if len(names) == 2 else "") + _file_name(name))
        if len(names) == 1:
            out.files.append(maps.line_plot(file, ok_shown, failed_shown, axes[0], column,
                                            program, held, marked))
        else:
            out.files.append(maps.map_plot(file, ok_shown, failed_shown, axes[0], axes[1],
                                           column, program, held, grid, marked))
    return out


def _axis_order(names, seek):
    """The varied values along the axes: the one optimised over first."""
    if seek is not None and seek.over in names:
        return [seek.over] + [name for name in names if name != seek.over]
    return list(names)


def _file_name(column):
    return column.replace(".", "_") + ".png"


def label(name, program=None):
    """Axis label with unit of a parameter or output (its internal name or column name)."""
    return columns.label(name, program)


def read(path, program=None, **options):
    """A table a study wrote (results.csv or an optimum table), with the names and units used
    inside the package (lengths in mm).  program: whose names (default: the program of the
    study directory that holds the table); options go to pandas.read_csv."""
    path = pathlib.Path(path)
    marker = path.parent / STUDY_MARKER
    if program is None and marker.is_file():
        program = cases.read_json(marker).get("program")
    return columns.from_units(pd.read_csv(path, **options), program)


def summary(frame):
    """One line: cases, finished, failed; for cases that report an iteration status, how many
    settled, did not settle their flow, or stopped with a frozen strain or thermal criterion,
    and how many cut strain traces."""
    failed = int((frame["status"] == FAILED).sum())
    text = f"{len(frame)} cases: {len(frame) - failed} ok, {failed} failed"
    if STATUS_CLASSES in frame and frame[STATUS_CLASSES].notna().any():
        counts = [f"{int((frame[STATUS_CLASSES] == key).sum())} {word}"
                  for key, word in _STATUS_WORDS]
        if "trace_cut" in frame:
            counts.append(f"{int(frame['trace_cut'].fillna(False).astype(bool).sum())} "
                          "trace cut")
        text += "; iteration status: " + ", ".join(counts)
    return text


def unsettled(frame):
    """The rows of the cases that ran but whose iteration did not settle (flow unsettled or
    strain frozen)."""
    if STATUS_CLASSES not in frame:
        return frame.iloc[0:0]
    return frame[frame[STATUS_CLASSES].isin([key for key, _ in _STATUS_WORDS[1:]])]
