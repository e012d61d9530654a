"""Distances between polylines for the vector import oracles."""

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
        mids = cKDTree((p + q) / 2)
        half = float(np.max(np.linalg.norm(q - p, axis=1))) / 2
        for k in loose:
            near = mids.query_ball_point(a[k], dv[k] + half)
            if near:
                near = np.array(near)
                best[k] = min(best[k], float(np.min(segment_distances(
                    np.repeat(a[k:k + 1], len(near), axis=0), p[near], q[near]))))
    return float(np.max(best))


def hausdorff(a, b, limit):
    """The Hausdorff distance of two polylines, exact where it decides against the limit."""
    return max(directed(a, b, limit), directed(b, a, limit))
