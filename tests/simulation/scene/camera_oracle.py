# Float64 reference for the orbit camera: reads one camera per line from argv[1] and prints
# its eye, basis, matrices (column-major), projections and rays, one line per camera.
import sys
import numpy as np


def unit(v):
    n = np.linalg.norm(v)
    return v / n if n > 1e-9 else np.zeros(3)


def look_at(eye, target, up):
    f = unit(target - eye)
    s = unit(np.cross(f, up))
    u = np.cross(s, f)
    m = np.eye(4)
    m[0, :3], m[1, :3], m[2, :3] = s, u, -f
    m[0, 3], m[1, 3], m[2, 3] = -s @ eye, -u @ eye, f @ eye
    return m


def camera(row):
    t = row[0:3]
    dist, yaw, pitch, ortho, fov, w, h = row[3:10]
    eye = t + dist * np.array([np.cos(pitch) * np.sin(yaw), -np.cos(pitch) * np.cos(yaw),
                               np.sin(pitch)])
    if abs(pitch) <= np.pi / 2 - 1e-4:
        up = np.array([0.0, 0.0, 1.0])
    else:
        up = np.array([-np.sin(pitch) * np.sin(yaw), np.sin(pitch) * np.cos(yaw), np.cos(pitch)])
    fwd = unit(t - eye)
    right = unit(np.cross(fwd, up))
    bup = np.cross(right, fwd)
    aspect = w / h if h > 1 else w
    near = max(0.01 * dist, 0.1)
    far = 20 * dist + 1000
    p = np.zeros((4, 4))
    if ortho:
        hh = dist * np.tan(fov / 2)
        l, r, b, tp, n, f = -aspect * hh, aspect * hh, -hh, hh, -far, far
        p[0, 0], p[1, 1], p[2, 2] = 2 / (r - l), 2 / (tp - b), -2 / (f - n)
        p[0, 3], p[1, 3], p[2, 3], p[3, 3] = -(r + l) / (r - l), -(tp + b) / (tp - b), \
            -(f + n) / (f - n), 1
    else:
        c = np.tan(fov / 2)
        p[0, 0], p[1, 1] = 1 / c / aspect, 1 / c
        p[2, 2], p[3, 2], p[2, 3] = (far + near) / (near - far), -1, 2 * far * near / (near - far)
    v = look_at(eye, t, up)
    return dict(t=t, dist=dist, ortho=ortho, fov=fov, w=w, h=h, eye=eye, up=up, fwd=fwd,
                right=right, bup=bup, near=near, view=v, proj=p, vp=p @ v)


def transform(m, q):
    r = m @ np.append(q, 1.0)
    return r[:3] / r[3] if abs(r[3]) > 1e-12 else r[:3]


def to_screen(c, q):
    n = transform(c['vp'], q)
    return np.array([(n[0] * 0.5 + 0.5) * c['w'], (1 - (n[1] * 0.5 + 0.5)) * c['h']])


def screen_error(c, q):
    # Float32 rounding of the matrix entries and their product, carried to pixels.
    bound = (np.abs(c['proj']) @ np.abs(c['view'])) @ np.append(np.abs(q), 1.0)
    clip = c['vp'] @ np.append(q, 1.0)
    ndc = clip[:3] / clip[3]
    ndc_error = 4 * 2.0**-23 * (bound[:2] + np.abs(ndc[:2]) * bound[3]) / abs(clip[3])
    return ndc_error * np.array([c['w'], c['h']]) / 2


def unproject(c, x, y, depth):
    ndc = np.array([x / c['w'] * 2 - 1, 1 - y / c['h'] * 2, depth * 2 - 1])
    return transform(np.linalg.inv(c['vp']), ndc)


def depth_of(c, q):
    return (q - c['eye']) @ c['fwd']


def segment(c, a, b):
    if c['ortho']:
        return [1, *to_screen(c, a), *to_screen(c, b), *screen_error(c, a), *screen_error(c, b)]
    da, db = depth_of(c, a) - c['near'], depth_of(c, b) - c['near']
    if da <= 0 and db <= 0:
        return [0] * 9
    cr = a + (b - a) * da / (da - db)
    first = cr if da < 0 else a
    second = cr if (da > 0 and db < 0) else b
    return [1, *to_screen(c, first), *to_screen(c, second), *screen_error(c, first),
            *screen_error(c, second)]


def pixels_per_unit(c, q):
    t = np.tan(c['fov'] / 2)
    if c['ortho']:
        hv = 2 * c['dist'] * t
    else:
        d = depth_of(c, q)
        hv = t * (2e-6 if not d > 1e-6 else 2 * d)
    return 1e9 if hv <= 1e-9 else c['h'] / hv


out = []
for row in np.loadtxt(sys.argv[1], ndmin=2):
    c = camera(row)
    q, (sx, sy, sd), a, b = row[10:13], row[13:16], row[16:19], row[19:22]
    near = unproject(c, sx, sy, 0)
    far = unproject(c, sx, sy, 1)
    vals = [*c['eye'], *c['up'], *c['right'], *c['bup'], *c['fwd']]
    for m in (c['view'], c['proj'], c['vp']):
        vals += list(m.T.flatten())
    vals += list((np.abs(c['proj']) @ np.abs(c['view'])).T.flatten())
    vals += [*to_screen(c, q), *screen_error(c, q), *unproject(c, sx, sy, sd), *near, *unit(far - near),
             pixels_per_unit(c, q), *segment(c, a, b), np.linalg.cond(c['vp'])]
    out.append(' '.join(repr(float(x)) for x in vals))
print('\n'.join(out))
