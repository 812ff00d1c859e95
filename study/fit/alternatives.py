"""Other material values that the measured curve cannot tell from the answer: two coatings
whose load-depth curves agree within the noise.

On the surrogate of the residual vector (study.fit.surrogate), least squares from starts
spread over the whole bounds box (a Latin hypercube, not only near the answer) finds the
minima of chi-square.  A minimum is an alternative (a distinct minimum) when its chi-square is
within the 95 % level of chi-square for d values of the answer's, it lies more than
SEPARATION covariance errors from the answer in some value, and chi-square rises above the
level on the straight path to the answer.

A valley that runs from the answer, of which the covariance (a quadratic) sees only the
start, gives its far ends: the points within the level farthest from the answer up and down
in each value, by constrained maximisations from the answer, kept where the straight path
from the answer stays within the level (a curved valley is followed as far as it is
straight).  The farthest of them, and the farthest on the opposite side of the answer, are
alternatives when they lie more than SEPARATION errors away and more than VALLEY_STRETCH
times as far as the quadratic puts the level (sqrt(level) errors).

A real run of each alternative confirms it (confirm); experiments supplied by the caller
(curves of other loadings, other indenters) tell which one would separate it from the answer
(separation).  plot_alternatives overlays the curves; report_lines and as_json record them.
"""
from dataclasses import dataclass, replace

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)
import numpy as np  # noqa: E402
from scipy.optimize import least_squares, minimize  # noqa: E402
from scipy.stats import chi2 as chi2_distribution  # noqa: E402
from scipy.stats import qmc  # noqa: E402

from study.fit.surrogate import box_of  # noqa: E402

STARTS = 16
LEVEL = 0.95
# An alternative lies more than this many covariance errors from the answer in some value.
SEPARATION = 3.0
# A valley's end lies this many times farther than the quadratic's level to count.
VALLEY_STRETCH = 1.5
# Minima closer than this fraction of the bounds box in every value are one.
SAME_POINT = 0.02
# Points on the straight path between two points on which chi-square is checked.
PATH_POINTS = 41
# An alternative this much below the answer's chi-square is a better minimum the least squares
# missed (less is within the surrogate's precision).
BETTER_MARGIN = 1.0
DISTINCT = "distinct minimum"
VALLEY = "far end of a valley from the answer"


@dataclass
class Alternative:
    point: np.ndarray           # the material values
    chi2: float                 # chi-square on the surrogate
    delta_chi2: float           # over the answer's chi-square on the surrogate
    errors_away: float          # largest distance from the answer in covariance errors
    value: int                  # the value in which it lies that far
    kind: str                   # DISTINCT or VALLEY
    real_chi2: float = None     # of a real run (confirm)
    real_delta_chi2: float = None
    confirmed: bool = None      # the real run is within the threshold too


@dataclass
class Search:
    alternatives: list          # of Alternative, lowest chi-square first
    starts: int
    threshold: float            # the rise of chi-square counted as within the noise
    answer_chi2: float          # on the surrogate


@dataclass
class Separation:
    distances: dict             # experiment name -> chi-square distance of the two curves
    best: str                   # the experiment with the largest distance
    threshold: float            # a distance above it tells them apart beyond the noise

    @property
    def separates(self):
        return self.distances[self.best] > self.threshold


def threshold_for(dimension, level=LEVEL):
    """The rise of chi-square within which d values are as good as the answer: the `level`
    quantile of the chi-square distribution with d degrees of freedom."""
    return float(chi2_distribution.ppf(level, dimension))


def errors_of(cov):
    errors = np.sqrt(np.clip(np.diag(np.asarray(cov, dtype=float)), 0.0, None))
    if np.any(errors <= 0):
        raise ValueError("alternatives: a value has no covariance error to measure "
                         "separations in")
    return errors


def minima(surrogate, low, high, starts, seed):
    """Minima of chi-square on the surrogate by least squares (in the scaled box) from
    `starts` points of a Latin hypercube over the box."""
    width = high - low
    found = []
    for start in qmc.LatinHypercube(d=len(low), seed=seed).random(starts):
        fit = least_squares(lambda u: np.ravel(surrogate.predict(low + u * width)), start,
                            bounds=(0.0, 1.0))
        found.append(low + fit.x * width)
    return found


def connected(surrogate, a, b, ceiling):
    """Whether chi-square stays at or below `ceiling` on the straight path from a to b."""
    path = a + np.linspace(0.0, 1.0, PATH_POINTS)[:, None] * (b - a)
    return bool(np.all(surrogate.chi2(path) <= ceiling))


def distinct_points(points, low, high):
    """The points less those within SAME_POINT of the box of an earlier one."""
    kept = []
    for point in points:
        if not any(np.all(np.abs(point - k) <= SAME_POINT * (high - low)) for k in kept):
            kept.append(point)
    return kept


def search(surrogate, best, cov, bounds, starts=STARTS, seed=0, threshold=None):
    """Alternatives to the answer `best` (with covariance `cov`) within `bounds` on the
    surrogate (anything with predict(point) -> residual vector and chi2(points)): the
    distinct minima found from `starts` starts over the box and the far ends of the answer's
    valley, each within `threshold` (default the 95 % level for d values) of the answer's
    chi-square and more than SEPARATION covariance errors from it."""
    best = np.asarray(best, dtype=float)
    low, high = box_of(bounds)
    errors = errors_of(cov)
    threshold = threshold_for(len(best)) if threshold is None else float(threshold)
    answer_chi2 = float(surrogate.chi2(best))
    ceiling = answer_chi2 + threshold
    found = sorted(minima(surrogate, low, high, starts, seed), key=lambda p: surrogate.chi2(p))
    candidates = [p for p in distinct_points(found, low, high)
                  if surrogate.chi2(p) <= ceiling
                  and np.max(np.abs(p - best) / errors) > SEPARATION]
    distinct = []
    for point in candidates:
        if connected(surrogate, best, point, ceiling):
            continue        # in the answer's valley: its far ends stand for it
        if not any(connected(surrogate, k, point, ceiling) for k in distinct):
            distinct.append(point)
    valley = far_ends(valley_extremes(surrogate, best, errors, low, high, ceiling), best,
                      errors, threshold)
    alternatives = [alternative(surrogate, point, best, answer_chi2, errors, kind)
                    for kind, points in ((DISTINCT, distinct), (VALLEY, valley))
                    for point in points]
    alternatives.sort(key=lambda a: a.chi2)
    return Search(alternatives, starts, threshold, answer_chi2)


def valley_extremes(surrogate, best, errors, low, high, ceiling):
    """The points within `ceiling` of chi-square farthest from the answer up and down in each
    value: maximisations (in the scaled box) of the distance in that value, from the answer,
    under chi-square <= ceiling."""
    width = high - low
    start = (best - low) / width
    within = {"type": "ineq",
              "fun": lambda u: ceiling - float(np.ravel(surrogate.chi2(low + u * width))[0])}
    ends = []
    for j in range(len(best)):
        for sign in (1.0, -1.0):
            fit = minimize(lambda u: -sign * (u[j] - start[j]) * width[j] / errors[j], start,
                           method="SLSQP", bounds=[(0.0, 1.0)] * len(best),
                           constraints=[within])
            point = low + np.clip(fit.x, 0.0, 1.0) * width
            # A step of the maximisation may jump into another minimum's basin; that is
            # no end of the answer's valley (and the search from the starts finds the other).
            if connected(surrogate, best, point, ceiling * (1 + 1e-6)):
                ends.append(point)
    return ends


def far_ends(points, best, errors, threshold):
    """Of the valley's extremes those more than SEPARATION errors from the answer and more
    than VALLEY_STRETCH times farther than a quadratic's level: the farthest, and the
    farthest on the opposite side of the answer."""
    def away(p):
        return np.max(np.abs(p - best) / errors)

    limit = max(SEPARATION, VALLEY_STRETCH * np.sqrt(threshold))
    far = [p for p in points if away(p) > limit]
    if not far:
        return []
    first = max(far, key=away)
    opposite = [p for p in far if np.dot((p - best) / errors, (first - best) / errors) < 0]
    return [first] + ([max(opposite, key=away)] if opposite else [])


def alternative(surrogate, point, best, answer_chi2, errors, kind):
    away = np.abs(point - best) / errors
    value = float(surrogate.chi2(point))
    return Alternative(point=point, chi2=value, delta_chi2=value - answer_chi2,
                       errors_away=float(np.max(away)), value=int(np.argmax(away)), kind=kind)


def confirm(alternatives, run, answer_chi2, threshold):
    """The alternatives checked by real runs: `run` takes a list of points and returns their
    residual vectors in noise units (the objective's residuals over the noise of each
    point), all in one batch; `answer_chi2` is the real chi-square of
    the answer.  An alternative is confirmed when its real chi-square is within `threshold`
    of the answer's; a failed run (residuals not finite) confirms nothing."""
    if not alternatives:
        return []
    residuals = run([tuple(float(v) for v in a.point) for a in alternatives])
    checked = []
    for a, r in zip(alternatives, residuals):
        r = np.asarray(r, dtype=float)
        real = float(np.sum(r ** 2)) if np.all(np.isfinite(r)) else float("nan")
        delta = real - answer_chi2
        checked.append(replace(a, real_chi2=real, real_delta_chi2=delta,
                               confirmed=bool(np.isfinite(real) and delta <= threshold)))
    return checked


def separation(best, alternatives, experiments, threshold):
    """For each alternative, the chi-square distance between its curve and the answer's in
    each experiment (`experiments`: name -> callable(point) -> curve in noise units), and the
    experiment that separates them most.  A distance above `threshold` tells them apart beyond
    the noise."""
    if not experiments:
        raise ValueError("alternatives: no experiment given to separate the alternatives by")
    answer = {name: np.asarray(f(best), dtype=float) for name, f in experiments.items()}
    result = []
    for a in alternatives:
        distances = {name: float(np.sum((np.asarray(f(a.point), dtype=float)
                                         - answer[name]) ** 2))
                     for name, f in experiments.items()}
        result.append(Separation(distances, max(distances, key=distances.get), threshold))
    return result


def plot_alternatives(path, measured, answer, alternatives, sigma=None, held=""):
    """The measured curve with the answer's and the alternatives' simulated curves (PNG):
    `measured` and `answer` are (depth in nm, load in mN), `alternatives` a list of (label,
    depth in nm, load in mN).  When all curves are at the measured depths a lower panel shows
    each simulated load minus the measured one, with the noise band +-`sigma` (mN) if given."""
    depth, load = (np.asarray(v, dtype=float) for v in measured)
    curves = [("answer", *answer)] + list(alternatives)
    same_depths = all(len(c[1]) == len(depth) and np.allclose(c[1], depth) for c in curves)
    rows = 2 if same_depths else 1
    figure, axes = plt.subplots(rows, 1, figsize=(7.0, 4.2 + 2.2 * (rows - 1)), sharex=True,
                                squeeze=False, gridspec_kw={"height_ratios": [2, 1][:rows]})
    top = axes[0, 0]
    top.plot(depth, load, "o", ms=3, color="black", label="measured")
    styles = ["-", "--", "-.", ":"]
    for k, (label, h, p) in enumerate(curves):
        top.plot(h, p, styles[k % len(styles)], lw=1.5, label=label)
        if same_depths:
            axes[1, 0].plot(h, np.asarray(p, dtype=float) - load, styles[k % len(styles)],
                            lw=1.2, color=f"C{k}")
    top.set_ylabel("load (mN)")
    top.legend(fontsize=8)
    top.set_title("Material values whose curves agree within the noise"
                  + (f"\n{held}" if held else ""), fontsize=10)
    if same_depths:
        bottom = axes[1, 0]
        if sigma is not None:
            band = np.broadcast_to(np.asarray(sigma, dtype=float), depth.shape)
            order = np.argsort(depth)
            bottom.fill_between(depth[order], -band[order], band[order], color="0.85",
                                label="±1σ noise")
            bottom.legend(fontsize=8)
        bottom.axhline(0.0, color="black", lw=0.8)
        bottom.set_ylabel("simulated − measured (mN)")
    axes[-1, 0].set_xlabel("depth (nm)")
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)


def _values(names, units, point):
    return ", ".join(f"{n} = {v:.5g} {u}".rstrip() for n, v, u in zip(names, point, units))


def report_lines(names, units, found, separations=None):
    """Lines of the fit report on the search (`found`, a Search; `separations` parallel to its
    alternatives, or None)."""
    if not found.alternatives:
        return [f"Other values within the noise: none found by the search from {found.starts} "
                f"starts over the bounds (chi-square within {found.threshold:.3g} of the "
                "answer's)"]
    lines = [f"Other values within the noise: {len(found.alternatives)} found by the search "
             f"from {found.starts} starts over the bounds (chi-square within "
             f"{found.threshold:.3g} of the answer's, more than {SEPARATION:g} covariance "
             "errors from it in some value); the curve does not tell them from the answer:"]
    for k, a in enumerate(found.alternatives):
        text = (f"  {_values(names, units, a.point)}: {a.kind}, {a.errors_away:.1f} errors of "
                f"{names[a.value]} away, chi-square {a.delta_chi2:+.3g} over the answer's on "
                "the surrogate")
        if a.confirmed is not None:
            verdict = "confirmed" if a.confirmed else "NOT confirmed"
            text += f"; a real run: {a.real_delta_chi2:+.3g}, {verdict}"
        lines.append(text)
        if separations is not None:
            lines.append("    " + separation_text(separations[k]))
    if any(a.delta_chi2 < -BETTER_MARGIN for a in found.alternatives):
        lines.append("  an alternative is BETTER than the answer on the surrogate: the least "
                     "squares ended in a local minimum")
    return lines


def separation_text(s):
    ranked = sorted(s.distances.items(), key=lambda item: -item[1])
    listed = ", ".join(f"{name} {distance:.3g}" for name, distance in ranked)
    if not s.separates:
        return (f"no experiment offered tells it from the answer beyond the noise "
                f"(chi-square distances: {listed})")
    return f"told apart best by {s.best} (chi-square distances: {listed})"


def _finite(value):
    return None if value is None or not np.isfinite(value) else float(value)


def as_json(names, units, found, separations=None):
    """The search and its alternatives as a JSON-ready dict."""
    entries = []
    for k, a in enumerate(found.alternatives):
        entry = {"values": {n: {"value": float(v), "unit": u}
                            for n, v, u in zip(names, a.point, units)},
                 "kind": a.kind, "chi2": a.chi2, "delta_chi2": a.delta_chi2,
                 "errors_away": a.errors_away, "most_separated_value": names[a.value],
                 "real_chi2": _finite(a.real_chi2),
                 "real_delta_chi2": _finite(a.real_delta_chi2),
                 "confirmed": a.confirmed}
        if separations is not None:
            s = separations[k]
            entry["separation"] = {"distances": s.distances, "best": s.best,
                                   "separates": s.separates}
        entries.append(entry)
    return {"starts": found.starts, "threshold": found.threshold,
            "answer_chi2": found.answer_chi2, "alternatives": entries}
