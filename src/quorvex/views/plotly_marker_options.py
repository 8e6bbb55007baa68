"""Marker symbols offered by the plot creator: ``MARKERS``, plotly marker symbol names."""

__all__ = ["MARKERS"]

MARKERS = [
    "circle", "square", "diamond", "cross", "x", "triangle-up", "triangle-down", "triangle-left",
    "triangle-right", "pentagon", "hexagon", "star", "hexagram", "star-triangle-up", "hourglass",
    "bowtie", "asterisk", "hash", "y-up", "line-ew", "line-ns",
    "circle-open", "square-open", "diamond-open", "triangle-up-open", "star-open",
]
