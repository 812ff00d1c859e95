"""How sure the fitted values are beyond the covariance: samples of the posterior of the
material values, proportional to exp(-chi-square / 2) with a flat prior inside the bounds
(zero outside), drawn by the affine-invariant ensemble sampler on a surrogate of the residual
vector (study.fit.surrogate), so that no sample costs a finite-element run.

The walkers move by differential evolution (a step along the difference of two other
walkers, now and then a snooker step), affine-invariant like the stretch move: on the
strongly correlated, curved posteriors of a yield stress, a hardening modulus and a depth
offset it has half the stretch move's autocorrelation time (60 against 130 steps; 14 against
33 on a Gaussian of three values correlated as those).

From the samples: the median and the 68 % and 95 % credible intervals of each value, and the
ratio of its posterior standard deviation to its error from the covariance (near 1 where the
objective is quadratic around the answer; far from 1 where it is not, or where a bound cuts
the posterior).  The corner plot shows the samples, the report lines and the JSON record
them.
"""
from dataclasses import dataclass

import emcee
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)
import numpy as np  # noqa: E402
from scipy.ndimage import gaussian_filter  # noqa: E402

from study.fit.surrogate import box_of  # noqa: E402

WALKERS = 32
# The ensemble's autocorrelation time is some 15 steps on a Gaussian of a few values and up to
# some 60 on a curved valley, and a reliable estimate of it needs RELIABLE_LENGTH times that.
STEPS = 4000
# The walkers start within this fraction of the covariance's standard errors of the answer.
START_SPREAD = 0.1
START_CAP = 0.1
# An estimate of the autocorrelation time is reliable on a chain this many times longer.
RELIABLE_LENGTH = 50
# Burn-in and thinning in autocorrelation times.
BURN_TIMES = 3.0
THIN_TIMES = 0.5
LEVELS = {"68": (15.865525393145708, 84.13447460685429),
          "95": (2.2750131948179195, 97.72498680518208)}
# A posterior sd off the covariance error by more than this factor is worth a line.
RATIO_NOTE = 1.5


@dataclass
class Posterior:
    samples: np.ndarray     # (n, d) after burn-in, thinned
    median: np.ndarray      # (d,)
    interval68: np.ndarray  # (d, 2)
    interval95: np.ndarray  # (d, 2)
    sd: np.ndarray          # (d,) posterior standard deviation
    ratio: np.ndarray       # (d,) sd over the covariance error (nan where there is none)
    tau: np.ndarray         # (d,) autocorrelation time in steps (nan where not estimated)
    burn: int
    thin: int
    reliable: bool          # the chain is long enough for its autocorrelation time
    acceptance: float
    walkers: int
    steps: int


def moves():
    """The walkers' moves: differential evolution, a snooker step one time in five."""
    return [(emcee.moves.DEMove(), 0.8), (emcee.moves.DESnookerMove(), 0.2)]


def start_ball(best, cov, bounds, walkers, rng):
    """Starting points of the walkers: the answer plus START_SPREAD standard errors drawn from
    the covariance, mirrored at a bound they cross (an answer at a bound starts its walkers
    inside the box, all distinct) and clipped to the box.  An error wider than START_CAP of
    the box (a value the curve hardly determines) is taken as START_CAP of it, keeping the
    correlations, so that mirroring keeps every walker inside and apart."""
    best = np.asarray(best, dtype=float)
    low, high = box_of(bounds)
    cov = np.asarray(cov, dtype=float)
    errors = np.sqrt(np.clip(np.diag(cov), 0.0, None))
    shrink = np.minimum(1.0, START_CAP * (high - low) / np.where(errors > 0, errors, 1.0))
    variances, axes = np.linalg.eigh(cov * np.outer(shrink, shrink))
    root = axes * np.sqrt(np.clip(variances, 0.0, None))
    start = best + START_SPREAD * rng.standard_normal((walkers, len(best))) @ root.T
    start = np.where(start < low, 2 * low - start, start)
    start = np.where(start > high, 2 * high - start, start)
    return np.clip(start, low, high)


def log_posterior(surrogate, low, high):
    """Log-posterior of a batch of points: -chi-square / 2 inside the box, -inf outside."""
    def value(points):
        points = np.atleast_2d(points)
        inside = np.all((points >= low) & (points <= high), axis=1)
        out = np.full(len(points), -np.inf)
        if np.any(inside):
            out[inside] = -0.5 * np.asarray(surrogate.chi2(points[inside]), dtype=float)
        return out
    return value


def autocorrelation(sampler, steps):
    """Autocorrelation time of each value (nan where it cannot be estimated) and whether the
    chain is at least RELIABLE_LENGTH times longer."""
    try:
        tau = np.asarray(sampler.get_autocorr_time(tol=0, quiet=True), dtype=float)
    except (emcee.autocorr.AutocorrError, ValueError, FloatingPointError):
        tau = np.full(sampler.ndim, np.nan)
    reliable = bool(np.all(np.isfinite(tau)) and steps >= RELIABLE_LENGTH * np.max(tau))
    return tau, reliable


def burn_and_thin(tau, steps):
    """Steps dropped at the start and the thinning, from the autocorrelation time; half the
    chain and no thinning when the time is unknown."""
    if not np.all(np.isfinite(tau)):
        return steps // 2, 1
    longest = float(np.max(tau))
    burn = min(int(np.ceil(BURN_TIMES * longest)), steps // 2)
    return burn, max(1, int(THIN_TIMES * longest))


def summary(samples, stderr):
    """Median, 68 % and 95 % intervals, sd and the ratio of sd to the covariance errors."""
    sd = np.std(samples, axis=0, ddof=1)
    errors = np.array([np.nan if e is None or e <= 0 else e for e in stderr], dtype=float)
    return dict(median=np.median(samples, axis=0),
                interval68=np.percentile(samples, LEVELS["68"], axis=0).T,
                interval95=np.percentile(samples, LEVELS["95"], axis=0).T,
                sd=sd, ratio=sd / errors)


def sample(surrogate, best, cov, bounds, walkers=WALKERS, steps=STEPS, seed=0):
    """Samples of the posterior exp(-chi2 / 2) (flat prior inside `bounds`) by an ensemble of
    `walkers` over `steps` steps started around `best` from `cov`.  `surrogate` is anything
    with chi2(points (n x d)) -> (n,): a study.fit.surrogate.Surrogate, or for a cheap model
    the model itself.  The ratio compares with the errors of `cov`: a covariance scaled up by
    a reduced chi-square above 1 (a model that misses more than the noise) makes it smaller by
    the square root of that, since exp(-chi2 / 2) knows only the noise."""
    best = np.asarray(best, dtype=float)
    low, high = box_of(bounds)
    d = len(best)
    if cov is None:
        raise ValueError("posterior: the answer has no covariance to start the walkers from")
    if walkers < 2 * d:
        raise ValueError(f"posterior: {walkers} walkers are too few for {d} values "
                         f"(at least {2 * d})")
    rng = np.random.default_rng(seed)
    sampler = emcee.EnsembleSampler(walkers, d, log_posterior(surrogate, low, high),
                                    moves=moves(), vectorize=True)
    sampler.random_state = np.random.RandomState(seed).get_state()
    sampler.run_mcmc(start_ball(best, cov, bounds, walkers, rng), steps, progress=False)
    tau, reliable = autocorrelation(sampler, steps)
    burn, thin = burn_and_thin(tau, steps)
    samples = sampler.get_chain(discard=burn, thin=thin, flat=True)
    stderr = np.sqrt(np.clip(np.diag(np.asarray(cov, dtype=float)), 0.0, None))
    return Posterior(samples=samples, tau=tau, burn=burn, thin=thin, reliable=reliable,
                     acceptance=float(np.mean(sampler.acceptance_fraction)), walkers=walkers,
                     steps=steps, **summary(samples, stderr))


def _label(name, unit):
    return f"{name} ({unit})" if unit else name


def density_levels(counts, fractions=(0.95, 0.68)):
    """Levels of a 2-D histogram that enclose the given fractions of its counts (the highest
    bins first), ascending as contour wants them."""
    ordered = np.sort(counts.ravel())[::-1]
    cumulative = np.cumsum(ordered) / ordered.sum()
    levels = [ordered[min(np.searchsorted(cumulative, f), len(ordered) - 1)]
              for f in fractions]
    return np.unique(levels)


def plot_corner(path, names, units, samples, best, truth=None, held=""):
    """Corner plot of the samples (PNG): histograms of each value on the diagonal, the samples
    of each pair below with the contours enclosing 68 % and 95 % of them, the answer (the
    least-squares best point) marked in red and, when given, the true values in green."""
    samples = np.asarray(samples, dtype=float)
    d = samples.shape[1]
    size = 2.4 * d + 0.8
    figure, axes = plt.subplots(d, d, figsize=(size, size), squeeze=False)
    for i in range(d):
        for j in range(d):
            ax = axes[i, j]
            if j > i:
                ax.axis("off")
                continue
            if i == j:
                ax.hist(samples[:, i], bins=40, color="0.55", histtype="stepfilled")
                ax.axvline(best[i], color="red", lw=1.2)
                if truth is not None:
                    ax.axvline(truth[i], color="green", lw=1.2, ls="--")
                ax.set_yticks([])
            else:
                pair_panel(ax, samples[:, j], samples[:, i], (best[j], best[i]),
                           None if truth is None else (truth[j], truth[i]))
            if i == d - 1:
                ax.set_xlabel(_label(names[j], units[j]))
            else:
                ax.set_xticklabels([])
            if j == 0 and i > 0:
                ax.set_ylabel(_label(names[i], units[i]))
            elif j > 0:
                ax.set_yticklabels([])
            ax.tick_params(labelsize=7)
            for label in ax.get_xticklabels():
                label.set_rotation(40)
    handles = [plt.Line2D([], [], color="red", marker="x", lw=1.2, label="least-squares answer")]
    if truth is not None:
        handles.append(plt.Line2D([], [], color="green", ls="--", marker="+",
                                  label="true values"))
    handles.append(plt.Line2D([], [], color="navy", label="68 % and 95 % of the samples"))
    # The legend goes into the empty top-right panel; with one value onto its histogram.
    axes[0, -1].legend(handles=handles, loc="upper right", fontsize=8, frameon=False)
    figure.suptitle(f"Posterior of the fitted values ({len(samples)} samples)"
                    + (f"\n{held}" if held else ""), fontsize=10)
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)


def pair_panel(ax, x, y, best, truth):
    """Samples of one pair of values: points, the 68 % / 95 % contours of their density and
    the marks of the answer and the truth."""
    ax.plot(x, y, ".", ms=1.5, color="0.6", alpha=0.4, rasterized=True)
    counts, xe, ye = np.histogram2d(x, y, bins=30)
    counts = gaussian_filter(counts, 1.0)    # contours of the density, not of the bins' noise
    if counts.sum() > 0 and len(np.unique(x)) > 1 and len(np.unique(y)) > 1:
        centres = 0.5 * (xe[1:] + xe[:-1]), 0.5 * (ye[1:] + ye[:-1])
        ax.contour(*centres, counts.T, levels=density_levels(counts), colors="navy",
                   linewidths=(0.8, 1.2))
    ax.plot(*best, "x", color="red", ms=9, mew=2)
    if truth is not None:
        ax.plot(*truth, "+", color="green", ms=11, mew=2)


def _number(value):
    return f"{value:.5g}"


def report_lines(names, units, result, stderr):
    """Lines of the fit report on the posterior: how it was sampled, then per value the
    median, the 68 % and 95 % intervals and the posterior sd over the covariance error."""
    lines = [f"Posterior (flat prior within the bounds, chi-square of the surrogate): "
             f"{result.walkers} walkers x {result.steps} steps, burn-in {result.burn}, "
             f"thinned by {result.thin}, {len(result.samples)} samples, "
             f"acceptance {result.acceptance:.2f}"]
    if not result.reliable:
        known = result.tau[np.isfinite(result.tau)]
        longest = f" (up to {np.max(known):.0f} steps)" if len(known) else ""
        lines.append(f"  the chain is shorter than {RELIABLE_LENGTH} autocorrelation times"
                     f"{longest}: the intervals are rough; sample longer")
    width = max(len(n) for n in names)
    for j, (name, unit) in enumerate(zip(names, units)):
        low68, high68 = result.interval68[j]
        low95, high95 = result.interval95[j]
        text = (f"  {name:<{width}}  median {_number(result.median[j])} {unit}, "
                f"68 % [{_number(low68)}, {_number(high68)}], "
                f"95 % [{_number(low95)}, {_number(high95)}]; "
                f"sd {_number(result.sd[j])} {unit}")
        if np.isfinite(result.ratio[j]):
            text += f" = {result.ratio[j]:.2f} x the covariance error {_number(stderr[j])}"
        lines.append(text)
        if np.isfinite(result.ratio[j]) and not 1 / RATIO_NOTE <= result.ratio[j] <= RATIO_NOTE:
            wider = "wider" if result.ratio[j] > 1 else "narrower"
            lines.append(f"  {'':<{width}}  the posterior of {name} is {wider} than the "
                         "covariance says: the objective is not quadratic there, or a bound "
                         "cuts it")
    return lines


def _finite(value):
    value = float(value)
    return value if np.isfinite(value) else None


def as_json(names, units, result, stderr):
    """The posterior's summary as a JSON-ready dict."""
    values = {}
    for j, (name, unit) in enumerate(zip(names, units)):
        values[name] = {"unit": unit, "median": float(result.median[j]),
                        "interval68": [float(v) for v in result.interval68[j]],
                        "interval95": [float(v) for v in result.interval95[j]],
                        "sd": float(result.sd[j]),
                        "covariance_error": None if stderr[j] is None else float(stderr[j]),
                        "sd_over_covariance_error": _finite(result.ratio[j]),
                        "autocorrelation_steps": _finite(result.tau[j])}
    return {"walkers": result.walkers, "steps": result.steps, "burn_in": result.burn,
            "thin": result.thin, "samples": len(result.samples),
            "acceptance": result.acceptance, "reliable": result.reliable, "values": values}
