"""Distances between polylines for the vector import oracles."""

import itertools

import numpy as np
from scipy.spatial import cKDTree


def segment_distances(a, p, q):
    d = q - p
    ll = np.maximum(np.einsum("ij,ij->i", d, d), 1e-300)
    t = np.clip(np.einsum("ij,ij->i", a - p, d) / ll, 0, 1)
    return np.linalg.norm(a - (p + d * t[:, None]), axis=1)


def directed(a, b, limit):
    """The largest distance from a point of a to the polyline b, exact wherever it matters: the
    segments beside each point's nearest vertex give an upper bound, and a point whose bound
    exceeds half the limit is measured against every segment that can be nearer."""
    a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
    if len(b) == 1:
        return float(np.max(np.linalg.norm(a - b[0], axis=1)))
    tree = cKDTree(b)
    dv, idx = tree.query(a)
    best = np.full(len(a), np.inf)
    for off in (-1, 0):
        i0 = np.clip(idx + off, 0, len(b) - 2)
        best = np.minimum(best, segment_distances(a, b[i0], b[i0 + 1]))
    loose = np.nonzero(best > limit / 2)[0]
    if len(loose):
        p, q = b[:-1], b[1:]
        halves = np.linalg.norm(q - p, axis=1) / 2
        # A segment nearer than a point's bound has its middle within the bound plus its own
        # half length. The segments go in classes of about equal length, so that a few long
        # ones do not widen the search among the many short ones.
        classes = np.floor(np.log2(np.maximum(halves, 1e-300)))
        reach = np.maximum(best[loose], dv[loose]) * (1 + 1e-9) + 1e-12
        for c in np.unique(classes):
            members = np.nonzero(classes == c)[0]
            mids = cKDTree((p[members] + q[members]) / 2)
            half = float(np.max(halves[members])) * (1 + 1e-9)
            near = mids.query_ball_point(a[loose], reach + half, return_sorted=False)
            counts = np.fromiter((len(n) for n in near), dtype=np.intp, count=len(near))
            if not counts.any():
                continue
            segs = members[np.fromiter(itertools.chain.from_iterable(near), dtype=np.intp,
                                       count=int(counts.sum()))]
            d = segment_distances(np.repeat(a[loose], counts, axis=0), p[segs], q[segs])
            hit = counts > 0
            firsts = np.concatenate([[0], np.cumsum(counts)[:-1]])[hit]
            best[loose[hit]] = np.minimum(best[loose[hit]], np.minimum.reduceat(d, firsts))
    return float(np.max(best))


def hausdorff(a, b, limit):
    """The Hausdorff distance of two polylines, exact where it decides against the limit."""
    return max(directed(a, b, limit), directed(b, a, limit))
