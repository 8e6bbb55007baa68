"""Colour themes offered by the plot creator.

- ``QUALITATIVE_SEQUENCES``: (label, code) pairs for discrete colour sequences; each code
  text yields a list of colours where the plot code runs (``px`` is bound there).
- ``CONTINUOUS_SCALES``: names of plotly's continuous colour scales (each also valid with
  the suffix "_r").
"""

import plotly.express as px

__all__ = ["QUALITATIVE_SEQUENCES", "CONTINUOUS_SCALES"]

QUALITATIVE_SEQUENCES = [
    (name, f"px.colors.qualitative.{name}")
    for name in ("Plotly", "D3", "G10", "T10", "Alphabet", "Dark24", "Light24", "Set1", "Pastel1",
                 "Dark2", "Set2", "Pastel2", "Set3", "Antique", "Bold", "Pastel", "Prism", "Safe", "Vivid")
    if hasattr(px.colors.qualitative, name)
]

CONTINUOUS_SCALES = sorted(px.colors.named_colorscales())
