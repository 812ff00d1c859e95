"""The picture of a pass schedule: per pass the draw-stress ratio against its limit, the shape
factor of the deformation zone, and the central-burst indicators (the largest mean stress on
the axis inside the die and the accumulated Cockcroft-Latham integral)."""
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

PICTURE_FILE = "schedule.png"


def write_schedule_png(path: str, frame, ratio_limit: float, title: str) -> str:
    """Draws the table frame of a schedule (drawing.schedule.COLUMNS) into path."""
    passes = frame["pass"].to_numpy()
    fig, axes = plt.subplots(1, 3, figsize=(14, 4.6), constrained_layout=True)
    ratio, delta, burst = axes

    over = frame["ratio_above_limit"].to_numpy(dtype=bool)
    ratio.bar(passes, frame["draw_stress_ratio"], color=["tab:red" if o else "tab:blue"
                                                         for o in over])
    ratio.axhline(ratio_limit, color="tab:red", linestyle="--",
                  label=f"limit {ratio_limit:g}")
    ratio.set_ylabel("draw-stress ratio σd / σ̄ exit (-)")
    ratio.set_title("Tearing: drawing stress over exit flow stress")
    ratio.legend(loc="upper left")

    delta.plot(passes, frame["delta"], "o-", color="tab:green")
    delta.axhline(2.0, color="grey", linestyle=":", label="Δ = 2")
    delta.set_ylabel("shape factor Δ = (α/r)(1+√(1−r))² (-)")
    delta.set_title("Deformation-zone shape")
    delta.set_ylim(bottom=0.0, top=max(2.5, 1.15 * float(frame["delta"].max())))
    delta.legend(loc="lower left")

    tensile = frame["axis_tensile"].to_numpy(dtype=bool)
    burst.plot(passes, frame["axis_mean_stress_max_MPa"], "s-", color="tab:purple",
               label="largest axis mean stress in the die")
    burst.scatter(passes[tensile], frame["axis_mean_stress_max_MPa"][tensile], s=120,
                  facecolors="none", edgecolors="tab:red", label="tensile: burst risk")
    burst.axhline(0.0, color="tab:red", linestyle="--", linewidth=0.8)
    low, high = burst.get_ylim()
    burst.set_ylim(min(low, -0.1 * abs(high)), max(high, 0.1 * abs(low)))
    burst.set_ylabel("axis mean stress (MPa, tension > 0)")
    burst.set_title("Central burst")
    damage = burst.twinx()
    damage.plot(passes, frame["cockcroft_latham_total"], "d--", color="tab:orange",
                label="Cockcroft–Latham, accumulated")
    damage.set_ylabel("Cockcroft–Latham ∫max(σ1,0)/σ̄ dε̄ (-)")
    lines = burst.get_legend_handles_labels()
    more = damage.get_legend_handles_labels()
    burst.legend(lines[0] + more[0], lines[1] + more[1], loc="upper center",
                 bbox_to_anchor=(0.5, -0.16), ncol=2, fontsize=8)

    for ax in axes:
        ax.set_xlabel("pass")
        ax.set_xticks(passes)
        ax.grid(alpha=0.3)
    fig.suptitle(title)
    fig.savefig(path, dpi=110)
    plt.close(fig)
    return path
