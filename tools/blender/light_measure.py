"""Figures of a saver picture against a Cycles reference of the same view.

  python3 light_measure.py REFERENCE.png SAVER.png [MASK.png]

One JSON line: mean luminance ratio (saver / reference), luminance correlation, clipped shares (as
light_compare.py computes them), and with a mask from light_masks.py: the ratio on the furniture (red)
and the under-furniture contrast (green mean / blue mean) of each picture.
"""
import sys, json
import numpy as np
from PIL import Image
from scipy.ndimage import gaussian_filter

def linear(path):
    a = np.asarray(Image.open(path).convert('RGB')).astype(np.float64) / 255.0
    return np.where(a <= 0.04045, a / 12.92, ((a + 0.055) / 1.055) ** 2.4)

def luminance(a):
    return gaussian_filter(a @ np.array([0.2126, 0.7152, 0.0722]), 1.2)

ref, sav = sys.argv[1], sys.argv[2]
yr, ys = luminance(linear(ref)), luminance(linear(sav))
out = {"ratio": ys.mean() / max(yr.mean(), 1e-9),
       "correlation": float(np.corrcoef(yr.ravel(), ys.ravel())[0, 1]),
       "clipped_reference": float((np.asarray(Image.open(ref).convert('RGB')).max(-1) >= 250).mean()),
       "clipped_saver": float((np.asarray(Image.open(sav).convert('RGB')).max(-1) >= 250).mean())}
if len(sys.argv) > 3:
    m = np.asarray(Image.open(sys.argv[3]).convert('RGB')) > 128
    # Unblurred luminance inside the regions, so that a region's edge does not borrow its surroundings.
    lr = linear(ref) @ np.array([0.2126, 0.7152, 0.0722])
    ls = linear(sav) @ np.array([0.2126, 0.7152, 0.0722])
    red, green, blue = m[..., 0] & ~m[..., 1] & ~m[..., 2], m[..., 1] & ~m[..., 0], m[..., 2] & ~m[..., 0]
    if red.mean() > 0.002:
        out["furniture_ratio"] = ls[red].mean() / max(lr[red].mean(), 1e-9)
    if green.mean() > 0.0005 and blue.mean() > 0.0005:
        out["contrast_reference"] = lr[green].mean() / max(lr[blue].mean(), 1e-9)
        out["contrast_saver"] = ls[green].mean() / max(ls[blue].mean(), 1e-9)
print(json.dumps({k: round(v, 3) for k, v in out.items()}))
