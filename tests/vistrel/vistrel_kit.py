"""Helpers of the exploratory view tests."""
from widget_tree import find, walk  # noqa: F401  (the tests import them from here)
