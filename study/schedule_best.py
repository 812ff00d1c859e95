"""The answer of a study of drawing pass schedules: among the cases that ran, the schedule
whose passes all stay below the draw-stress ratio limit (`feasible`) with the least total
drawing work (`work_MJ_m3`, the sum of the drawing stresses: the work per volume of drawn
wire), with its worst pass and the central-burst indicators, so that the choice is seen with
what it risks."""
import pandas as pd

BEST_FILE = "best_schedule.csv"
SHOWN = ("work_MJ_m3", "ratio_max", "worst_pass", "burst_passes", "axis_mean_stress_max_MPa",
         "cockcroft_latham_total")


def ranking(frame: pd.DataFrame, names) -> pd.DataFrame:
    """The feasible cases that ran, least work first: the varied values and SHOWN."""
    ok = frame[(frame["status"] == "ok") & frame["feasible"].fillna(False).astype(bool)]
    return ok.sort_values("work_MJ_m3", kind="stable")[["hash", *names, *SHOWN]]


def lines(frame: pd.DataFrame, names) -> list:
    """The printed answer: the best schedule and how many cases stay below the limit."""
    ranked = ranking(frame, names)
    ran = int((frame["status"] == "ok").sum())
    if ranked.empty:
        return [f"No schedule keeps every pass below the draw-stress ratio limit ({ran} ran)."]
    best = ranked.iloc[0]
    varied = ", ".join(f"{name} = {best[name]:g}" for name in names)
    text = [f"{len(ranked)} of {ran} schedules keep every pass below the draw-stress ratio "
            "limit; the least drawing work:",
            f"  {varied}: work {best['work_MJ_m3']:.1f} MJ/m^3, worst pass "
            f"{int(best['worst_pass'])} at ratio {best['ratio_max']:.3f}, "
            f"Cockcroft-Latham {best['cockcroft_latham_total']:.3f}"]
    if best["burst_passes"]:
        text.append(f"  WARNING: {int(best['burst_passes'])} of its passes have tensile mean "
                    f"stress on the axis in the die (up to {best['axis_mean_stress_max_MPa']:.1f}"
                    " MPa): central-burst risk")
    return text
